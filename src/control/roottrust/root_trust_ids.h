// Resource and control ids of the root-CA trust dialog. Plain defines: the
// resource compiler reads this header too.
#pragma once

#define IDD_ROOT_TRUST 117
#define IDC_ROOT_INSTRUCTION 201
#define IDC_ROOT_WEB_PAGE 206
#define IDC_ROOT_SUBJECT 280
#define IDC_ROOT_ISSUER 281
#define IDC_ROOT_NOT_BEFORE 282
#define IDC_ROOT_SERIAL 283
#define IDC_ROOT_FINGERPRINT 284
#define IDC_ROOT_NOT_AFTER 285
