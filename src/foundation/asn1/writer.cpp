#include "foundation/asn1/writer.h"

#include <array>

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
  for (std::size_t i = 0; i < count; ++i) buf[count - i] = static_cast<uint8_t>(n >> (8 * i));
  return count + 1;
}

}  // namespace

void Writer::identifier(Tag tag) {
  const uint8_t lead = static_cast<uint8_t>((tag >> 24) & 0xE0u);
  const uint32_t number = tag_number(tag);
  if (number < 0x1F) {
    out_.push_back(static_cast<uint8_t>(lead | number));
    return;
  }
  out_.push_back(static_cast<uint8_t>(lead | 0x1F));
  int shift = 28;
  while (shift > 0 && (number >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7)
    out_.push_back(static_cast<uint8_t>(0x80 | ((number >> shift) & 0x7F)));
  out_.push_back(static_cast<uint8_t>(number & 0x7F));
}

std::size_t Writer::open(Tag tag) {
  identifier(tag | kConstructed);
  out_.push_back(0);  // room for a short length; close() makes more if needed
  return out_.size();
}

void Writer::close(std::size_t mark) {
  std::array<uint8_t, 9> len{};
  const std::size_t n = length_octets(out_.size() - mark, len);
  out_[mark - 1] = len[0];
  if (n > 1)
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(mark), len.begin() + 1,
                len.begin() + static_cast<std::ptrdiff_t>(n));
}

void Writer::primitive(Tag tag, std::span<const uint8_t> content) {
  identifier(tag & ~kConstructed);
  std::array<uint8_t, 9> len{};
  const std::size_t n = length_octets(content.size(), len);
  out_.insert(out_.end(), len.begin(), len.begin() + static_cast<std::ptrdiff_t>(n));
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
