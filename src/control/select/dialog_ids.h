// Resource and control ids of the certificate choice, the password prompt
// and the password-change dialog. Plain defines: the resource compiler reads
// this header too.
#pragma once

#define IDD_CERT_SELECT 127
#define IDD_PASSWORD 106
#define IDD_CHANGE_PASSWORD 123

// End code of the certificate choice that asks for the certificate manager.
#define IDC_CERT_MANAGE 254

// Certificate choice.
#define IDI_CERT_SELECT 237
#define IDB_CERT_VALID 4035
#define IDB_CERT_EXPIRED 248
#define IDC_MEDIA_HARDDISK 203
#define IDC_MEDIA_REMOVABLE 204
#define IDC_CERT_VIEW 211
#define IDC_PASSWORD_LABEL 216
#define IDC_MEDIA_SMARTCARD 217
#define IDC_MEDIA_USBTOKEN 218
#define IDC_MEDIA_MSCSP 219
#define IDC_MEDIA_CRYPTOKI 220
#define IDC_TOKEN_PASSWORD_LABEL 221
#define IDC_SELECT_PASSWORD 251
#define IDC_CERT_VERIFY 252
#define IDC_CERT_LIST 431
#define IDC_PRODUCT_LABEL 432

// Password prompt.
#define IDC_PIN_CHANGE 207
#define IDC_PROMPT 313
#define IDC_PASSWORD_EDIT 314
#define IDC_PIN_EDIT 315

// Password change.
#define IDC_RULE_TEXT 270
#define IDC_OLD_LABEL 271
#define IDC_NEW_LABEL 272
#define IDC_REPEAT_LABEL 273
#define IDC_OLD_PASSWORD 274
#define IDC_NEW_PASSWORD 275
#define IDC_REPEAT_PASSWORD 276
