// Opening a key as it is stored on a medium, shared by the key loading and
// the password change: keys in the PKCS#12 manner open through the PKCS#12
// scheme, every other scheme through T_PBE_DecryptPrivateKey; either way
// the result is the privateKey octets and R.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/pkcs_keys.h"

namespace tk::keys {

// Decodes a stored key. 0, or fail_code with the codec's text in the
// detail text.
int decode_stored_key(T_CONTEXT* ctx, const CSSM_DATA* stored, int fail_code,
                      asn1::EncryptedPrivateKeyInfo& out);

// Opens a key in the PKCS#12 manner and sets the P12 key flag to 1: a
// plaintext PrivateKeyInfo gives its key octets, R and the recorded
// algorithm; key octets as this toolkit writes them are delivered as they
// are. 0; 60008 a wrong password; 10000; 20006. Not stored.
int open_p12_key(T_CONTEXT* ctx, const char* password, const CSSM_DATA* stored, CSSM_DATA* key,
                 CSSM_DATA* random);

// Opens a decoded stored key (epki) whose encoding is stored, setting the
// P12 key flag of the media list by its scheme. key and random (may be
// null) receive new blocks. 0; 60008 a wrong password; the decryption's
// codes. Not stored.
int open_stored_key(T_CONTEXT* ctx, const char* password, const CSSM_DATA* stored,
                    const asn1::EncryptedPrivateKeyInfo& epki, CSSM_DATA* key, CSSM_DATA* random);

}  // namespace tk::keys
