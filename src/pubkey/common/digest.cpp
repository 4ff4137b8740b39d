// Digests by PK_HASH_ID.
#include "pubkey/common/digest_internal.h"

#include <algorithm>
#include <array>

#include "cipher/base/cssm_types.h"
#include "cipher/csp/digest_service.h"
#include "plat/secure.h"

namespace pk::detail {

namespace {

struct HashRow {
  PK_HASH_ID id;
  uint32_t algorithm;
};
constexpr HashRow kHashes[] = {
    {PK_HASH_MD5, CSSM_ALGID_MD5},  {PK_HASH_SHA1, CSSM_ALGID_SHA1}, {PK_HASH_HAS160, ALGID_HAS160},
    {PK_HASH_SHA256, ALGID_SHA256}, {PK_HASH_SHA384, ALGID_SHA384},  {PK_HASH_SHA512, ALGID_SHA512},
};

// 0 for an id not in the table: no digest stands in for another.
uint32_t algorithm_of(PK_HASH_ID hashId) {
  for (const HashRow& row : kHashes) {
    if (row.id == hashId) return row.algorithm;
  }
  return 0;
}

}  // namespace

int32_t digest_size(PK_HASH_ID hashId) {
  const CSP_DIGEST_DESCRIPTOR* descriptor = nullptr;
  const uint32_t algorithm = algorithm_of(hashId);
  if (algorithm == 0 || CSP_LookupDigestDescriptor(algorithm, &descriptor) != 0 ||
      descriptor == nullptr)
    return 0;
  return static_cast<int32_t>(descriptor->digestLength);
}

Digest::Digest(PK_HASH_ID hashId) : algorithm_(algorithm_of(hashId)) {
  // For an unknown id algorithm_ is 0 and HASH_CspInit is not reached; state_ stays null and later
  // calls of update and final return false.
  ok_ = algorithm_ != 0 && HASH_CspInit(&state_, algorithm_) == 0;
}

Digest::~Digest() { HASH_CspRelease(state_); }

bool Digest::update(std::span<const uint8_t> data) {
  // An empty span may carry a null pointer, so it returns before the hash code sees it.
  if (data.empty()) return ok_;
  const CSSM_DATA input{static_cast<uint32_t>(data.size()), const_cast<uint8_t*>(data.data())};
  // ok_ latches: after one failure the && skips the hash calls, so a digest with a piece left out
  // is not reported as good.
  ok_ = ok_ && HASH_CspUpdate(&input, state_, algorithm_) == 0;
  return ok_;
}

bool Digest::final(uint8_t* out) {
  CSSM_DATA output{0, out};
  ok_ = ok_ && HASH_CspFinal(&output, state_, algorithm_) == 0;
  return ok_;
}

}  // namespace pk::detail

using pk::detail::Digest;

int32_t PK_HashById(PK_HASH_ID hashId, const uint8_t* data, int32_t length, uint8_t* out,
                    int32_t outSize) {
  const int32_t size = pk::detail::digest_size(hashId);
  // The checks come before any hashing: SHA-256 with outSize 20 fails since 20 < 32, and out stays
  // untouched. Null data with length 0 is accepted and gives the digest of the empty message.
  if (size == 0 || out == nullptr || outSize < size || length < 0 ||
      (data == nullptr && length > 0))
    return -1;
  Digest digest(hashId);
  return digest.update({data, static_cast<std::size_t>(length)}) && digest.final(out) ? size : -1;
}
