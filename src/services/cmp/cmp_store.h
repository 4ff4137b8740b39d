// What a CMP run stores and reads on the user's media: the issued set, the
// CA certificates of caPubs, the key history of a recovery, and the current
// set of an update. Every name that comes from a certificate goes through
// the media layer's checked path builder.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "services/cmp/cmp_client.h"
#include "storage/media/media_info.h"

// Saves the result's signing set, its key-management set, the CA
// certificates (not for the GPKI) and the key history ("KeyRecovery"
// under the hard disk's root: "oldKmPri<i>.key", "oldKmCert<i>.der").
// 0; 70000; 70001 a missing record, result, signing certificate or key;
// 70005 a key not written; 70007 a certificate not written; 70008 the CA
// certificates not written; the codes of the path expansion and of the
// hard-disk medium.
int T_SaveIssuedCertAndKeys(T_CONTEXT* ctx, const T_MEDIA_INFO* media, int signAlg, int signCurve,
                            int kmAlg, int kmCurve, int writeHash, const T_CMP_RESULT* result);

// Stores the members of a DER certificate list in the CA store of the hard
// disk, except the user's own certificate and self-signed roots. The flags
// change nothing. 0; 70000; 70001; 60002 the list does not decode; the
// codes of the hard-disk medium and the printable texts; the first write
// failure (after every member was tried).
int T_SaveCaPubs(T_CONTEXT* ctx, const CSSM_DATA* caList, const CSSM_DATA* userCert, int flag1,
                 int flag2);

// The first self-signed member of a DER certificate list (a new block):
// 0; -1 none; 70000; 70001; 60002; 20006.
int T_GetRootCertFromCaPubs(T_CONTEXT* ctx, const CSSM_DATA* caList, CSSM_DATA* out);

// Fills the current set of an update from the medium: certificates,
// decrypted keys, DN and serial texts. 0; 70000; 70001; 70006 no signing
// certificate; 70004 no signing key; the codes of the printable texts and
// of the key decryption; 20006.
int T_LoadUserCertAndKeys(T_CONTEXT* ctx, T_MEDIA_INFO* media, T_CMP_USER_CERTS* set,
                          T_CMP_SESSION* session);
// Wipes and frees what T_LoadUserCertAndKeys filled.
void T_FreeUserCertAndKeys(T_CONTEXT* ctx, T_CMP_USER_CERTS* set);
// Deletes items 1 to 5 of the user's store class. 0; 70001.
int T_DeleteUserCert(T_CONTEXT* ctx, T_MEDIA_INFO* media);
