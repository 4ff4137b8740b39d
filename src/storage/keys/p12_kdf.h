// The PKCS#12 way of turning a password into keys (RFC 7292 appendix B.2)
// with SHA-1: the key, IV and MAC key of shrouded keys, encrypted contents
// and the file MAC (SHA-256 for the MAC of files whose writers chose it).
#pragma once

#include <cstdint>

#include "env/cssm_data.h"

// The purpose IDs of the derivation.
inline constexpr uint8_t T_P12_ID_KEY = 1;
inline constexpr uint8_t T_P12_ID_IV = 2;
inline constexpr uint8_t T_P12_ID_MAC = 3;

// The password as the derivation takes it: each byte of the text as 00 and
// that byte, then two zero bytes (no code-page conversion; an empty text
// gives the two zero bytes). Written into *out when given, else into a new
// record; its data is a T_Alloc block that the caller wipes and frees.
// Returns the record, or null when memory is exhausted or the text is null.
CSSM_DATA* TI_P12_PasswordToBmp(const char* password, CSSM_DATA* out);

// n bytes of purpose `id` into out. 1; 0 when memory is exhausted; -1 when
// password or salt has no data or no positive length, n is not positive or
// out is null. A count below 1 counts as 1.
int TI_P12_KeyGen(const CSSM_DATA* password, const CSSM_DATA* salt, uint8_t id, int iterations,
                  int n, uint8_t* out);

// As TI_P12_KeyGen with the password as text inside a CSSM_DATA (its bytes
// up to the length or the first zero byte); the converted copy is wiped
// before it is freed. 0 when the conversion failed.
int TI_P12_DeriveKey(const CSSM_DATA* password, const CSSM_DATA* salt, uint8_t id, int iterations,
                     int n, uint8_t* out);

// As TI_P12_DeriveKey with the derivation's digest: T_HASH_SHA1 or
// T_HASH_SHA256 (-1 for any other).
int TI_P12_DeriveKeyWithHash(int hashAlg, const CSSM_DATA* password, const CSSM_DATA* salt, uint8_t id,
                             int iterations, int n, uint8_t* out);
