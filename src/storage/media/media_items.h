// Reading, writing and deleting one item of a medium. The operations take
// the selected-certificate record and dispatch on its medium kind to the
// file system, the registry store or a device back-end (media_backend.h).
// Callers never touch a medium directly.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/media_info.h"

// Reads one item into a new block (out->Data, T_Free by the caller).
// File media: the file T_GetFullFileName names; a missing "kmCert.der"
// gives 20016, any other failed read the file code. Registry: the PEM text
// of the registry store, unarmoured. 0; 40000 no context or
// certificate-manager context; 40001 null record or output, empty root
// path; 40002 a medium kind without a back-end; 40003 an item the medium
// does not keep; the codes of the path, file, registry and PEM functions.
// Stored.
int T_ReadMediaItem(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass, CSSM_DATA* out);

// Stores one item (private keys already encrypted, certificates, bundles
// and CRLs as DER). File media create the folder and replace the file
// through a temporary file and a rename, so a failed write keeps the old
// item. Registry: the data is PEM-armoured first. Codes as for reading.
int T_WriteMediaItem(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass,
                     const CSSM_DATA* data);

// Removes one item. File media overwrite a private-key file before it is
// removed (40004 when the removal fails), then remove a "CaPubs" bundle
// left alone in the folder and the folder when it is empty. Codes as for
// reading.
int T_DeleteMediaItem(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int item, int storeClass);
