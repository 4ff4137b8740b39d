// OAEP: EM = [00 ||] maskedSeed || maskedDB with DB = lHash || PS || 01 || M.
// The v2.0 form has no leading zero octet in EM (the value is one octet
// shorter than the modulus) and leaves PS unexamined; the v2.1 form
// checks the leading zero octet and that PS is all zeros.
#include <algorithm>
#include <array>
#include <span>

#include "pubkey/common/constant_time_internal.h"
#include "pubkey/common/digest_internal.h"
#include "pubkey/rsa/pkcs1.h"
#include "pubkey/rsa/rsa_ops_internal.h"

namespace ct = pk::ct;

namespace {

using rsa::detail::kMaxModulusOctets;
using rsa::detail::Range;
using rsa::detail::xor_mgf1;

// Builds and opens OAEP blocks, alone or together with the RSA operation, for both forms through
// one shared encode and decode. A Scheme picks the hashes and the strictness, and the public
// functions at the end only choose it and pass their arguments on. Encode and decode work on the
// block without its leading zero octet: encrypt and the v2.1 encoder write that octet themselves,
// while decrypt and the v2.1 decoder turn it into a mask that decode merges with its own checks.
struct Scheme {
  PK_HASH_ID hash;
  PK_HASH_ID mgf;
  // When set, a nonzero octet between lHash and the 01 separator makes decoding fail; when clear
  // it is ignored.
  bool strictPadding;
};
constexpr Scheme kV20{PK_HASH_SHA1, PK_HASH_SHA1, false};

struct Label {
  const uint8_t* data;
  int32_t length;
};

// out = Hash(label), digest_size(hash) octets.
bool label_hash(uint8_t* out, const Label& label, PK_HASH_ID hash) {
  // The output room passed is exactly the digest size, and a result of 0 or less counts as
  // failure.
  return PK_HashById(hash, label.data, label.length, out, pk::detail::digest_size(hash)) > 0;
}

// EM of emLen octets (after any leading zero octet) for M.
bool encode(uint8_t* em, int32_t emLen, const uint8_t* m, int32_t mLen, const Label& label,
            const Scheme& s) {
  const int32_t hLen = pk::detail::digest_size(s.hash);
  // Besides M, the block holds the seed, lHash and the 01 octet. With SHA-1 and a 128-octet
  // modulus emLen is 127, so M may have 127 - 40 - 1 = 86 octets.
  if (hLen == 0 || em == nullptr || emLen > kMaxModulusOctets || mLen < 0 ||
      (m == nullptr && mLen > 0) || mLen > emLen - 2 * hLen - 1) {
    return false;
  }
  const std::span<uint8_t> seed(em, static_cast<std::size_t>(hLen));
  const std::span<uint8_t> db(em + hLen, static_cast<std::size_t>(emLen - hLen));
  if (!label_hash(db.data(), label, s.hash)) return false;
  // With SHA-1, emLen 127 and a 10-octet M, db has 107 octets: lHash in 0 to 19, zeros in 20 to
  // 95, the 01 at 96 and M from 97. At the greatest mLen the run of zeros is empty.
  std::fill(db.begin() + hLen, db.end() - mLen - 1, uint8_t{0});
  db[db.size() - static_cast<std::size_t>(mLen) - 1] = 1;
  std::copy(m, m + mLen, db.end() - mLen);
  rsa::detail::draw_padding(seed, rsa::detail::PaddingSource::kX917);
  // The order matters: DB is masked with the clear seed, then the seed with the already masked DB.
  // Decode can undo this only in reverse.
  return xor_mgf1(db, seed, s.mgf) && xor_mgf1(seed, db, s.mgf);
}

// M and its length from EM (emLen octets after any leading zero octet).
// `good` holds the verdict of checks made before (all ones: passed). Every
// check runs on every input; only the final verdict is branched on.
bool decode(uint8_t* m, int32_t* mLen, const uint8_t* em, int32_t emLen, const Label& label,
            const Scheme& s, uint32_t good) {
  using namespace rsa::detail;
  using namespace pk::detail;
  const int32_t hLen = digest_size(s.hash);
  if (hLen == 0 || m == nullptr || mLen == nullptr || em == nullptr || emLen > kMaxModulusOctets ||
      emLen < 2 * hLen + 1) {
    return false;
  }
  SecretBlock work;
  // Unmasking happens in a copy, so the caller's em stays as it was.
  std::copy(em, em + emLen, work.data());
  const std::span<uint8_t> seed(work.data(), static_cast<std::size_t>(hLen));
  const std::span<uint8_t> db(work.data() + hLen, static_cast<std::size_t>(emLen - hLen));
  std::array<uint8_t, kMaxDigestOctets> lHash;
  // The seed comes first, since its mask derives from the masked DB; only the recovered seed then
  // gives the mask of DB.
  if (!xor_mgf1(seed, db, s.mgf) || !xor_mgf1(db, seed, s.mgf) ||
      !label_hash(lHash.data(), label, s.hash)) {
    return false;
  }

  // Differences are gathered over the whole hash instead of stopping at the first one, so the time
  // does not show where a mismatch lies.
  uint32_t differ = 0;
  for (int32_t i = 0; i < hLen; ++i)
    differ |= db[static_cast<std::size_t>(i)] ^ lHash[static_cast<std::size_t>(i)];
  good &= ct::is_zero<uint32_t>(differ);
  // All ones until the first 01 after lHash has been passed, then zero for the rest of the scan.
  uint32_t looking = ~0u;
  uint32_t oneAt = 0;
  uint32_t strayOctet = 0;
  const auto dbLen = static_cast<uint32_t>(db.size());
  for (auto i = static_cast<uint32_t>(hLen); i < dbLen; ++i) {
    const uint32_t isOne = ct::eq<uint32_t>(db[i], 1);
    // Takes i only at the first 01; later ones, which belong to M, find looking already zero. So
    // looking must be updated last in the round.
    oneAt = ct::select<uint32_t>(looking & isOne, i, oneAt);
    strayOctet |= looking & ~isOne & ~ct::is_zero<uint32_t>(db[i]);
    looking &= ~isOne;
  }
  // If no 01 was found, looking is still all ones and this clears the verdict; oneAt is then a
  // meaningless 0 and is not used.
  good &= ~looking;
  if (s.strictPadding) good &= ~strayOctet;
  if (ct::value_barrier(good) == 0) return false;
  // If the 01 is at index 22, M starts at 23. If it is the last octet, start equals dbLen and M is
  // empty, which is a success with length 0.
  const uint32_t start = oneAt + 1;
  std::copy(db.begin() + start, db.end(), m);
  *mLen = static_cast<int32_t>(dbLen - start);
  return true;
}

int32_t encrypt(uint8_t* out, const uint8_t* in, int32_t inLen, const Label& label, const Scheme& s,
                const RSA_KEY* key) {
  if (out == nullptr || key == nullptr) return -1;
  const int32_t k = rsa::detail::modulus_octets(key);
  rsa::detail::SecretBlock block;
  if (k < 1) return -1;
  // With a zero top octet the block's value stays below the modulus, whose own top octet is
  // nonzero, as kBelowModulus asks.
  block.data()[0] = 0;
  if (!encode(block.data() + 1, k - 1, in, inLen, label, s) ||
      !rsa::detail::public_exp(out, block.data(), k, key, Range::kBelowModulus)) {
    return -1;
  }
  return k;
}

int32_t decrypt(uint8_t* out, const uint8_t* in, int32_t inLen, const Label& label, const Scheme& s,
                const RSA_KEY* key) {
  if (out == nullptr || key == nullptr || in == nullptr) return -1;
  const int32_t k = rsa::detail::modulus_octets(key);
  rsa::detail::SecretBlock block;
  if (inLen != k || !rsa::detail::private_exp(block.data(), in, inLen, key, Range::kBelowModulus))
    return -1;
  int32_t mLen = 0;
  // Kept as a mask and not tested here, so a nonzero first octet fails at the same point as a
  // wrong lHash or a missing 01.
  const uint32_t leadingZero = ct::is_zero<uint32_t>(block.data()[0]);
  // An empty message returns 0, so callers must test for a negative result to detect failure.
  return decode(out, &mLen, block.data() + 1, k - 1, label, s, leadingZero) ? mLen : -1;
}

}  // namespace

int RSA_OAEPEncode(uint8_t* em, const uint8_t* m, int32_t mLen, const uint8_t* p, int32_t pLen,
                   int32_t emLen) {
  return encode(em, emLen, m, mLen, {p, pLen}, kV20) ? 1 : 0;
}

int RSA_OAEPDecode(uint8_t* m, int32_t* mLen, const uint8_t* em, int32_t emLen, const uint8_t* p,
                   int32_t pLen) {
  // EM has no leading octet in this form, so the verdict starts as all ones.
  return decode(m, mLen, em, emLen, {p, pLen}, kV20, ~0u) ? 1 : 0;
}

int32_t RSA_OAEPEncryptCore(uint8_t* out, const uint8_t* in, int32_t inLen, const uint8_t* p,
                            int32_t pLen, const RSA_KEY* key) {
  return encrypt(out, in, inLen, {p, pLen}, kV20, key);
}

int32_t RSA_OAEPDecryptCore(uint8_t* out, const uint8_t* in, int32_t inLen, const uint8_t* p,
                            int32_t pLen, const RSA_KEY* key) {
  return decrypt(out, in, inLen, {p, pLen}, kV20, key);
}

int RSA_OAEPEncodeV21(uint8_t* em, int32_t emLen, const uint8_t* m, int32_t mLen,
                      const uint8_t* label, int32_t labelLen, PK_HASH_ID hashId,
                      PK_HASH_ID mgfHashId) {
  if (em == nullptr || emLen < 1) return 0;
  em[0] = 0;
  // The octet written above is left out of emLen: with SHA-256 and a 256-octet EM, encode sees 255
  // and allows 255 - 64 - 1 = 190 octets of M.
  return encode(em + 1, emLen - 1, m, mLen, {label, labelLen}, {hashId, mgfHashId, true}) ? 1 : 0;
}

int RSA_OAEPDecodeV21(uint8_t* m, int32_t* mLen, const uint8_t* em, int32_t emLen,
                      const uint8_t* label, int32_t labelLen, PK_HASH_ID hashId,
                      PK_HASH_ID mgfHashId) {
  if (em == nullptr || emLen < 1) return 0;
  const uint32_t leadingZero = ct::is_zero<uint32_t>(em[0]);
  return decode(m, mLen, em + 1, emLen - 1, {label, labelLen}, {hashId, mgfHashId, true},
                leadingZero)
             ? 1
             : 0;
}

int32_t RSA_OAEPEncryptV21(uint8_t* out, const uint8_t* in, int32_t inLen, const uint8_t* label,
                           int32_t labelLen, PK_HASH_ID hashId, PK_HASH_ID mgfHashId,
                           const RSA_KEY* key) {
  return encrypt(out, in, inLen, {label, labelLen}, {hashId, mgfHashId, true}, key);
}

int32_t RSA_OAEPDecryptV21(uint8_t* out, const uint8_t* in, int32_t inLen, const uint8_t* label,
                           int32_t labelLen, PK_HASH_ID hashId, PK_HASH_ID mgfHashId,
                           const RSA_KEY* key) {
  return decrypt(out, in, inLen, {label, labelLen}, {hashId, mgfHashId, true}, key);
}
