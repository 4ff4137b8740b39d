// Resource ids of the installer's windows.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_SETUP_DIALOG 102
#define IDD_PROGRESS 103
#define IDR_MAINFRAME 128
#define IDB_BANNER 129
#define IDC_PROGRESS_BAR 1000
#define IDC_PROGRESS_TEXT 1001
#define IDM_ABOUTBOX 0x0010
