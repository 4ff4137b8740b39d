// Octets, words and point encodings.
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_curves_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

// Six 32-bit words give 192 bits, enough for a 163-bit field element, which takes 21 bytes.
constexpr std::size_t kWords = 6;

// Returns -1 for anything but a digit, so the same function serves as the validity test and as the
// converter in EC_HexToOctets.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace ec::detail {

bool in_field(const CurveSpec& curve, std::span<const uint8_t> x) {
  // x must have the curve's full width: with 21 bytes, 20 x 8 + 3 = 163 bits leaves three usable
  // bits in the first byte, hence the bound 0x08.
  if (curve.binary()) return x[0] < 0x08;  // below z^163
  // For big-endian strings of equal length, byte order is numeric order. The comparison is strict,
  // so x = p is refused.
  return std::lexicographical_compare(x.begin(), x.end(), curve.p.begin(), curve.p.end());
}

}  // namespace ec::detail

int EC_OctetsToWords(int mode, const EC_OCTETS* in, uint32_t* out) {
  const std::span<const uint8_t> bytes = ec::detail::bytes_of(in);
  if (bytes.empty()) return -1;
  // Rounds up to whole words: 20 bytes need 5 words, 21 need 6.
  const std::size_t count = (bytes.size() + 3) / 4;
  if (count > kWords) return -2;
  const std::size_t written = mode == 1 ? kWords : count;
  ec::detail::be_to_words(bytes, std::span<uint32_t>(out, written));
  return static_cast<int>(written);
}

int EC_WordsToOctets(int count, const uint32_t* in, EC_OCTETS* out) {
  if (count < 1 || count > static_cast<int>(kWords)) return -1;
  std::size_t length = 4 * static_cast<std::size_t>(count);
  if (count == static_cast<int>(kWords)) {
    const uint32_t top = in[kWords - 1];
    // Stops at the first nonzero byte. A top word of 0x00000005 drops three bytes and leaves 21; a
    // top word of zero also leaves 21, since its lowest byte is always kept.
    for (int dropped = 0; dropped < 3 && (top >> (24 - 8 * dropped)) == 0; ++dropped) --length;
  }
  ec::detail::words_to_be(std::span<const uint32_t>(in, static_cast<std::size_t>(count)),
                          std::span<uint8_t>(out->Data, length));
  out->Length = static_cast<uint32_t>(length);
  return 1;
}

int EC_EncodePoint(EC_CURVE_ID curve, int form, const EC_POINT* in, EC_OCTETS* out) {
  // The form is judged before the curve, so a bad form on an unknown curve reports the form's
  // code.
  if (form == 2) return -1;
  if (form == 3) return -2;
  if (form != 1) return -3;
  const ec::detail::CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr) return -4;
  const std::size_t n = c->coordinate_bytes();
  out->Data[0] = 0x04;
  ec::detail::words_to_be(in->x, std::span<uint8_t>(out->Data + 1, n));
  ec::detail::words_to_be(in->y, std::span<uint8_t>(out->Data + 1 + n, n));
  out->Length = static_cast<uint32_t>(1 + 2 * n);
  return 1;
}

int EC_DecodePoint(EC_CURVE_ID curve, const EC_OCTETS* in, EC_POINT* out) {
  const std::span<const uint8_t> bytes = ec::detail::bytes_of(in);
  if (bytes.empty()) return -3;
  // The first byte decides before curve and length are looked at; 03 falls to the default.
  switch (bytes[0]) {
    case 0x04:
      break;
    case 0x02:
      return -1;
    case 0x06:
      return -2;
    default:
      return -3;
  }
  const ec::detail::CurveSpec* c = ec::detail::find_curve(curve);
  if (c == nullptr) return -5;
  const std::size_t n = c->coordinate_bytes();
  // The exact length must hold before the string is cut into x and y.
  if (bytes.size() != 1 + 2 * n) return -4;
  const std::span<const uint8_t> x = bytes.subspan(1, n);
  const std::span<const uint8_t> y = bytes.subspan(1 + n, n);
  // Both coordinates are checked before either is written, which leaves out untouched on failure.
  if (!ec::detail::in_field(*c, x) || !ec::detail::in_field(*c, y)) return -4;
  ec::detail::be_to_words(x, out->x);
  ec::detail::be_to_words(y, out->y);
  return 1;
}

int EC_HexToOctets(const char* text, uint8_t** out, int32_t* count) {
  const std::size_t digits = std::strlen(text);
  const std::size_t n = (digits + 1) / 2;
  if (n > INT32_MAX - 1) return -1;
  // Checking the whole text first means the loop below cannot meet a -1.
  if (!std::all_of(text, text + digits, [](char ch) { return hex_value(ch) >= 0; })) return -1;
  auto* bytes = static_cast<uint8_t*>(std::calloc(n + 1, 1));
  if (bytes == nullptr) return -1;
  for (std::size_t i = 0; i < n; ++i) {
    const int hi = hex_value(text[2 * i]);
    // "ABC" has three digits and gives n = 2: the bytes AB and 0C.
    bytes[i] = static_cast<uint8_t>(2 * i + 1 < digits ? hi << 4 | hex_value(text[2 * i + 1]) : hi);
  }
  *out = bytes;
  *count = static_cast<int32_t>(n);
  return 0;
}
