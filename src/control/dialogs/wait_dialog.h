// Resource ids of the wait window.
#pragma once

#define IDD_WAIT 124
#define IDI_WAIT 218
#define IDC_WAIT_DEFAULT_TEXT 421
#define IDC_WAIT_TEXT 422
