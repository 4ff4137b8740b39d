// Resource ids of the tray program.
#pragma once

#define IDD_ABOUTBOX 100
#define IDR_TRAYMENU 232
#define IDI_TRAY_1 236
#define IDI_TRAY_2 237
#define IDI_TRAY_0 238
#define IDI_TRAY_3 239
#define ID_TRAY_SETTINGS 32768
#define ID_TRAY_ABOUT 32769
#define ID_TRAY_CERTMGMT 32771
#define ID_TRAY_EXIT 32772
