// The context builders through which the toolkit's facades make service
// contexts from toolkit algorithm codes. Each takes the toolkit's session
// marker first, whose first field is the toolkit context.
//
// A create operation allocates the context (T_Alloc) into the holder, sets
// its type and attribute types and points the context's attribute array at
// the holder's. When memory is exhausted the holder keeps a null context and
// the toolkit context's result becomes 20006. A set operation only writes
// fields of the holder's context (nothing when there is none); a code
// without a row in its table writes no algorithm, so the context's
// AlgorithmType stays 0, which no look-up knows. No builder touches the
// crypto library's last-error word.
#pragma once

#include <cstdint>
#include <span>

#include "cipher/csp/context.h"

struct T_ASN1_SESSION;

// Symmetric context (type 4): attributes key, padding (PKCS#5), mode, IV.
void CSP_CreateSymmetricContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder);

// Cipher code (0 DES, 1 two-key 3DES, 2 RC2, 3 RC4, 4 RC5, 5 IDEA,
// 6 Blowfish, 11 RC2) to AlgorithmType; mode code (0 ECB, 1 CBC, 2 CFB,
// 3 OFB) to the mode attribute (another code leaves it); the key attribute
// becomes `key`. The IV attribute becomes the context's own IV: 8 bytes
// (none for RC4). CSP_SetSymmetricAlgorithmDefIV fills it with the built-in
// default IV and does not read `iv`; CSP_SetSymmetricAlgorithm with the first
// 8 bytes of `iv`, zero-extended (a null `iv` sets no IV). With a cipher code
// without a row the IV attribute is `iv` as given. The caller's IV is never
// written.
void CSP_SetSymmetricAlgorithmDefIV(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder,
                                    int32_t cipherCode, uint32_t modeCode, CSSM_DATA* iv,
                                    CSSM_KEY* key);
void CSP_SetSymmetricAlgorithm(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder,
                               int32_t cipherCode, uint32_t modeCode, CSSM_DATA* iv, CSSM_KEY* key);

// Digest context (type 5): no attributes.
void CSP_CreateDigestContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder);
// Hash code 0 MD2, 1 MD5, 2 SHA-1, 3 MD4, 4 RIPEMD-160, 5 HAS-160,
// 6 SHA-256, 7 SHA-384, 8 SHA-512.
void CSP_SetDigestAlgorithm(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder, int32_t hashCode);

// Random-generation context (type 6): attribute output size.
void CSP_CreateRandomGenContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder);
// Kind 0 the DES-based generator, 1 the MD5-based one; the output size.
void CSP_SetRandomAlgorithm(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder, int32_t kind,
                            uint32_t outputSize);

// MAC context (type 8): attribute key.
void CSP_CreateMacContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder);
// MAC code 0 DES CBC-MAC, 1 two-key 3DES CBC-MAC, 2 MD5-MAC; the key.
void CSP_SetMacAlgorithm(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder, CSSM_KEY* key,
                         uint32_t macCode);

// Makes the holder's context (already allocated by any create operation) a
// signature context: type 3 with the one attribute key. Signature code
// 0 MD2 with RSA, 1 MD5 with RSA, 2 SHA-1 with RSA, 3 SHA-1 with DSA becomes
// the AlgorithmType and the key header's AlgorithmId; another code sets only
// the key attribute.
void CSP_SetSignatureAlgorithm(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder, CSSM_KEY* key,
                               uint32_t signatureCode);

namespace csp {

// The common step of the create operations (here and for key generation).
void create_context(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder, uint32_t contextType,
                    std::span<const uint32_t> attributeTypes);

// The holder's context's attribute of that type, or null; unlike
// CSP_FindContextAttribute it leaves the last-error word alone.
CSSM_CONTEXT_ATTRIBUTE* holder_attribute(CSP_CONTEXT_HOLDER* holder, uint32_t type);

// Sets the value of the holder's attribute of that type, when there is one.
void set_holder_uint32(CSP_CONTEXT_HOLDER* holder, uint32_t type, uint32_t value);

// A toolkit code's row in a builder table, or null.
template <class Row, std::size_t N>
const Row* find_code(const Row (&table)[N], int64_t code) {
  for (const Row& row : table) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace csp
