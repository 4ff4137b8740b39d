// Resource and control ids of the certificate viewer. Plain defines: the
// resource compiler reads this header too.
#pragma once

#define IDD_CERT_VIEWER 130

#define IDC_MORE_INFO 203
#define IDC_USER_NOTICE 202
#define IDC_VIEWER_TAB 272
#define IDC_SUBJECT_LABEL 275
#define IDC_ISSUER_LABEL 276
#define IDC_VALIDITY_LABEL 277
#define IDC_VERDICT_TEXT 279
#define IDC_SUBJECT_NAME 280
#define IDC_ISSUER_NAME 281
#define IDC_VALID_FROM 283
#define IDC_VALID_TO 284
#define IDC_STATUS_PICTURE 285
#define IDC_INFO_LABEL 286
#define IDC_FROM_LABEL 287
#define IDC_DETAILS_LIST 288
#define IDC_DETAIL_TEXT 289
#define IDC_VIEWER_LINE1 290
#define IDC_VIEWER_LINE2 291
#define IDC_VIEWER_FRAME 292
