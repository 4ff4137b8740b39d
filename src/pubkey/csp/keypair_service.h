// The asymmetric operations of the crypto service layer: key-pair
// generation, the signature service (context type 3), key wrapping and
// unwrapping with a symmetric context, Diffie-Hellman parameters and key
// derivation.
//
// Every operation returns 0, or -1 with the code in the last-error word
// (CSP_VerifyDataFinal and CSP_VerifyData answer 1 or 0 when they get as
// far as the verification); the CSP handle is not examined. The one-shot
// operations work on a copy of the CSSM_CONTEXT when one is given, else on
// the handle's context (1027 when there is neither); the staged ones (init,
// update, final) only on the handle's.
#pragma once

#include <cstdint>

#include "cipher/csp/context.h"

// A key pair on a key-generation context (type 10; else 1026) by the
// context's AlgorithmType (1023 without a key-pair descriptor): 1033 when a
// key is missing, 1032 when a key's KeyData Length and Data disagree; a
// parameter the generator needs: 1029 missing, 1046 without Data. The size
// is 8 x the block-size attribute (the key-pair size in octets), 1024 bits
// without it. Each key's KeyData gets its DER (see the generators for the
// buffers) and its header BlobType 2, Format 0, the AlgorithmType, KeyClass
// 0 (public) or 1 (private), KeySizeInBits 8 x the DER length, the usage and
// attributes given for it and the context's start and end dates.
int CSP_GenerateKeyPair(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                        uint32_t publicKeyUsage, uint32_t publicKeyAttr,
                        const CSSM_DATA* publicParam, CSSM_KEY* publicKey, uint32_t privateKeyUsage,
                        uint32_t privateKeyAttr, const CSSM_DATA* privateParam,
                        CSSM_KEY* privateKey);

// The signature service. Init: a signature context (type 3; else 1026)
// whose key attribute (1036) names a plain key (KeyData, BlobType 2,
// Format 0) of the context's AlgorithmType (else 1032) and of class private
// for signing, public for verifying (else 1041); starts the digest of the
// signature id (1023; 1095). Update hashes the buffers (1029 null array,
// 1030 count 0, 1046 a buffer without Data, 1095 no init).
int CSP_SignDataInit(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context);
int CSP_VerifyDataInit(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context);
int CSP_SignDataUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                       uint32_t count);
int CSP_VerifyDataUpdate(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* data,
                         uint32_t count);
// Ends the digest and signs it with the algorithm's sign slot (1023 for an
// id without one) into `signature`: a buffer large enough (1011), or, with
// Data null, a new one (C heap) that the caller frees. 1029 for a null
// signature (the digest then stays under way); 1095 no digest under way;
// the slot's codes. Once under way the digest is ended whatever the slot
// answers: a DSA or KCDSA signature's size is known only once it is made.
int CSP_SignDataFinal(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, CSSM_DATA* signature);
// Ends the digest and verifies: 1 valid, 0 not; -1 with 1039 for a
// signature without Data, 1023, 1095 as above.
int CSP_VerifyDataFinal(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_DATA* signature);
// Init, one update over the buffers, final.
int CSP_SignData(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                 const CSSM_DATA* data, uint32_t count, CSSM_DATA* signature);
int CSP_VerifyData(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                   const CSSM_DATA* data, uint32_t count, const CSSM_DATA* signature);

// Encrypts the key's KeyData with the context's symmetric cipher
// (CSP_EncryptData, its padding included) into the wrapped key's KeyData: a
// buffer with room for the key data and its padding (1011), or, with Data
// null, a new one. Header: BlobType 3 for a secret key (class 2), else 4;
// Format 7; the key's AlgorithmId, KeyClass, KeySizeInBits, KeyAttr,
// KeyUsage and dates; WrapAlgorithmId the context's AlgorithmType; WrapMode
// the mode attribute's value or 0. 1033 for a missing key or wrapped key,
// 1032 for a key without data; the cipher's codes.
int CSP_WrapKey(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                const void* credentials, const CSSM_KEY* key, const void* descriptiveData,
                CSSM_KEY* wrappedKey);
// Decrypts the wrapped KeyData (CSP_DecryptData) into the unwrapped key's
// KeyData (buffers as for wrapping), which keeps the wrapped key's
// KeySizeInBits / 8 octets, the padding dropped (1032 when the decryption
// gives fewer). Header: BlobType 2, Format 0, the wrapped key's AlgorithmId,
// KeyClass, KeySizeInBits and dates; the usage and attributes given, or the
// wrapped key's where they are 0. 1033 for a missing key.
int CSP_UnwrapKey(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                  const void* credentials, const CSSM_KEY* publicKey, const CSSM_KEY* wrappedKey,
                  uint32_t keyUsage, uint32_t keyAttr, const void* descriptiveData,
                  CSSM_KEY* unwrappedKey, const void* privilege);

// Diffie-Hellman parameters of `bits` bits into the process-wide state, by
// the DH descriptor of the context's AlgorithmType (1023); the parameter
// holds the generator as decimal text. 1029 no parameter, 1046 its Length
// and Data disagree, 1094 the generation fails.
int CSP_GenerateAlgorithmParams(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle,
                                const CSSM_CONTEXT* context, uint32_t bits, CSSM_DATA* parameter);
// The Diffie-Hellman secret with the base key's KeyData as the peer's public
// value into the derived key (its Length becomes the secret's). Header:
// BlobType 2, Format 0, the base key's AlgorithmId, KeyClass, KeySizeInBits
// and dates; the usage and attributes given, or the base key's where they
// are 0. 1048 no base key data; 1032 derived key missing or its Length and
// Data disagree; 1023; 1094.
int CSP_DeriveKey(CSSM_CSP_HANDLE csp, CSSM_CC_HANDLE handle, const CSSM_CONTEXT* context,
                  const CSSM_KEY* baseKey, const void* parameter, uint32_t keyUsage,
                  uint32_t keyAttr, const void* label, CSSM_KEY* derivedKey);
