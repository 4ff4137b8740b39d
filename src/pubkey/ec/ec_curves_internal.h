// The curve table behind the record: the published constants of each curve
// and the conversions between their big-endian bytes and the words of the
// arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pubkey/ec/ec_curves.h"

namespace ec::detail {

// The published constants of a curve, big-endian, and how the arithmetic
// treats it.
struct CurveSpec {
  EC_CURVE_ID id;
  int selector;  // reduction polynomial of a binary curve (GF2M_POLY_ID); 0 on the prime curve
  EC_PENTANOMIAL pentanomial;
  std::span<const uint8_t> p;  // prime curve only
  std::span<const uint8_t> a;
  std::span<const uint8_t> b;
  std::span<const uint8_t> seed;
  std::span<const uint8_t> base;
  std::span<const uint8_t> order;
  uint8_t cofactor;

  bool binary() const { return selector != 0; }
  // Bytes of one coordinate: 21 on the binary curves, 20 on the prime curve.
  std::size_t coordinate_bytes() const { return a.size(); }
};

// The curve of an id, or null.
const CurveSpec* find_curve(EC_CURVE_ID id);
// The curves' places in the table: 0 to kCurveCount - 1.
inline constexpr std::size_t kCurveCount = 6;
std::size_t curve_index(const CurveSpec& curve);

// The curve's coefficients and its base point, as words.
EC_COEFFS coefficients(const CurveSpec& curve);
EC_POINT base_point(const CurveSpec& curve);

// The bytes of an octet string (none when it or its Data is null).
inline std::span<const uint8_t> bytes_of(const EC_OCTETS* in) {
  if (in == nullptr || in->Data == nullptr) return {};
  return {in->Data, in->Length};
}

// Whether a big-endian coordinate of the curve's width is an element of
// its field (below z^163, or below p).
bool in_field(const CurveSpec& curve, std::span<const uint8_t> x);

// Big-endian bytes to little-endian words: the last four bytes are word 0.
// bytes.size() <= 4 * words.size(); the words above the value are zero.
void be_to_words(std::span<const uint8_t> bytes, std::span<uint32_t> words);
// The low bytes.size() bytes of the words, big-endian.
void words_to_be(std::span<const uint32_t> words, std::span<uint8_t> bytes);

}  // namespace ec::detail
