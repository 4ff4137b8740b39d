// Resource and control ids of the certificate manager, the product
// information, the drive choice, the PKCS#11 driver choice and the buttons
// of the storage-medium choice. Plain defines: the resource compiler reads
// this header too.
#pragma once

#define IDD_CERT_MANAGER 103
#define IDD_PRODUCT_INFO 134
#define IDD_DRIVE_SELECT 119
#define IDD_TOKEN_DRIVER 149
#define IDD_MEDIA_SELECT 207

// Certificate manager (the medium radios share the choice's ids 203, 204,
// 217 to 220 and the list 431).
#define IDC_MGR_USAGE 201
#define IDC_MGR_TABS 202
#define IDC_MGR_CA_FILTER 206
#define IDC_MGR_CONVERT 207
#define IDC_MGR_COPY 208
#define IDC_MGR_DELETE 209
#define IDC_MGR_PASSWORD 210
#define IDC_MGR_VIEW 211
#define IDC_MGR_ROOT_CHECK 212
#define IDC_MGR_PRODUCT 213
#define IDC_MGR_STATUS 214
#define IDC_MGR_CA_LABEL 216
#define IDC_MGR_USAGE_LABEL 215
#define IDC_PRODUCT_NAME 135
#define IDC_PRODUCT_LINE2 136

// Drive choice.
#define IDC_DRIVE_LIST 215

// PKCS#11 driver choice.
#define IDC_DRIVER_LIST 391
#define IDC_DRIVER_INSTALL 392

// Storage-medium choice: buttons and the labels under them.
#define IDC_CHOICE_HARDDISK 201
#define IDC_CHOICE_SMARTCARD 202
#define IDC_CHOICE_REMOVABLE 203
#define IDC_CHOICE_USBTOKEN 205
#define IDC_CHOICE_TOKEN 206
#define IDC_CHOICE_PROMPT 221
#define IDC_LABEL_HARDDISK 373
#define IDC_LABEL_REMOVABLE 374
#define IDC_LABEL_SMARTCARD 375
#define IDC_LABEL_USBTOKEN 376
#define IDC_LABEL_TOKEN 377
