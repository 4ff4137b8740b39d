// One digest chosen by PK_HASH_ID, over the cipher library's hash
// registry.
#pragma once

#include <cstdint>
#include <span>

#include "pubkey/common/hash_id.h"

namespace pk::detail {

// The largest digest (SHA-512).
inline constexpr int32_t kMaxDigestOctets = 64;

// The digest length of a known id; 0 for any other.
int32_t digest_size(PK_HASH_ID hashId);

class Digest {
 public:
  explicit Digest(PK_HASH_ID hashId);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  // False once anything failed (an unknown id, no memory for the state).
  bool update(std::span<const uint8_t> data);
  // Writes digest_size() octets; the digest is spent.
  bool final(uint8_t* out);

 private:
  uint32_t algorithm_;
  void* state_ = nullptr;
  bool ok_;
};

}  // namespace pk::detail
