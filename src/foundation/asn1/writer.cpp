/*
 * Appends tag-length-value encodings to one growing buffer. A constructed element gets a one-octet
 * length placeholder when opened; closing it measures what was written since and shifts that
 * content up if the length needs more octets. Nested elements must therefore be closed innermost
 * first, so that outer marks stay valid and outer lengths include the shift.
 */
#include "foundation/asn1/writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plat/secure.h"

namespace asn1 {

namespace {

// The length octets of n: one octet below 128, else 0x80 | count and the
// big-endian value without leading zeros.
std::size_t length_octets(std::size_t n, std::array<uint8_t, 9>& buf) {
  if (n < 0x80) {
    buf[0] = static_cast<uint8_t>(n);
    return 1;
  }
  std::size_t count = 0;
  for (std::size_t v = n; v != 0; v >>= 8) ++count;
  buf[0] = static_cast<uint8_t>(0x80 | count);
  // For n = 300 (0x012C) count is 2 and the octets are 82 01 2C.
  for (std::size_t i = 0; i < count; ++i) buf[count - i] = static_cast<uint8_t>(n >> (8 * i));
  return count + 1;
}

}  // namespace

Writer::Buffer::~Buffer() {
  if (data_ == nullptr) return;
  plat::secure_wipe(data_, size_);
  std::free(data_);
}

void Writer::Buffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto* fresh = static_cast<uint8_t*>(std::malloc(capacity));
  if (fresh == nullptr) throw std::bad_alloc();
  if (data_ != nullptr) {
    std::memcpy(fresh, data_, size_);
    plat::secure_wipe(data_, size_);
    std::free(data_);
  }
  data_ = fresh;
  capacity_ = capacity;
}

uint8_t* Writer::Buffer::extend(std::size_t n) {
  // At least doubling the block keeps many one-byte appends cheap. Pointers returned earlier
  // dangle once the block moves.
  if (n > capacity_ - size_) reserve(std::max({size_ + n, 2 * capacity_, std::size_t{256}}));
  uint8_t* at = data_ + size_;
  size_ += n;
  return at;
}

uint8_t* Writer::Buffer::open_gap(std::size_t at, std::size_t n) {
  // Measured before extend() changes size_; data_ is read only afterwards, because the block may
  // have moved.
  const std::size_t tail = size_ - at;
  extend(n);
  std::memmove(data_ + at + n, data_ + at, tail);
  return data_ + at;
}

void Writer::raw(std::span<const uint8_t> bytes) {
  if (!bytes.empty()) std::memcpy(out_.extend(bytes.size()), bytes.data(), bytes.size());
}

void Writer::identifier(Tag tag) {
  const uint8_t lead = static_cast<uint8_t>((tag >> 24) & 0xE0u);
  const uint32_t number = tag_number(tag);
  if (number < 0x1F) {
    *out_.extend(1) = static_cast<uint8_t>(lead | number);
    return;
  }
  *out_.extend(1) = static_cast<uint8_t>(lead | 0x1F);
  // A number has at most 29 bits, so five groups of seven suffice, and leading zero groups are
  // skipped: 201 is written as 0x81 0x49.
  int shift = 28;
  while (shift > 0 && (number >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7)
    *out_.extend(1) = static_cast<uint8_t>(0x80 | ((number >> shift) & 0x7F));
  *out_.extend(1) = static_cast<uint8_t>(number & 0x7F);
}

std::size_t Writer::open(Tag tag) {
  identifier(tag | kConstructed);
  *out_.extend(1) = 0;  // room for a short length; close() makes more if needed
  return out_.size();
}

void Writer::close(std::size_t mark) {
  std::array<uint8_t, 9> len{};
  const std::size_t n = length_octets(out_.size() - mark, len);
  // The placeholder sits just before the mark. For 200 content octets it becomes 0x81, and a
  // one-octet gap at the mark takes 0xC8.
  out_.bytes()[mark - 1] = len[0];
  if (n > 1) std::memcpy(out_.open_gap(mark, n - 1), len.data() + 1, n - 1);
}

void Writer::primitive(Tag tag, std::span<const uint8_t> content) {
  identifier(tag & ~kConstructed);
  std::array<uint8_t, 9> len{};
  const std::size_t n = length_octets(content.size(), len);
  std::memcpy(out_.extend(n), len.data(), n);
  raw(content);
}

void Writer::fail(std::string_view what) {
  if (failed_) return;
  failed_ = true;
  message_ = path_.text();
  message_ += ": ";
  message_ += what;
}

}  // namespace asn1
