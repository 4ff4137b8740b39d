// Resource and control ids of the certificate format conversion dialog.
// Plain defines: the resource compiler reads this header too.
#pragma once

#define IDD_CERT_CONVERT 113

#define IDC_CONVERT_PFX 219
#define IDC_CONVERT_DIRECTORY 220
#define IDC_CONVERT_FILE 221
#define IDC_CONVERT_BROWSE 222
#define IDC_CONVERT_MEDIUM_LABEL 223
#define IDC_CONVERT_FILE2 225
#define IDC_CONVERT_BROWSE2 226
#define IDC_CONVERT_MEDIUM 371
#define IDC_CONVERT_ARROW 372
#define IDC_CONVERT_SIGNING 393
#define IDC_CONVERT_KEY_MANAGEMENT 394
