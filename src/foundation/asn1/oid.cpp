/*
 * Converts object identifiers between dotted text and DER content octets, and stores those octets
 * in Oid. Going to text, the octets are checked first, then each subidentifier is gathered seven
 * bits at a time into a BigArc and printed; going back, the text is parsed into BigArcs, which
 * put_arc writes in base 128. In both directions the first subidentifier holds two arcs, as 40 *
 * first + second. Malformed octets give an empty string and malformed text gives nullopt.
 */
#include "foundation/asn1/oid.h"

#include <algorithm>

namespace asn1 {

namespace {

// A non-negative number of any size as base-10^9 limbs, least significant
// first: enough arithmetic to convert arcs of any size.
class BigArc {
 public:
  static constexpr uint32_t kBase = 1000000000;

  // Zero has no limbs, and multiplying it and adding 0 leaves it so, which zero() and below() rely
  // on.
  void mul_add(uint32_t m, uint32_t a) {
    uint64_t carry = a;
    for (uint32_t& limb : limbs_) {
      const uint64_t v = uint64_t{limb} * m + carry;
      limb = static_cast<uint32_t>(v % kBase);
      carry = v / kBase;
    }
    // The carry can exceed one limb, since m may be larger than kBase.
    while (carry != 0) {
      limbs_.push_back(static_cast<uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }
  // Divides by d and returns the remainder.
  uint32_t div(uint32_t d) {
    uint64_t rem = 0;
    for (auto it = limbs_.rbegin(); it != limbs_.rend(); ++it) {
      // rem stays below d, so the quotient fits in one limb.
      const uint64_t v = rem * kBase + *it;
      *it = static_cast<uint32_t>(v / d);
      rem = v % d;
    }
    trim();
    return static_cast<uint32_t>(rem);
  }
  void sub(uint32_t s) {  // caller ensures the value is at least s
    uint64_t borrow = s;
    for (uint32_t& limb : limbs_) {
      if (borrow == 0) break;
      if (limb >= borrow) {
        limb -= static_cast<uint32_t>(borrow);
        borrow = 0;
      } else {
        // Borrows from the next limb: 1000000000 - 80 turns limbs {0, 1} into {999999920, 0}, and
        // trim() drops the zero.
        limb = static_cast<uint32_t>(limb + kBase - borrow);
        borrow = 1;
      }
    }
    trim();
  }
  bool zero() const { return limbs_.empty(); }
  bool below(uint32_t v) const { return limbs_.empty() || (limbs_.size() == 1 && limbs_[0] < v); }
  uint32_t low() const { return limbs_.empty() ? 0 : limbs_[0]; }
  std::string text() const {
    if (limbs_.empty()) return "0";
    std::string s = std::to_string(limbs_.back());
    for (auto it = limbs_.rbegin() + 1; it != limbs_.rend(); ++it) {
      const std::string part = std::to_string(*it);
      // Inner limbs need their leading zeros: {5, 1} is 1000000005, not 15.
      s.append(9 - part.size(), '0');
      s += part;
    }
    return s;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

// Appends the base-128 octets of a decimal arc of any size.
void put_arc(BigArc v, std::vector<uint8_t>& out) {
  std::vector<uint8_t> groups;  // least significant first
  // The loop runs at least once, so arc 0 still gives one octet. 300 gives groups 0x2C, 0x02,
  // written as 0x82 0x2C.
  do groups.push_back(static_cast<uint8_t>(v.div(128)));
  while (!v.zero());
  for (std::size_t i = groups.size(); i-- > 0;)
    out.push_back(static_cast<uint8_t>(groups[i] | (i != 0 ? 0x80 : 0)));
}

}  // namespace

bool oid_content_valid(std::span<const uint8_t> content) {
  if (content.empty() || (content.back() & 0x80) != 0) return false;
  bool at_start = true;
  for (uint8_t b : content) {
    // Only a leading 0x80 is padding; 0x81 0x80 0x00 is a valid 16384.
    if (at_start && b == 0x80) return false;
    at_start = (b & 0x80) == 0;
  }
  return true;
}

std::string oid_text(std::span<const uint8_t> content) {
  if (!oid_content_valid(content)) return {};
  std::string text;
  BigArc arc;
  bool first = true;
  for (uint8_t b : content) {
    arc.mul_add(128, b & 0x7Fu);
    if ((b & 0x80) != 0) continue;
    if (first) {
      // From 80 up the first arc is 2, whose second arc has no limit: 0x88 0x37 is 1079, giving
      // 2.999.
      const uint32_t top = arc.below(40) ? 0 : arc.below(80) ? 1 : 2;
      arc.sub(top * 40);
      text = std::to_string(top);
      first = false;
    }
    text += '.';
    text += arc.text();
    arc = BigArc{};
  }
  return text;
}

std::optional<std::vector<uint8_t>> oid_content(std::string_view dotted) {
  std::vector<BigArc> arcs;
  std::size_t i = 0;
  // With <=, a trailing dot yields one more, empty arc, which is rejected.
  while (i <= dotted.size()) {
    BigArc v;
    std::size_t digits = 0;
    for (; i < dotted.size() && dotted[i] != '.'; ++i, ++digits) {
      if (dotted[i] < '0' || dotted[i] > '9') return std::nullopt;
      v.mul_add(10, static_cast<uint32_t>(dotted[i] - '0'));
    }
    if (digits == 0) return std::nullopt;
    arcs.push_back(std::move(v));
    ++i;
  }
  if (arcs.size() < 2 || !arcs[0].below(3) || (arcs[0].low() < 2 && !arcs[1].below(40)))
    return std::nullopt;
  std::vector<uint8_t> out;
  BigArc first = arcs[1];
  first.mul_add(1, arcs[0].low() * 40);
  put_arc(first, out);
  for (std::size_t k = 2; k < arcs.size(); ++k) put_arc(arcs[k], out);
  return out;
}

std::optional<Oid> Oid::from_text(std::string_view dotted) {
  auto content = oid_content(dotted);
  if (!content) return std::nullopt;
  return Oid(*content);
}

std::string Oid::text() const { return oid_text(content()); }

// Does not free an earlier block, so the assignment operators call drop() first.
void Oid::set(std::span<const uint8_t> content) {
  if (content.size() <= kInline) {
    b_[0] = static_cast<uint8_t>(content.size());
    std::copy(content.begin(), content.end(), b_ + 1);
    return;
  }
  if (content.size() > UINT32_MAX) throw std::length_error("OBJECT IDENTIFIER too long");
  auto* p = new uint8_t[content.size()];
  std::copy(content.begin(), content.end(), p);
  const auto n = static_cast<uint32_t>(content.size());
  // Marked only after the allocation succeeds, so a throw leaves no dangling pointer.
  b_[0] = kOutside;
  std::memcpy(b_ + 4, &p, sizeof p);
  std::memcpy(b_ + 12, &n, sizeof n);
}

}  // namespace asn1
