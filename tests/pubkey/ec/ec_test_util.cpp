/*
 * Converts between the forms the elliptic-curve tests use: big-endian byte strings, EC_OCTETS
 * views, 32-bit words and EC_POINT records. A view from octets() borrows its Bytes buffer, so
 * multiply, encode and decode keep that buffer as a local or by-value parameter until the library
 * call is done. encode, decode and coefficients check return codes with EXPECT, so a failure marks
 * the running test but still hands back a value.
 */
#include "ec_test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_multiply.h"

namespace ec_test {

EC_CURVE_ID curve_id(const std::string& name) {
  for (const NamedCurve& c : kCurves) {
    if (name == c.name) return c.id;
  }
  throw std::invalid_argument("unknown curve " + name);
}

const char* curve_name(EC_CURVE_ID id) {
  for (const NamedCurve& c : kCurves) {
    if (c.id == id) return c.name;
  }
  return "?";
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

EC_OCTETS octets(Bytes& bytes) { return {static_cast<uint32_t>(bytes.size()), bytes.data()}; }

Bytes multiply(EC_CURVE_ID curve, Bytes k, Bytes point, int* rc) {
  EC_PARAMS params;
  EC_GetCurveParams(curve, &params);
  const EC_OCTETS ko = octets(k);
  const EC_OCTETS po = octets(point);
  // 43 bytes hold an 04 and two 21-byte coordinates of a 163-bit field. ro.Length carries this
  // capacity into the call and the written length out of it.
  Bytes out(43, 0xEE);
  EC_OCTETS ro = octets(out);
  const int result = EC_ScalarMultiply(curve, 0, &params, &ko, &po, &ro);
  if (rc != nullptr) *rc = result;
  // 0 is the success code here; any other gives an empty result.
  out.resize(result == 0 ? ro.Length : 0);
  return out;
}

Bytes encode(EC_CURVE_ID curve, const EC_POINT& p) {
  Bytes out(43);
  EC_OCTETS o = octets(out);
  EXPECT_EQ(EC_EncodePoint(curve, 1, &p, &o), 1);
  out.resize(o.Length);
  return out;
}

EC_POINT decode(EC_CURVE_ID curve, Bytes encoded) {
  EC_POINT p{};
  const EC_OCTETS o = octets(encoded);
  EXPECT_EQ(EC_DecodePoint(curve, &o, &p), 1);
  return p;
}

std::vector<uint32_t> words_of(const Bytes& big_endian, std::size_t n) {
  std::vector<uint32_t> w(n);
  for (std::size_t i = 0; i < big_endian.size(); ++i) {
    // Position of byte i counted from the low end: the first of 5 bytes gets bit 32 and lands in
    // word 1. at() throws if that word lies beyond n.
    const std::size_t bit = 8 * (big_endian.size() - 1 - i);
    w.at(bit / 32) |= uint32_t{big_endian[i]} << (bit % 32);
  }
  return w;
}

Words words(const Bytes& big_endian) {
  const std::vector<uint32_t> v = words_of(big_endian, 6);
  Words w;
  std::copy(v.begin(), v.end(), w.begin());
  return w;
}

Bytes bytes_of_words(const uint32_t* w, std::size_t length) {
  Bytes b(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t bit = 8 * (length - 1 - i);
    b[i] = static_cast<uint8_t>(w[bit / 32] >> (bit % 32));
  }
  return b;
}

Bytes base_point(EC_CURVE_ID curve) {
  EC_PARAMS params;
  EC_GetCurveParams(curve, &params);
  return Bytes(params.base.Data, params.base.Data + params.base.Length);
}

Bytes order(EC_CURVE_ID curve) {
  EC_PARAMS params;
  EC_GetCurveParams(curve, &params);
  return Bytes(params.order.Data, params.order.Data + params.order.Length);
}

EC_COEFFS coefficients(EC_CURVE_ID curve) {
  EC_PARAMS params;
  EC_GetCurveParams(curve, &params);
  EC_COEFFS k{};
  EXPECT_EQ(EC_OctetsToWords(1, &params.a, k.a), 6);
  EXPECT_EQ(EC_OctetsToWords(1, &params.b, k.b), 6);
  // For other field types k.p stays zero.
  if (params.field_id == 0) {
    EXPECT_EQ(EC_OctetsToWords(1, &params.field.p, k.p), 6);
  }
  return k;
}

}  // namespace ec_test
