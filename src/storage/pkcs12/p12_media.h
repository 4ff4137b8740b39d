// Certificate sets between a medium and PKCS#12 files: the export of a
// selected set (certificate, its private key, the medium's CA certificates
// and the VID random R) protected by the record's password, and the import
// of a file's set onto a medium.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/media_info.h"

// certItem value that exports the signing and the key-management set in
// one file.
inline constexpr int T_P12_EXPORT_BOTH = 8;

// Builds the PFX of certificate item 3 with key item 1, of item 4 (or any
// other item) with key item 2, or, with T_P12_EXPORT_BOTH, of both sets
// (keys with localKeyIds 1 and 2; R goes with the signing key); the CA
// certificates (item 5) join when they can be read. With a non-empty
// pfxPath the file is written there; then, when out is given, the PFX is
// returned in it as well (a new block). The record's VID random is
// released when the call ends. -1 no context; 70001 null record; the
// codes of the key loading, the item reads, T_MakePkcs12 and T_WriteFile.
// Stored.
int T_ExportPkcs12(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int certItem, int storeClass,
                   const char* pfxPath, CSSM_DATA* out);

// Stores the set of a PKCS#12 file (opened with the target record's
// password) on the target medium: the certificate's key usage makes it the
// signing set (digitalSignature: items 3 and 1) or the key-management set
// (4 and 2); the user folder becomes the certificate's subject DN. A
// certificate already there is replaced only when the user agrees
// (TI_AskQuestion); Cancel ends the import with 0 and nothing written. The
// key is protected under code 7 for a yessign subject and 8 otherwise, in
// the NPKI folder scheme; the key, the certificate and the CA certificates
// then replace what the medium held as one change of the set
// (storage/media/set_change.h): all of them, or none. The target record is
// not changed. -1 no context, or a file without private key; 70000; 70001
// empty path or null record; 40001 a subject DN too long for the user
// folder; the codes of the file read, T_ReadPkcs12, T_GetCertTextInfo, the
// key protection and the change. Stored.
int T_ImportPkcs12File(T_CONTEXT* ctx, const char* pfxPath, const T_MEDIA_INFO* target, int ignored,
                       int storeClass);
