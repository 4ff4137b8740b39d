// Resource and control ids of the settings dialog and its pages, the OCSP
// settings, the connection check and the CRL import. Plain defines: the
// resource compiler reads this header too. Pages are separate dialogs, so
// an id may serve two pages.
#pragma once

#define IDD_CONFIG 135
#define IDD_CONFIG_APP 142
#define IDD_CONFIG_CMP 144
#define IDD_CONFIG_PKCS 145
#define IDD_CONFIG_CV 146
#define IDD_OCSP_CONFIG 208
#define IDD_OCSP_SERVER 209
#define IDD_FIREWALL_CHECK 102
#define IDD_CRL_IMPORT 109

// Settings hub: the four banners that open the pages.
#define IDC_CONFIG_APP 375
#define IDC_CONFIG_CMP 376
#define IDC_CONFIG_PKCS 377
#define IDC_CONFIG_CV 378

// Application page.
#define IDC_APP_ACTIVEDS 386
#define IDC_APP_NTCA 387
#define IDC_APP_GPKI 388
#define IDC_APP_NPKI 389
#define IDC_APP_PPKI 390

// CMP page.
#define IDC_CMP_KMCERTDN 393
#define IDC_CMP_DSIP 394
#define IDC_CMP_DSPORT 395
#define IDC_CMP_CAIP 409
#define IDC_CMP_CAPORT 410
#define IDC_CMP_WTLS 411
#define IDC_CMP_CAVER2 412

// PKCS page: the eight check boxes 396 to 403 and the cipher list.
#define IDC_PKCS_FIRST_CHECK 396
#define IDC_PKCS_LAST_CHECK 403
#define IDC_PKCS_CIPHER 404

// CV page.
#define IDC_CV_METHOD_CRL 405
#define IDC_CV_METHOD_OCSP 406
#define IDC_CV_OCSP_SETTINGS 407
#define IDC_CV_CRL_USERONLY 408
#define IDC_CV_CRL_FULL 409
#define IDC_CV_CRL_NONE 410
#define IDC_CV_PATHVALIDATION 413
#define IDC_CV_CRL_SAVE 414
#define IDC_CV_ARLDN 415
#define IDC_CV_ANYPOLICY 416
#define IDC_CV_POLICIES 417
#define IDC_CV_ARLDN_LABEL 418

// OCSP settings.
#define IDC_OCSP_METHOD 1087
#define IDC_OCSP_CA 1089
#define IDC_OCSP_SIGNING 1090
#define IDC_OCSP_PROTOCOL 1091
#define IDC_OCSP_HTTP_METHOD 1092
#define IDC_OCSP_YESSIGN 1093
#define IDC_OCSP_DEF_LIST 1135
#define IDC_OCSP_LIST 1136
#define IDC_OCSP_NAME 1137
#define IDC_OCSP_PORT 1138
#define IDC_OCSP_DEF_PORT 1140
#define IDC_OCSP_DEF_NAME 1141
#define IDC_OCSP_DEF_IP 1142
#define IDC_OCSP_IP 1143
#define IDC_OCSP_ADD 1144
#define IDC_OCSP_DELETE 1145

// Connection check.
#define IDC_CHECK_START 1000
#define IDC_CHECK_RESULTS 1002

// CRL import.
#define IDC_CRL_FILE 221
#define IDC_CRL_FILE_CHOOSE 222
#define IDC_CRL_STATUS 214
#define IDC_CRL_CA 225
#define IDC_CRL_HOST 227
#define IDC_CRL_PORT 228
#define IDC_CRL_DPDN 237
