// Where an item lives on a medium: the folder and file name of an item on
// file media (hard and removable disks, in the toolkit, user-folder,
// accredited-PKI and government-PKI layouts), and the registry key path of
// an item on the registry medium.
#pragma once

#include "env/context.h"
#include "storage/media/media_info.h"

// The folder and file name of an item on file media, each into a buffer
// of T_MEDIA_PATH_SIZE bytes; with create 1 the folder is also created.
// The record's user folder may be cut at its first "?" or cleared, in the
// record itself, as the layout asks. Names taken from the record (user
// folder, its organisation and CN, the file name) must each be one safe
// path component (path_component.h). 0; 40000 no certificate-manager
// context; 40001 a null argument, an empty root path, a store class the
// layout has no folder for, an unsafe name or a path that does not fit;
// 40003 an item the layout cannot name; 20001 a CA or root-CA certificate
// without a file name in a folder that holds no ".der" file; 20005 a folder
// that cannot be created. Stored.
int T_GetFullFileName(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, int create,
                      char* dirOut, char* fileOut);

// File media: T_GetFullFileName. Registry: the key path of the item
// (items 1 and 2 under the private-key path, the others under the
// certificate path) into dirOut and its value name into fileOut. Other
// media: 0 and nothing written. 40000 without context; 40001 for a null
// record; the codes of T_GetFullFileName and TI_BuildRegistryPath.
int T_GetMediaItemPath(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, int create,
                       char* dirOut, char* fileOut);
