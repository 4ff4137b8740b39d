// OBJECT IDENTIFIER values, held as their content octets (no identifier
// and length octets), the form in which they are compared and copied.
// Dotted text converts both ways for arcs of any size (2.25.<UUID> arcs
// have 128 bits); constants are made at compile time with oid_literal().
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace asn1 {

// True for well-formed content: not empty, no subidentifier with a leading
// 0x80 octet, the last octet ends a subidentifier.
bool oid_content_valid(std::span<const uint8_t> content);

// Appends the base-128 form of v (the continuation bit on all but the last
// octet); n is advanced.
constexpr void put_base128(uint64_t v, uint8_t* out, std::size_t& n) {
  int shift = 63;
  while (shift > 0 && (v >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7) out[n++] = static_cast<uint8_t>(0x80 | ((v >> shift) & 0x7F));
  out[n++] = static_cast<uint8_t>(v & 0x7F);
}

struct OidLiteral {
  std::array<uint8_t, 48> bytes{};
  std::size_t size = 0;
  constexpr std::span<const uint8_t> content() const { return {bytes.data(), size}; }
};

// A constant OID from dotted text, checked by the compiler: arcs up to
// 2^64 - 1, the first 0 to 2, the second below 40 unless the first is 2.
consteval OidLiteral oid_literal(std::string_view dotted) {
  OidLiteral lit;
  uint64_t arcs[24]{};
  std::size_t count = 0;
  std::size_t i = 0;
  while (i <= dotted.size()) {
    uint64_t v = 0;
    std::size_t digits = 0;
    for (; i < dotted.size() && dotted[i] != '.'; ++i, ++digits) {
      if (dotted[i] < '0' || dotted[i] > '9') throw std::invalid_argument("not a dotted OID");
      v = v * 10 + static_cast<uint64_t>(dotted[i] - '0');
    }
    if (digits == 0 || count == 24) throw std::invalid_argument("not a dotted OID");
    arcs[count++] = v;
    ++i;
  }
  if (count < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39))
    throw std::invalid_argument("bad first arcs");
  put_base128(arcs[0] * 40 + arcs[1], lit.bytes.data(), lit.size);
  for (std::size_t k = 2; k < count; ++k) put_base128(arcs[k], lit.bytes.data(), lit.size);
  return lit;
}

// Held in place up to kInline content octets (every identifier the
// toolkit names, and nearly all that certificates carry), else in a block
// of its own: sixteen bytes either way.
class Oid {
 public:
  static constexpr std::size_t kInline = 15;

  Oid() = default;
  explicit Oid(std::span<const uint8_t> content) { set(content); }
  Oid(const OidLiteral& lit) : Oid(lit.content()) {}  // NOLINT: constants convert freely
  Oid(const Oid& other) { set(other.content()); }
  Oid(Oid&& other) noexcept {
    std::copy(std::begin(other.b_), std::end(other.b_), std::begin(b_));
    other.b_[0] = 0;
  }
  Oid& operator=(const Oid& other) {
    if (this != &other) {
      drop();
      set(other.content());
    }
    return *this;
  }
  Oid& operator=(Oid&& other) noexcept {
    if (this != &other) {
      drop();
      std::copy(std::begin(other.b_), std::end(other.b_), std::begin(b_));
      other.b_[0] = 0;
    }
    return *this;
  }
  ~Oid() { drop(); }

  // Null for text that is not a dotted OID.
  static std::optional<Oid> from_text(std::string_view dotted);
  // The dotted text; empty when the content is malformed.
  std::string text() const;

  std::span<const uint8_t> content() const {
    if (b_[0] != kOutside) return {b_ + 1, b_[0]};
    return {outside(), outside_size()};
  }
  bool empty() const { return b_[0] == 0; }

  bool operator==(const Oid& other) const { return same(content(), other.content()); }
  bool operator==(const OidLiteral& lit) const { return same(content(), lit.content()); }

 private:
  static constexpr uint8_t kOutside = 0xFF;
  static bool same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  uint8_t* outside() const {
    uint8_t* p = nullptr;
    std::memcpy(&p, b_ + 4, sizeof p);
    return p;
  }
  uint32_t outside_size() const {
    uint32_t n = 0;
    std::memcpy(&n, b_ + 12, sizeof n);
    return n;
  }
  void set(std::span<const uint8_t> content);
  void drop() {
    if (b_[0] == kOutside) delete[] outside();
    b_[0] = 0;
  }

  // b_[0]: the length of the content in b_[1..], or kOutside with a
  // pointer at b_[4] and the length at b_[12].
  uint8_t b_[16] = {};
};

// Content octets to dotted text and back, for the C interface.
std::string oid_text(std::span<const uint8_t> content);
std::optional<std::vector<uint8_t>> oid_content(std::string_view dotted);

}  // namespace asn1
