// Opening a storage medium before its certificates are listed or written:
// finding the device, loading its driver library from the toolkit folder
// and, when asked, taking the PIN.
#pragma once

#include "env/context.h"
#include "storage/config/ca_list.h"
#include "storage/config/driver_list.h"

// The device libraries to search: the USB-token list, or the smart-card list.
inline constexpr int AX_DRIVERS_SMARTCARD = 0;
inline constexpr int AX_DRIVERS_USBTOKEN = 1;

// Opens the node's medium (an open PKCS#11 token is closed first). With
// askPin the PIN is asked and put into the node's PIN field. 0 opened; -1
// cancelled, or the PIN or log-in failed; -2 the device was not recognised
// (a message was shown). File and registry media: 0.
int AxOpenMedia(T_CONTEXT* ctx, T_MEDIA_NODE* node, int askPin);

// Tries the configured libraries of a kind in list order, each loaded by
// its plain name from the toolkit folder, until one finds a device. 0, or
// -1 when none does (the last one tried stays loaded).
int AxLoadTokenDriver(T_CONTEXT* ctx, int which);

// The user picks one of the configured PKCS#11 drivers. 0 with *driver
// set; 1 an empty name was chosen; -1 cancelled, no context; otherwise the
// dialog's end code when the name names no driver.
int AxShowTokenDriverDlg(T_CONTEXT* ctx, T_PKCS11_DRIVER** driver);
