/*
 * Manages the shared blocks behind Octets and gives a value a private block before it is written.
 * own and grow write in place only when the value is the sole holder, starts at offset 0 and has
 * the room; otherwise they copy into a new block, and the secret mark goes along.
 */
#include "foundation/asn1/octets.h"

#include <cstring>
#include <limits>
#include <new>

#include "plat/secure.h"

namespace asn1 {

namespace detail {

// The caller owns the first reference. Header and bytes are one allocation.
OctetBlock* OctetBlock::make(std::size_t capacity) {
  if (capacity > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  void* memory = ::operator new(sizeof(OctetBlock) + capacity);
  auto* block = static_cast<OctetBlock*>(memory);
  block->refs.store(1, std::memory_order_relaxed);
  block->secret.store(0, std::memory_order_relaxed);
  block->capacity = static_cast<uint32_t>(capacity);
  return block;
}

void OctetBlock::release() {
  if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Wipes the whole capacity, since other views may have used bytes outside the last one.
  if (secret.load(std::memory_order_relaxed) != 0) plat::secure_wipe(bytes(), capacity);
  ::operator delete(this);
}

}  // namespace detail

Octets::Octets(std::span<const uint8_t> bytes) {
  // An empty input makes no block.
  if (!bytes.empty()) std::memcpy(own(bytes.size(), false), bytes.data(), bytes.size());
}

uint8_t* Octets::own(size_type n, bool keep) {
  if (n > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  const bool mine = block_ != nullptr && offset_ == 0 &&
                    block_->refs.load(std::memory_order_acquire) == 1 && block_->capacity >= n;
  if (!mine) {
    detail::OctetBlock* fresh = detail::OctetBlock::make(n);
    // Must precede the release below, which may free the bytes being copied.
    if (keep && size_ != 0) std::memcpy(fresh->bytes(), data(), std::min<size_type>(n, size_));
    if (block_ != nullptr) {
      // Secret bytes stay secret in their new place.
      if (block_->secret.load(std::memory_order_relaxed) != 0) fresh->secret.store(1);
      block_->release();
    }
    block_ = fresh;
    offset_ = 0;
  }
  size_ = static_cast<uint32_t>(n);
  return block_->bytes();
}

uint8_t* Octets::grow(size_type n) {
  const bool roomy = block_ != nullptr && offset_ == 0 &&
                     block_->refs.load(std::memory_order_acquire) == 1 && block_->capacity >= n;
  if (!roomy && n > size_) {
    // Doubling, so that appending byte by byte stays linear.
    Octets bigger;
    // Appending to 20 bytes makes room for 56.
    bigger.own(std::max<size_type>(n, 2 * size_ + 16), false);
    if (size_ != 0) std::memcpy(bigger.block_->bytes(), data(), size_);
    if (block_ != nullptr && block_->secret.load(std::memory_order_relaxed) != 0)
      bigger.mark_secret();
    // The old block is released with bigger at the end of this scope.
    swap(bigger);
  } else if (!roomy) {
    own(n, true);
  }
  // After the swap size_ is the whole new room, so it is set back to n here.
  size_ = static_cast<uint32_t>(n);
  return block_->bytes();
}

}  // namespace asn1
