// Digests and MGF1 by PK_HASH_ID.
#include "pubkey/rsa/digest.h"

#include <algorithm>
#include <array>

#include "cipher/base/cssm_types.h"
#include "cipher/csp/digest_service.h"
#include "plat/bytes.h"
#include "plat/secure.h"
#include "pubkey/rsa/rsa_ops.h"

namespace rsa::detail {

namespace {

// Maps a hash id to the cipher library's algorithm number and wraps that library's init, update,
// final and release calls in Digest, on which the one-shot hash and MGF1 are built. Both make a
// new Digest for each message: construct, update, then final. A failure at any step stays in ok_,
// so the result of the last call speaks for all of them. xor_mgf1 lays the MGF1 stream over a
// buffer in place, which also makes it its own inverse.
struct HashRow {
  PK_HASH_ID id;
  uint32_t algorithm;
};
constexpr HashRow kHashes[] = {
    {PK_HASH_MD5, CSSM_ALGID_MD5},  {PK_HASH_SHA1, CSSM_ALGID_SHA1}, {PK_HASH_HAS160, ALGID_HAS160},
    {PK_HASH_SHA256, ALGID_SHA256}, {PK_HASH_SHA384, ALGID_SHA384},  {PK_HASH_SHA512, ALGID_SHA512},
};

uint32_t algorithm_of(PK_HASH_ID hashId) {
  for (const HashRow& row : kHashes) {
    if (row.id == hashId) return row.algorithm;
  }
  // An id with no row is hashed as SHA-1, so this lookup has no failure result.
  return CSSM_ALGID_SHA1;
}

}  // namespace

int32_t digest_size(PK_HASH_ID hashId) {
  const CSP_DIGEST_DESCRIPTOR* descriptor = nullptr;
  CSP_LookupDigestDescriptor(algorithm_of(hashId), &descriptor);
  return static_cast<int32_t>(descriptor->digestLength);
}

Digest::Digest(PK_HASH_ID hashId) : algorithm_(algorithm_of(hashId)) {
  ok_ = HASH_CspInit(&state_, algorithm_) == 0;
}

Digest::~Digest() { HASH_CspRelease(state_); }

bool Digest::update(std::span<const uint8_t> data) {
  // An empty span may carry a null pointer, so it never reaches the library; the earlier status is
  // passed on unchanged.
  if (data.empty()) return ok_;
  const CSSM_DATA input{static_cast<uint32_t>(data.size()), const_cast<uint8_t*>(data.data())};
  // Once ok_ is false the short circuit keeps the library from being called on that state again.
  ok_ = ok_ && HASH_CspUpdate(&input, state_, algorithm_) == 0;
  return ok_;
}

bool Digest::final(uint8_t* out) {
  CSSM_DATA output{0, out};
  ok_ = ok_ && HASH_CspFinal(&output, state_, algorithm_) == 0;
  return ok_;
}

bool xor_mgf1(std::span<uint8_t> target, std::span<const uint8_t> seed, PK_HASH_ID mgf) {
  SecretBlock mask;
  const auto n = static_cast<int32_t>(target.size());
  if (PK_MGF1(mgf, seed.data(), static_cast<int32_t>(seed.size()), mask.data(), n) == 0)
    return false;
  for (std::size_t i = 0; i < target.size(); ++i) target[i] ^= mask[i];
  return true;
}

}  // namespace rsa::detail

using rsa::detail::Digest;

int32_t PK_HashById(PK_HASH_ID hashId, const uint8_t* data, int32_t length, uint8_t* out,
                    int32_t outSize) {
  const int32_t size = rsa::detail::digest_size(hashId);
  // The size check comes before any hashing, so a refused call leaves out untouched. Null data is
  // accepted only with length 0, which gives the digest of the empty message.
  if (out == nullptr || outSize < size || length < 0 || (data == nullptr && length > 0)) return -1;
  Digest digest(hashId);
  return digest.update({data, static_cast<std::size_t>(length)}) && digest.final(out) ? size : -1;
}

int PK_MGF1(PK_HASH_ID hashId, const uint8_t* seed, int32_t seedLen, uint8_t* out, int32_t outLen) {
  if (out == nullptr || outLen < 0 || seedLen < 0 || (seed == nullptr && seedLen > 0)) return 0;
  const auto size = static_cast<std::size_t>(rsa::detail::digest_size(hashId));
  std::array<uint8_t, rsa::detail::kMaxDigestOctets> block;
  plat::WipeOnExit wipe(block.data(), block.size());
  std::span<uint8_t> rest(out, static_cast<std::size_t>(outLen));
  for (uint32_t counter = 0; !rest.empty(); ++counter) {
    std::array<uint8_t, 4> c;
    plat::store_be32(c.data(), counter);
    Digest digest(hashId);
    if (!digest.update({seed, static_cast<std::size_t>(seedLen)}) || !digest.update(c) ||
        !digest.final(block.data())) {
      return 0;
    }
    // The last block may be cut short: 50 octets with SHA-1 are taken as 20, 20 and 10, from
    // counters 0, 1 and 2.
    const std::size_t n = std::min(size, rest.size());
    std::copy(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), rest.begin());
    rest = rest.subspan(n);
  }
  return 1;
}

int RSA_MGF1SHA1(const uint8_t* seed, int32_t seedLen, uint8_t* out, int32_t outLen) {
  return PK_MGF1(PK_HASH_SHA1, seed, seedLen, out, outLen);
}
