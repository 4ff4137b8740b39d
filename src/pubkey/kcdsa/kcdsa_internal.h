// The steps of KCDSA signing and verification, shared by the message form
// and the hash-value form of the signature, and visible to the tests that
// check each intermediate value.
#pragma once

#include <cstdint>
#include <span>

#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/kcdsa/kcdsa.h"

namespace kcdsa::detail {

// z is the low 512 bits of y: 64 octets.
inline constexpr int32_t kMaxZOctets = 64;

// hlen of hash id 2, 5 or 6; 0 for any other.
int32_t hash_length(PK_HASH_ID hashId);

// y = g^(x^-1 mod q) mod p.
bool public_value(MP_INT* y, const MP_INT* x, const MP_INT* p, const MP_INT* q, const MP_INT* g);

// The octets in which z and W are hashed. The standard's: z the whole
// 64-octet block, W as many octets as p. Peers that drop the leading zero
// octets of both make signatures that are still to verify. The hash-value
// forms pad W's octets with zeros to whole 32-bit words.
enum class Form { kStandard, kStripped, kWordPadded };

// z: the low 512 bits of y as big-endian octets, 64 of them, or without
// their leading zeros in the stripped form; its length.
int32_t z_octets(const MP_INT* y, Form form, uint8_t* out);
// h = H(z || message), hash_length(hashId) octets.
bool message_hash(PK_HASH_ID hashId, std::span<const uint8_t> z, std::span<const uint8_t> message,
                  uint8_t* h);

// How r comes from W: the hash, r's length and W's octet form.
struct Witness {
  PK_HASH_ID hash;
  int32_t length;
  Form form;
};
// r = H(W's octets in w.form), cut to w.length; p gives W's width in the
// standard form.
bool witness_hash(const Witness& w, const MP_INT* W, const MP_INT* p, uint8_t* r);
// e = (r xor h) mod q, over n octets.
bool challenge(MP_INT* e, const uint8_t* r, const uint8_t* h, int32_t n, const MP_INT* q);

// One draw of k for a key that can sign, with the signer of its x and q:
// r (w.length octets) and s = x (k - e) mod q. False when an operation
// refused.
bool sign_once(const Witness& w, const uint8_t* h, const KCDSA_KEY* key,
               dsa::detail::Signer& signer, uint8_t* r, MP_INT* s);
// W' = y^s g^e mod p, e from r and h over w.length octets.
bool recover_witness(const Witness& w, const uint8_t* h, const uint8_t* r, const MP_INT* s,
                     const KCDSA_KEY* key, MP_INT* W);
// True when r equals the witness hash of W.
bool witness_matches(const Witness& w, const MP_INT* W, const MP_INT* p, const uint8_t* r);
// Both: true when r equals the witness hash of y^s g^e mod p.
bool verify_equation(const Witness& w, const uint8_t* h, const uint8_t* r, const MP_INT* s,
                     const KCDSA_KEY* key);

}  // namespace kcdsa::detail
