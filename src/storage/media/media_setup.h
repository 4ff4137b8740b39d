// Pointing a record at the configured hard disk, and replacing the
// smart-card and USB-token libraries.
#pragma once

#include "env/context.h"
#include "storage/media/media_info.h"

struct T_CERTMGR_CONTEXT;

// Points the record at the hard disk of the media list (the node of kind 1
// and sub-kind 14): kind 1 and the node's path category; with the GPKI flag
// 1 folder scheme 4 and root "C:\GPKI", else scheme 0 and the node's path
// with its macros expanded. 0; 70000 no context; 70010 no lists; 70001 null
// record; 70011 no hard-disk medium; 40001 a path that does not fit;
// the expansion's code. Stored in the owner context.
int T_SetHardDiskMedia(T_CERTMGR_CONTEXT* cm, T_MEDIA_INFO* mi);

// For each library name given (not null or empty), unloads the library of
// that kind and loads the named one from the toolkit folder
// (TI_GetLibraryPath: a plain file name; a path loads nothing). 40000
// without a certificate-manager context, else 0 (stored): a library that
// does not load leaves its medium unavailable.
int T_LoadMediaDlls(T_CONTEXT* ctx, const char* smartCardDll, const char* tokenDll);
