// Driver libraries: the USB-token and smart-card library lists of
// "AxMOVRA.ini" and the PKCS#11 driver list of "npki_pkcs11.cnf". A library
// is named by a plain file name and loaded only from the toolkit folder
// (TI_GetLibraryPath): no path from a configuration file reaches a load.
#pragma once

#include "env/context.h"
#include "storage/config/string_list.h"

struct T_CERTMGR_CONTEXT;

struct T_PKCS11_DRIVER {
  char* header;       // "[" + the driver name in upper case + "]"
  char* displayName;  // first value of the driver's section
  char* moduleFile;   // second value
  T_PKCS11_DRIVER* next;
};

// The values of a list section such as "[USBDLL_LIST]" in a new list.
// The file-read code, 40018 (no line), 70000, 70001, 20006.
int TI_GetDllList(T_CERTMGR_CONTEXT* cm, const char* iniPath, const char* header,
                  T_STRING_LIST** list);

// Reads "npki_pkcs11.cnf" into a new driver list replacing *head. 50110
// when the file cannot be read, 40018 when a section is missing, 70000,
// 70001, 20006.
int TI_ReadPkcs11Drivers(T_CERTMGR_CONTEXT* cm, const char* cnfPath, T_PKCS11_DRIVER** head);
void TI_FreePkcs11Drivers(T_CERTMGR_CONTEXT* cm, T_PKCS11_DRIVER* head);

T_STRING_LIST* T_GetUsbDllList(T_CONTEXT* ctx);
T_STRING_LIST* T_GetScDllList(T_CONTEXT* ctx);

// The full path of a driver library: the toolkit folder, "\" and the file
// name, in a new block. A name that is empty, holds "\", "/" or ":", is "."
// or "..", or holds control characters is refused with 70001 (stored).
int TI_GetLibraryPath(T_CONTEXT* ctx, const char* fileName, char** out);
