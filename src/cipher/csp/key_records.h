// Key records of the crypto service layer: the key header, and the
// key-generation context (type 10) through which the facades ask for a
// session key from raw key bytes or for an RSA key pair.
#pragma once

#include <cstdint>

#include "cipher/csp/context.h"

struct T_ASN1_SESSION;

// The provider's GUID, which every key header made here carries.
inline constexpr CSSM_GUID CSP_PROVIDER_GUID = {
    0x55911074, 0x429f, 0x46ed, {0xb0, 0xed, 0x71, 0x6e, 0x71, 0xe4, 0x8e, 0x53}};

// Zeroes the header, then sets HeaderVersion 2, the provider GUID and the
// values in field order; each date that is given is copied. A null header
// is ignored.
void CSP_SetKeyHeader(CSSM_KEYHEADER* header, uint32_t blobType, uint32_t format,
                      uint32_t algorithmId, uint32_t keyClass, uint32_t keySizeInBits,
                      uint32_t keyAttr, uint32_t keyUsage, const CSSM_DATE* startDate,
                      const CSSM_DATE* endDate, uint32_t wrapAlgorithmId, uint32_t wrapMode);

// Key-generation context (type 10): attributes key length and block size.
void CSP_CreateKeyGenContext(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder);

// Sets the algorithm and sizes of a key-generation context by toolkit cipher
// code; codes without a row (9, 10, 12 and above) change nothing.
//
// Symmetric codes (0 DES, 1 two-key 3DES, 2 RC2, 3 RC4, 4 RC5, 5 IDEA,
// 6 Blowfish, 11 RC2 with a 40-bit key): the key-length attribute gets the
// algorithm's key-data size; `key`'s KeyData.Length and the key material
// `parameter`'s Length are brought down to the key-data size and to the
// algorithm's key length in octets, so that the key generation takes that
// many octets of the material. Lengths are never raised: a KeyData.Length
// is the caller's buffer size (or 0 with no buffer, and the service then
// allocates), a key material Length the octets the caller holds; a caller
// with too small a buffer or too short a key gets the service's refusal
// instead of a read or write past its buffer.
//
// Code 7 (an RSA key pair, AlgorithmType SHA-1 with RSA): the context is
// made a key-generation context again; the block-size attribute becomes 64,
// 128 or 256 for `bits` 512, 1024 or 2048 (another size leaves it); both
// keys' KeyData.Length are brought down to 2000; `parameter` receives the
// public exponent 65537 as the octets 01 00 01, Length 3, when its Data is
// set (it must have room for 3 octets).
//
// Code 8: AlgorithmType DSA and a parameter Length of at most 8.
void CSP_SetKeyGenAlgorithm(T_ASN1_SESSION* session, CSP_CONTEXT_HOLDER* holder, int32_t cipherCode,
                            uint32_t bits, CSSM_KEY* key, CSSM_KEY* secondKey,
                            CSSM_DATA* parameter);
