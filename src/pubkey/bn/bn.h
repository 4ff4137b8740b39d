// The seven big-number operations of the PKCS#12 key derivation, with the
// names and behaviour of OpenSSL's BN functions, over the library's own
// integers (pubkey/mp). They live in a namespace of their own so that a
// program may link OpenSSL beside them.
#pragma once

#include <cstdint>

namespace tk::bn {

struct BIGNUM;

// A new zero, or null when memory is exhausted.
BIGNUM* BN_new();
// Wipes and frees; null does nothing.
void BN_free(BIGNUM* a);
// The non-negative value of len big-endian bytes, in ret or (ret null) in a
// new number; null when memory is exhausted or len is negative (a number
// made here is then freed).
BIGNUM* BN_bin2bn(const uint8_t* s, int len, BIGNUM* ret);
// Writes |a| big-endian without leading zeros (nothing for zero) and
// returns the count, BN_num_bytes(a). `to` must have room.
int BN_bn2bin(const BIGNUM* a, uint8_t* to);
// Significant bits of |a|; 0 for zero.
int BN_num_bits(const BIGNUM* a);
// r = a + b (signed; r may be a or b). 1, or 0 when memory is exhausted.
int BN_add(BIGNUM* r, const BIGNUM* a, const BIGNUM* b);
// a = a + w. 1, or 0 when memory is exhausted.
int BN_add_word(BIGNUM* a, uint64_t w);

}  // namespace tk::bn
