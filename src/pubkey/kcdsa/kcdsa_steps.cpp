// The steps of KCDSA signing and verification.
#include <algorithm>
#include <array>

#include "plat/secure.h"
#include "pubkey/common/digest_internal.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/kcdsa/kcdsa_internal.h"
#include "pubkey/mp/mp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/prime/random_int.h"

namespace kcdsa::detail {

using mp::detail::WorkInt;
using pk::detail::Digest;

namespace {

// W < p: at most the words of a member.
constexpr std::size_t kMaxWOctets = 4 * DSA_MEMBER_WORDS;

}  // namespace

// The result is also the length of r. Callers take 0 to mean that the hash is not supported for
// KCDSA.
int32_t hash_length(PK_HASH_ID hashId) {
  switch (hashId) {
    case PK_HASH_SHA1:
    case PK_HASH_HAS160:
      return 20;
    case PK_HASH_SHA256:
      return 32;
    default:
      return 0;
  }
}

// y = g^(1/x mod q) mod p, with the inverse of x as the exponent. For p = 23, q = 11, g = 2 and x
// = 3, the inverse is 4 and y = 16. The exponent bound is the bit length of q, not that of the
// private t. An x without an inverse, such as 0, fails.
bool public_value(MP_INT* y, const MP_INT* x, const MP_INT* p, const MP_INT* q, const MP_INT* g) {
  WorkInt t;
  return MP_ModInverse(t, x, q) != 0 && MP_ModExpSecret(y, g, t, p, MP_BitLength(q)) != 0;
}

// Takes the low 8 * kMaxZOctets bits of y. The buffer needs kMaxZOctets octets in either form,
// though the stripped form may return fewer.
int32_t z_octets(const MP_INT* y, Form form, uint8_t* out) {
  WorkInt low;
  MP_Copy(low, y);
  MP_TruncateBits(low, 8 * kMaxZOctets);  // refused (nothing to drop) when y is shorter already
  if (form == Form::kStripped) return MP_ToOctets(out, low);
  std::fill_n(out, kMaxZOctets, uint8_t{0});
  const int32_t n = (MP_BitLength(low) + 7) / 8;
  // Right-aligned, so the zero fill above supplies the leading octets.
  MP_ToOctets(out + (kMaxZOctets - n), low);
  return kMaxZOctets;
}

bool message_hash(PK_HASH_ID hashId, std::span<const uint8_t> z, std::span<const uint8_t> message,
                  uint8_t* h) {
  Digest digest(hashId);
  return digest.update(z) && digest.update(message) && digest.final(h);
}

bool witness_hash(const Witness& w, const MP_INT* W, const MP_INT* p, uint8_t* r) {
  std::array<uint8_t, kMaxWOctets> octets{};
  plat::WipeOnExit wipe(octets.data(), octets.size());
  const int32_t bits = MP_BitLength(W);
  const int32_t width = (MP_BitLength(p) + 7) / 8;
  // A W wider than p would make width - n negative below and write in front of the buffer.
  if (bits > 8 * static_cast<int32_t>(kMaxWOctets) || bits > 8 * width) return false;
  const int32_t n = (bits + 7) / 8;
  int32_t hashed = n;
  if (w.form == Form::kStandard) {
    MP_ToOctets(octets.data() + (width - n), W);  // the octets in front are zero already
    hashed = width;
  } else {
    MP_ToOctets(octets.data(), W);
    // Here the zeros come after the value: a W of 1001 bits takes 126 octets and is hashed as 128,
    // the last two being zeros from the initialised array.
    if (w.form == Form::kWordPadded) hashed = 4 * ((bits + 31) / 32);
  }
  std::array<uint8_t, pk::detail::kMaxDigestOctets> full;
  Digest digest(w.hash);
  if (!digest.update({octets.data(), static_cast<std::size_t>(hashed)}) ||
      !digest.final(full.data()))
    return false;
  std::copy_n(full.begin(), w.length, r);
  return true;
}

// e = (r xor h) mod q over the first n octets of each. The reduction matters when the hash is
// wider than q, as with 32 octets and a 160-bit q.
bool challenge(MP_INT* e, const uint8_t* r, const uint8_t* h, int32_t n, const MP_INT* q) {
  std::array<uint8_t, pk::detail::kMaxDigestOctets> mixed;
  plat::WipeOnExit wipe(mixed.data(), mixed.size());
  for (int32_t i = 0; i < n; ++i) mixed[static_cast<std::size_t>(i)] = r[i] ^ h[i];
  return MP_FromOctets(e, mixed.data(), n) != 0 && MP_Mod(e, e, q) != 0;
}

// One attempt at s = x(k - e) mod q. The order is fixed: W gives r, and r gives e. With x = 3, k =
// 7, e = 5 and q = 11, s is 6. A zero s is still returned as success, so the caller must test for
// it.
bool sign_once(const Witness& w, const uint8_t* h, const KCDSA_KEY* key,
               dsa::detail::Signer& signer, uint8_t* r, MP_INT* s) {
  WorkInt W, e;
  dsa::detail::Signer::Value ev, d, sv;
  mp::detail::OddModulus& zq = signer.mod_q();
  if (!signer.draw(&key->g, &key->p, W) || !witness_hash(w, W, &key->p, r) ||
      !challenge(e, r, h, w.length, &key->q) || !zq.load(ev, e, zq.words())) {
    return false;
  }
  zq.sub(d, signer.k(), ev);
  zq.mul(sv, signer.x(), d);
  return zq.store(s, sv);
}

// W = y^s g^e mod p, which equals g^k because y^s = g^(k - e). With the small numbers above, 16^6
// * 2^5 mod 23 = 13 = 2^7 mod 23.
bool recover_witness(const Witness& w, const uint8_t* h, const uint8_t* r, const MP_INT* s,
                     const KCDSA_KEY* key, MP_INT* W) {
  WorkInt e;
  return challenge(e, r, h, w.length, &key->q) &&
         MP_ModExpPublicJoint(W, &key->y, s, &key->g, e, &key->p) != 0;
}

bool witness_matches(const Witness& w, const MP_INT* W, const MP_INT* p, const uint8_t* r) {
  std::array<uint8_t, pk::detail::kMaxDigestOctets> expected;
  return witness_hash(w, W, p, expected.data()) &&
         plat::ct_equal({expected.data(), static_cast<std::size_t>(w.length)},
                        {r, static_cast<std::size_t>(w.length)});
}

// Checks one form only. KCDSA_Verify calls the two halves itself so that it can reuse W for the
// second form.
bool verify_equation(const Witness& w, const uint8_t* h, const uint8_t* r, const MP_INT* s,
                     const KCDSA_KEY* key) {
  WorkInt W;
  return recover_witness(w, h, r, s, key, W) && witness_matches(w, W, &key->p, r);
}

}  // namespace kcdsa::detail
