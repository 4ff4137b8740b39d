// The certificates a medium holds, for the certificate choice and the
// certificate manager: the chosen medium and the CA list become a list of
// concrete media, each medium is walked (disk folders, registry keys,
// devices, PKCS#11 tokens) and every certificate found becomes a node of
// the chosen medium's signing or key-management list. Also the copy of one
// certificate set between media, and the frees of the lists involved.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/config/ca_list.h"
#include "storage/config/driver_list.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_info.h"

// Builds the media list of the accredited PKI into *out (appended to when
// *out is not null) and reads the certificates of the usage (3 signing,
// else key management) into the chosen medium's list of that usage. Device
// media are listed as they are (no key check). Disk and registry media
// take every medium of the CAs' own lists with the chosen sub-kind (a hard
// disk, 14, also takes 15); every copied node takes the chosen medium's
// device word (the drive of a removable disk). caFilter nonzero: only the
// first CA, and only subjects of its directory base DN's organisation.
// Store class 5 lists as 1. 0; -1 no context; 70001 null CA list, medium or
// out; 20006. Stored.
int T_GetCertList(T_CONTEXT* ctx, int storeClass, int usage, T_CA_INFO* caList,
                  T_MEDIA_NODE* medium, int keyCheck, int caFilter, T_MEDIA_NODE** out);

// The same for the government PKI: only CAs whose directory base DN has the
// organisation "Government of Korea"; their copied media get folder scheme
// 4 in the CA's own list. gpkiClass 2 lists "class1", else "class2".
int T_GetGpkiCertList(T_CONTEXT* ctx, int gpkiClass, int storeClass, int usage, T_CA_INFO* caList,
                      T_MEDIA_NODE* medium, int keyCheck, int caFilter, T_MEDIA_NODE** out);

// Walk a media list (only its first node with firstOnly) into *list. Disk
// media whose path holds "\gpki" are left to the government variant, which
// walks only those. 70000; 70001 an empty media list or null list pointer;
// the code of a PKCS#11 listing; a disk walk whose folder cannot be listed
// ends that medium. Stored.
int T_ReadCertListFromMedia(T_CONTEXT* ctx, int storeClass, int usage, int keyCheck,
                            const char* orgFilter, T_MEDIA_NODE* media, int firstOnly,
                            T_CERT_NODE** list);
int T_ReadGpkiCertListFromMedia(T_CONTEXT* ctx, int gpkiClass, int storeClass, int usage,
                                int keyCheck, const char* orgFilter, T_MEDIA_NODE* media,
                                int firstOnly, T_CERT_NODE** list);

// The token listing that medium kind 6 goes to (installed by the PKCS#11
// layer): offers every certificate object to TI_AddTokenCertNode. Without
// one a token medium gives 40002.
using T_TOKEN_CERT_LISTER = int (*)(T_CONTEXT* ctx, T_MEDIA_NODE* medium, T_MEDIA_INFO* mi,
                                    int storeClass, T_CERT_NODE** list);
void TI_SetTokenCertLister(T_TOKEN_CERT_LISTER lister);

// The folder where the certificate lists start on a disk medium (its path
// with the macros expanded, on the node's drive), and the folder whose
// "*.der" files its root-CA listing reads (the root-CA folder of the
// accredited-PKI layout below it, with the root CA's organisation): where
// a root must be stored to be found. Into out (size bytes). 0; 40001 when
// the node names no such folder or it does not fit.
int TI_GetDiskListRoot(T_CONTEXT* ctx, const T_MEDIA_NODE* node, char* out, std::size_t size);
int TI_GetRootStoreFolder(T_CONTEXT* ctx, const T_MEDIA_NODE* node, char* out, std::size_t size);

// Copies one certificate set (certificate of the usage, its key, the CA
// bundle when there is one, the VID random) from one medium to another.
// The key is opened with from's password and protected again with to's;
// certificate, key and bundle replace what the target held as one change
// of its set (set_change.h): all of them or none. from's VID random is
// released at the end. -1 no context; 70001 null
// from or to; the code of the first step that failed. Stored.
int T_CopyCertToMedia(T_CONTEXT* ctx, T_MEDIA_INFO* from, T_MEDIA_INFO* to, int usage,
                      int storeClass);

// Frees the signing list (which 3), both lists (8) or the key-management
// list (any other) of a node and clears the pointers.
void T_FreeMediaCertLists(T_CONTEXT* ctx, T_MEDIA_NODE* node, int which);
// Frees the certificate lists (not the nodes) of every medium of every CA
// and of the configured media list.
void T_FreeDefaultCaInfoLists(T_CONTEXT* ctx);
// Frees count texts and the array; nothing for a null array or count < 1.
void T_FreeStringArray(T_CONTEXT* ctx, char** array, int count);
// The first PKCS#11 driver whose display name equals name (case-sensitive);
// null when none does (0 stored), or with 70000 without lists and 70001 for
// a null name.
T_PKCS11_DRIVER* T_FindPkcs11Driver(T_CONTEXT* ctx, const char* name);
