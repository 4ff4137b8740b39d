// The exponentiations behind every RSA operation, on octet strings of the
// modulus length k, and the draws of padding randomness.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "plat/secure.h"
#include "pubkey/common/hash_id.h"
#include "pubkey/rsa/rsa_key.h"

namespace rsa::detail {

// The largest modulus length in octets.
inline constexpr int32_t kMaxModulusOctets = RSA_MODULUS_WORDS * 4;

// Room for one block of the largest modulus, wiped when it goes: blocks
// hold padded messages and their encodings.
class SecretBlock {
 public:
  SecretBlock() = default;
  SecretBlock(const SecretBlock&) = delete;
  SecretBlock& operator=(const SecretBlock&) = delete;
  ~SecretBlock() { plat::secure_wipe(octets_.data(), octets_.size()); }
  uint8_t* data() { return octets_.data(); }
  uint8_t& operator[](std::size_t i) { return octets_[i]; }

 private:
  std::array<uint8_t, kMaxModulusOctets> octets_;
};

// k: octets of the modulus (0 for a zero modulus).
int32_t modulus_octets(const RSA_KEY* key);

// What an exponentiation does with an input not below the modulus: every
// operation refuses it (RFC 8017 wants c < n and s < n).
enum class Range {
  kBelowModulus,
};

// out = in^e mod n as k octets. False when the key has no modulus or public
// exponent, or the input is refused.
bool public_exp(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key, Range range);
// out = in^d mod n as k octets, by the CRT when the key has its values (the
// result then checked with e, so that a damaged key never yields a wrong
// result that would give away its factors), else with d. False when the
// key cannot do it, fails the check, or the input is refused.
bool private_exp(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key, Range range);

// Writes |v| as exactly k big-endian octets, in time that depends only on k
// and v's word count. False when v needs more.
bool to_fixed_octets(uint8_t* out, int32_t k, const MP_INT* v);

// Where padding octets come from: the entropy pool (v1.5 padding) or the
// block-cipher generator (OAEP seeds, PSS salts).
enum class PaddingSource { kPool, kX917 };
void draw_padding(std::span<uint8_t> out, PaddingSource source);

// target ^= MGF1(seed) over target's length, at most one modulus block:
// how OAEP and PSS mask their blocks. False when the digest fails.
bool xor_mgf1(std::span<uint8_t> target, std::span<const uint8_t> seed, PK_HASH_ID mgf);

}  // namespace rsa::detail
