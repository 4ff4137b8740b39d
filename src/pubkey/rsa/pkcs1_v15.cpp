// PKCS#1 v1.5: EM = 00 || BT || PS || 00 || M, k octets, PS at least eight
// octets (FF for block type 1, random nonzero for block type 2).
#include <algorithm>
#include <span>

#include "pubkey/common/constant_time_internal.h"
#include "pubkey/rsa/pkcs1.h"
#include "pubkey/rsa/rsa_ops_internal.h"

namespace ct = pk::ct;

namespace {

using rsa::detail::Range;

constexpr int32_t kMinPadding = 8;
constexpr int32_t kOverhead = kMinPadding + 3;

// Random nonzero octets: all drawn at once, then each zero drawn again.
void nonzero_random(std::span<uint8_t> ps) {
  rsa::detail::draw_padding(ps, rsa::detail::PaddingSource::kPool);
  for (uint8_t& b : ps) {
    while (b == 0) rsa::detail::draw_padding({&b, 1}, rsa::detail::PaddingSource::kPool);
  }
}

// EM of k octets for the message; false when it does not fit.
bool encode(uint8_t* em, int32_t k, uint8_t blockType, const uint8_t* in, int32_t inLen) {
  if (inLen < 0 || inLen > k - kOverhead || (in == nullptr && inLen > 0)) return false;
  const int32_t psLen = k - 3 - inLen;
  em[0] = 0;
  em[1] = blockType;
  std::span<uint8_t> ps(em + 2, static_cast<std::size_t>(psLen));
  if (blockType == 2) {
    nonzero_random(ps);
  } else {
    std::fill(ps.begin(), ps.end(), uint8_t{0xFF});
  }
  em[2 + psLen] = 0;
  std::copy(in, in + inLen, em + 3 + psLen);
  return true;
}

using Exponentiation = bool (*)(uint8_t*, const uint8_t*, int32_t, const RSA_KEY*, Range);

int32_t encode_and_raise(uint8_t* out, const uint8_t* in, int32_t inLen, const RSA_KEY* key,
                         uint8_t blockType, Exponentiation raise) {
  if (out == nullptr || key == nullptr) return -1;
  const int32_t k = rsa::detail::modulus_octets(key);
  rsa::detail::SecretBlock em;
  if (!encode(em.data(), k, blockType, in, inLen) ||
      !raise(out, em.data(), k, key, Range::kBelowModulus))
    return -1;
  return k;
}

// Raises a block of k octets; the caller checks the padding of em.
bool open(uint8_t* em, const uint8_t* in, int32_t inLen, const RSA_KEY* key, Exponentiation raise,
          Range range) {
  const int32_t k = rsa::detail::modulus_octets(key);
  return in != nullptr && inLen == k && k >= kOverhead && raise(em, in, inLen, key, range);
}

}  // namespace

int32_t RSA_PublicEncryptBlock2(uint8_t* out, const uint8_t* in, int32_t inLen,
                                const RSA_KEY* key) {
  return encode_and_raise(out, in, inLen, key, 2, rsa::detail::public_exp);
}

int32_t RSA_PublicEncryptBlock1(uint8_t* out, const uint8_t* in, int32_t inLen,
                                const RSA_KEY* key) {
  return encode_and_raise(out, in, inLen, key, 1, rsa::detail::public_exp);
}

int32_t RSA_PrivateEncryptBlock1(uint8_t* out, const uint8_t* in, int32_t inLen,
                                 const RSA_KEY* key) {
  return encode_and_raise(out, in, inLen, key, 1, rsa::detail::private_exp);
}

int32_t RSA_PublicDecryptBlock1(uint8_t* out, const uint8_t* in, int32_t inLen,
                                const RSA_KEY* key) {
  rsa::detail::SecretBlock em;
  if (out == nullptr || key == nullptr ||
      !open(em.data(), in, inLen, key, rsa::detail::public_exp, Range::kBelowModulus)) {
    return -1;
  }
  // A signature is public: its padding is checked plainly.
  const uint8_t* p = em.data();
  if (p[0] != 0 || p[1] != 1) return -1;
  int32_t i = 2;
  while (i < inLen && p[i] == 0xFF) ++i;
  if (i == inLen || p[i] != 0 || i - 2 < kMinPadding) return -1;
  std::copy(p + i + 1, p + inLen, out);
  return inLen - i - 1;
}

int32_t RSA_PrivateDecryptBlock2(uint8_t* out, const uint8_t* in, int32_t inLen,
                                 const RSA_KEY* key) {
  using namespace rsa::detail;
  SecretBlock block;
  if (out == nullptr || key == nullptr ||
      !open(block.data(), in, inLen, key, private_exp, Range::kBelowModulus)) {
    return -1;
  }
  // Every octet is looked at the same way whatever it holds, and every
  // padding fault ends in the one result below.
  const uint8_t* em = block.data();
  const auto k = static_cast<uint32_t>(inLen);
  uint32_t good = ct::is_zero<uint32_t>(em[0]) & ct::eq<uint32_t>(em[1], 2);
  uint32_t looking = ~0u;
  uint32_t zeroAt = 0;
  for (uint32_t i = 2; i < k; ++i) {
    const uint32_t isZero = ct::is_zero<uint32_t>(em[i]);
    zeroAt = ct::select<uint32_t>(looking & isZero, i, zeroAt);
    looking &= ~isZero;
  }
  good &= ~looking;
  good &= ~ct::lt<uint32_t>(zeroAt, 2 + kMinPadding);
  // The message, em[zeroAt + 1..k), is moved to the front of the longest
  // one possible (from kOverhead on) by shifts of 1, 2, 4, ... octets, each
  // taken or not by a mask, so that neither its length nor the padding's
  // fault shows in the time; a bad block leaves zeros (out holds k octets).
  const uint32_t longest = k - kOverhead;
  const uint32_t shift = (zeroAt + 1 - kOverhead) & good;
  uint8_t* m = block.data() + kOverhead;
  for (uint32_t step = 1; step < longest; step <<= 1) {
    const auto take = static_cast<uint8_t>(ct::is_zero<uint32_t>(shift & step) ^ 0xFFu);
    for (uint32_t i = 0; i + step < longest; ++i)
      m[i] = static_cast<uint8_t>((m[i + step] & take) | (m[i] & ~take));
  }
  const uint32_t length = k - zeroAt - 1;
  for (uint32_t i = 0; i < longest; ++i)
    out[i] = static_cast<uint8_t>(m[i] & good & ct::lt<uint32_t>(i, length));
  return static_cast<int32_t>(ct::select<uint32_t>(good, length, ~0u));
}
