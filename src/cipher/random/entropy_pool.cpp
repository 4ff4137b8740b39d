/*
 * Stirs seed material into a byte ring with MD5 and draws output from it, changing the ring in
 * both directions. The running digest md_ links each chunk to the one before it and carries over
 * between calls. Both operations move index_ on first and then walk from its old value, keeping 0
 * <= index_ <= fill_ <= kPoolSize. No locking is done here, so callers must serialize access to a
 * pool.
 */
#include "cipher/random/entropy_pool.h"

#include <algorithm>

#include "cipher/digest/md5.h"
#include "plat/bytes.h"
#include "plat/secure.h"

namespace cipher::random {

namespace {

constexpr std::size_t kSeedChunk = 16;
constexpr std::size_t kOutputChunk = 8;

// Walks a ring of `limit` bytes from a position, wrapping to 0 before each
// byte when the position has reached the limit.
class RingWalk {
 public:
  RingWalk(std::size_t position, std::size_t limit) : position_(position), limit_(limit) {}
  // With a limit of 0, as for output from a pool never seeded, the position is reset each time and
  // every call returns 0, which is still a valid index.
  std::size_t next() {
    if (position_ >= limit_) position_ = 0;
    return position_++;
  }

 private:
  std::size_t position_;
  std::size_t limit_;
};

}  // namespace

void EntropyPool::seed(std::span<const uint8_t> material) {
  if (material.empty()) return;
  const std::size_t start = static_cast<std::size_t>(index_);
  const uint64_t end = uint64_t{static_cast<uint32_t>(index_)} + material.size();
  // With index_ 1020 and 10 bytes, end is 1030: the walk covers 1020 to 1022 and 0 to 6, index_
  // becomes 7 and the pool counts as full.
  if (end >= kPoolSize) {
    fill_ = kPoolSize;
    index_ = static_cast<int32_t>(end % kPoolSize);
  } else {
    index_ = static_cast<int32_t>(end);
    fill_ = std::max(fill_, index_);
  }

  MD5_CTX md5;
  plat::WipeOnExit wipe(&md5, sizeof md5);
  // Two walks over the same places: a chunk's pool bytes are all hashed before the digest that
  // changes them exists.
  RingWalk reads(start, kPoolSize);
  RingWalk writes(start, kPoolSize);
  while (!material.empty()) {
    const std::size_t j = std::min(kSeedChunk, material.size());
    MD5_Init(&md5);
    MD5_Update(&md5, md_.data(), static_cast<uint32_t>(md_.size()));
    for (std::size_t i = 0; i < j; ++i) MD5_Update(&md5, &pool_[reads.next()], 1);
    MD5_Update(&md5, material.data(), static_cast<uint32_t>(j));
    MD5_Final(&md5, md_.data());
    for (std::size_t i = 0; i < j; ++i) pool_[writes.next()] ^= md_[i];
    material = material.subspan(j);
  }
}

void EntropyPool::bytes(std::span<uint8_t> out) {
  firstOutput_ = false;
  const std::size_t start = static_cast<std::size_t>(index_);
  if (fill_ == 0) {
    index_ = 0;
  } else {
    const uint64_t end = uint64_t{static_cast<uint32_t>(index_)} + out.size();
    // With fill_ and index_ both 88, drawing 10 bytes gives 98 % 88 = 10, where the walk over 0 to
    // 9 stops. An end equal to fill_ is kept, and the next walk wraps it.
    index_ = static_cast<int32_t>(end > static_cast<uint64_t>(fill_) ? end % fill_ : end);
  }

  MD5_CTX md5;
  plat::WipeOnExit wipe(&md5, sizeof md5);
  const std::size_t limit = static_cast<std::size_t>(fill_);
  RingWalk reads(start, limit);
  RingWalk writes(start, limit);
  while (!out.empty()) {
    const std::size_t j = std::min(kOutputChunk, out.size());
    MD5_Init(&md5);
    MD5_Update(&md5, md_.data() + 8, 8);
    // The buffer's old contents enter the hash, so the output depends on them as well as on the
    // pool.
    MD5_Update(&md5, out.data(), static_cast<uint32_t>(j));
    for (std::size_t i = 0; i < j; ++i) MD5_Update(&md5, &pool_[reads.next()], 1);
    MD5_Final(&md5, md_.data());
    for (std::size_t i = 0; i < j; ++i) {
      pool_[writes.next()] ^= md_[i];
      out[i] = md_[8 + i];
    }
    out = out.subspan(j);
  }

  // After the loop md_[8..15] still holds the last output chunk. Hashing it with the counter
  // replaces it, so the next call does not start from bytes already handed out.
  uint8_t counter[4];
  plat::store_le32(counter, counter_++);
  MD5_Init(&md5);
  MD5_Update(&md5, counter, sizeof counter);
  MD5_Update(&md5, md_.data(), static_cast<uint32_t>(md_.size()));
  MD5_Final(&md5, md_.data());
}

void EntropyPool::forget() {
  plat::secure_wipe(pool_.data(), pool_.size());
  plat::secure_wipe(md_.data(), md_.size());
  fill_ = 0;
  index_ = 0;
  counter_ = 0;
  firstOutput_ = true;
}

}  // namespace cipher::random
