// The private keys of a selected certificate on its medium: opening the
// signing or key-management key with the record's password, saving a key
// under the configured protection (optionally with a digest file beside
// it), and changing a stored key's password in place.
//
// Keys travel in one form between these functions and their callers: the
// privateKey octets of the key's PrivateKeyInfo (what signing, CMS and
// CMP take, and what T_PBE_EncryptPrivateKey protects).
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "storage/media/media_info.h"

inline constexpr int T_ERR_KEY_ITEM = 70003;   // a key item other than 1 and 2
inline constexpr int T_ERR_KEY_STORE = 70005;  // a key or its hash file not written

// Opens key item 1 (signing) or 2 (key management) of the record with the
// record's password into out (new block; the caller wipes and frees it).
// Keys in the PKCS#12 manner (1.2.410.200004.1.4.2, or an OID that begins
// with pbeWithSHAAnd3-KeyTripleDES-CBC) open through the PKCS#12 scheme and
// set the P12 key flag of the media list to 1; every other scheme goes
// through T_PBE_DecryptPrivateKey and sets it to 0. An R found with the
// key replaces the record's VID random. -1 no context; 70000 no
// certificate-manager context; 70001 null record or output and 70003 a
// key item other than 1 and 2 (these two not stored); 10000; 90031 the item
// is no EncryptedPrivateKeyInfo (the codec's text in the detail text); the
// codes of T_ReadMediaItem and of the decryption. Stored.
int T_LoadPrivateKey(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass, CSSM_DATA* out);

// Protects key octets with CM_PRIKEY_ENCALG (7 when below 1), the record's
// password and its VID random (none on smart cards, which keep R in a file
// of their own), and stores them as key item 1 or 2. The GPKI key flag
// follows the record's key-store kind. With withHash nonzero the key-hash
// file is written as well (its failure does not change the result). 70000;
// 70001 null record or empty key; 70003; 60007 the encryption produced
// nothing; 70005 the item could not be written; the encryption's codes.
// Stored. The encrypted copy is wiped before it is freed.
int T_SavePrivateKeyWithHash(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                             int withHash, const CSSM_DATA* key);
// The stored form of a key for the record's medium, as the saving above
// makes it (steps before the write): out is a new block that the caller
// wipes and frees; callers that change several items of a set at once
// stage it (storage/media/set_change.h). 70000; 70001; 60007; the
// encryption's codes. Stored.
int TI_ProtectPrivateKey(T_CONTEXT* ctx, T_MEDIA_INFO* mi, const CSSM_DATA* key, CSSM_DATA* out);

// T_SavePrivateKeyWithHash without the hash file.
int T_SavePrivateKey(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                     const CSSM_DATA* key);

// File media only (0 and nothing written on others): the SHA-1 digest of
// key into "signKey.hash" (any key item but 2) or "kmKey.hash" (item 2) in
// the key's folder. 70000; 70001; the digest's code; 70005 when the folder
// cannot be worked out or the file cannot be written. Stored.
int T_WriteKeyHash(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                   const CSSM_DATA* key);

// Re-protects a stored key under a new password: reads the key item,
// re-encrypts it (TI_ReencryptPrivateKey, with the record's VID random
// except on smart cards) and writes it back to the same item. The record's
// VID random is released when the call ends. -1; 70001 null record or
// password; 70003; the codes of the read, the re-encryption and the write.
// Stored.
int T_ChangeKeyPassword(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                        const char* oldPassword, const char* newPassword);

// The re-encryption step: a key of the GPKI library (1.2.410.100001.1.7)
// is re-protected by that library; any other key is opened as
// T_LoadPrivateKey opens it and protected again with CM_PRIKEY_ENCALG (7
// when below 1), the new password and R (the key's own R when it carries
// one, else vidRandom, which may be null). out is a new block. 70000;
// 70001 missing password or empty key; 10000; 10002 no
// EncryptedPrivateKeyInfo (the codec's text in the detail text); 60004 a
// GPKI key without the library; 60008 the GPKI library refused (a wrong
// password); the codes of opening and protecting. Stored.
int TI_ReencryptPrivateKey(T_CONTEXT* ctx, const char* oldPassword, const char* newPassword,
                           const CSSM_DATA* encryptedKey, const CSSM_DATA* vidRandom,
                           CSSM_DATA* out);
