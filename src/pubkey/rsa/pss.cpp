// EMSA-PSS and RSASSA-PSS (RFC 8017): EM = maskedDB || H || BC with
// H = Hash(00 x 8 || Hash(M) || salt) and DB = 00.. || 01 || salt.
#include <algorithm>
#include <array>
#include <span>

#include "plat/secure.h"
#include "pubkey/common/digest_internal.h"
#include "pubkey/rsa/pkcs1.h"
#include "pubkey/rsa/rsa_ops_internal.h"

namespace {

using pk::detail::kMaxDigestOctets;
using rsa::detail::kMaxModulusOctets;

constexpr uint8_t kTrailer = 0xBC;

// The sizes of an encoding; valid() when EM has room for the salt.
struct Layout {
  // Members are initialised in the order declared here, so emLen and hLen must stay ahead of dbLen
  // and psLen, which are computed from them.
  int32_t emLen, hLen, sLen, dbLen, psLen;
  uint8_t topMask;  // the bits of EM's first octet that an emBits-bit value may use

  // With emBits = 2047, a 32-octet hash and a 32-octet salt: emLen = 256, dbLen = 223, psLen = 190
  // and topMask = 0xFF >> 1 = 0x7F. DB is then 190 + 1 + 32 octets.
  Layout(int32_t emBits, int32_t saltLen, PK_HASH_ID hash)
      : emLen((emBits + 7) / 8),
        hLen(pk::detail::digest_size(hash)),
        sLen(saltLen),
        dbLen(emLen - hLen - 1),
        psLen(emLen - sLen - hLen - 2),
        topMask(static_cast<uint8_t>(0xFFu >> (8 * emLen - emBits))) {}
  // psLen may be 0; below that, the salt, H, the 01 and the trailer do not fit in EM. Callers test
  // this before they form spans or indexes from the sizes.
  bool valid() const { return hLen > 0 && sLen >= 0 && emLen <= kMaxModulusOctets && psLen >= 0; }
};

// H = Hash(00 x 8 || Hash(M) || salt).
bool pss_hash(uint8_t* h, const uint8_t* m, int32_t mLen, std::span<const uint8_t> salt,
              PK_HASH_ID hash) {
  std::array<uint8_t, 8 + kMaxDigestOctets> prefix{};
  const int32_t hLen = PK_HashById(hash, m, mLen, prefix.data() + 8, kMaxDigestOctets);
  if (hLen < 0) return false;
  pk::detail::Digest digest(hash);
  // Only the 8 + hLen octets in use are hashed (40 for a 32-octet digest), since the array's
  // unused tail would change H.
  return digest.update({prefix.data(), static_cast<std::size_t>(8 + hLen)}) &&
         digest.update(salt) && digest.final(h);
}

}  // namespace

int32_t EMSA_PSS_ENCODE(uint8_t* em, int32_t emBits, const uint8_t* m, int32_t mLen, int32_t sLen,
                        PK_HASH_ID hashId, PK_HASH_ID mgfHashId) {
  const Layout l(emBits, sLen, hashId);
  if (em == nullptr || emBits < 1 || !l.valid()) return -1;
  const std::span<uint8_t> db(em, static_cast<std::size_t>(l.dbLen));
  const std::span<uint8_t> salt = db.last(static_cast<std::size_t>(sLen));
  uint8_t* h = em + l.dbLen;
  // The salt is drawn straight into its final place at the end of DB, so it must be hashed before
  // xor_mgf1 masks it there.
  rsa::detail::draw_padding(salt, rsa::detail::PaddingSource::kX917);
  if (!pss_hash(h, m, mLen, salt, hashId)) return -1;
  std::fill(db.begin(), db.begin() + l.psLen, uint8_t{0});
  db[static_cast<std::size_t>(l.psLen)] = 1;
  if (!rsa::detail::xor_mgf1(db, {h, static_cast<std::size_t>(l.hLen)}, mgfHashId)) return -1;
  // The mask can set the top bits, so they are cleared after it; this keeps EM below 2^emBits.
  em[0] &= l.topMask;
  em[l.emLen - 1] = kTrailer;
  return l.emLen;
}

int EMSA_PSS_VERIFY(const uint8_t* em, int32_t emBits, const uint8_t* m, int32_t mLen, int32_t sLen,
                    PK_HASH_ID hashId, PK_HASH_ID mgfHashId) {
  const Layout l(emBits, sLen, hashId);
  // The order matters: the trailer is read only once valid() has shown that emLen is at least hLen
  // + 2.
  if (em == nullptr || emBits < 1 || !l.valid() || em[l.emLen - 1] != kTrailer ||
      (em[0] & ~l.topMask) != 0) {
    return 0;
  }
  rsa::detail::SecretBlock work;
  const std::span<uint8_t> db(work.data(), static_cast<std::size_t>(l.dbLen));
  std::copy(em, em + l.dbLen, db.begin());
  const uint8_t* h = em + l.dbLen;
  if (!rsa::detail::xor_mgf1(db, {h, static_cast<std::size_t>(l.hLen)}, mgfHashId)) return 0;
  // Encoding cleared these bits after masking, so undoing the mask leaves mask bits in them, which
  // would fail the zero test below.
  db[0] &= l.topMask;
  const auto ps = db.first(static_cast<std::size_t>(l.psLen));
  // The salt length comes from the caller, not from where the 01 is found: a salt of another
  // length moves the 01 and fails here.
  if (std::any_of(ps.begin(), ps.end(), [](uint8_t b) { return b != 0; }) || db[ps.size()] != 1)
    return 0;
  std::array<uint8_t, kMaxDigestOctets> expected;
  if (!pss_hash(expected.data(), m, mLen, db.last(static_cast<std::size_t>(sLen)), hashId))
    return 0;
  // Octets of expected beyond hLen are never set, so both spans stop there.
  return plat::ct_equal({h, static_cast<std::size_t>(l.hLen)},
                        {expected.data(), static_cast<std::size_t>(l.hLen)})
             ? 1
             : 0;
}

int32_t RSA_PSSSign(uint8_t* out, const uint8_t* in, int32_t inLen, int32_t sLen, PK_HASH_ID hashId,
                    PK_HASH_ID mgfHashId, const RSA_KEY* key) {
  if (out == nullptr || key == nullptr) return -1;
  // One bit fewer than n has, so that EM is below n, as private_exp requires.
  const int32_t emBits = MP_BitLength(&key->n) - 1;
  rsa::detail::SecretBlock em;
  const int32_t emLen = EMSA_PSS_ENCODE(em.data(), emBits, in, inLen, sLen, hashId, mgfHashId);
  if (emLen < 0 ||
      !rsa::detail::private_exp(out, em.data(), emLen, key, rsa::detail::Range::kBelowModulus)) {
    return -1;
  }
  // The signature has k octets even where EM has one fewer: a 1025-bit n gives emBits = 1024,
  // emLen = 128 and k = 129.
  return rsa::detail::modulus_octets(key);
}

int RSA_PSSVerify(const uint8_t* sig, int32_t sigLen, const uint8_t* in, int32_t inLen,
                  int32_t sLen, PK_HASH_ID hashId, PK_HASH_ID mgfHashId, const RSA_KEY* key) {
  if (sig == nullptr || key == nullptr) return 0;
  const int32_t k = rsa::detail::modulus_octets(key);
  const int32_t emBits = MP_BitLength(&key->n) - 1;
  const int32_t emLen = (emBits + 7) / 8;
  rsa::detail::SecretBlock block;
  if (sigLen != k || emBits < 1 ||
      !rsa::detail::public_exp(block.data(), sig, sigLen, key, rsa::detail::Range::kBelowModulus)) {
    return 0;
  }
  // The value must fit emLen octets: one octet less than k when emBits is
  // a multiple of 8.
  if (k > emLen && block[0] != 0) return 0;
  // Steps over the leading zero octet when k is emLen + 1, and over nothing otherwise.
  return EMSA_PSS_VERIFY(block.data() + (k - emLen), emBits, in, inLen, sLen, hashId, mgfHashId);
}
