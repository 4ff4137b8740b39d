// Shared helpers of the elliptic-curve tests: curves by name, octet strings
// in and out of the C interface, scalars as words.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "support/vector_file.h"

namespace ec_test {

using tk_test::Bytes;
using Words = std::array<uint32_t, 6>;

struct NamedCurve {
  const char* name;
  EC_CURVE_ID id;
};
inline constexpr NamedCurve kCurves[] = {
    {"sect163k1", EC_SECT163K1}, {"c2pnb163v1", EC_C2PNB163V1}, {"secp160r1", EC_SECP160R1},
    {"sect163r2", EC_SECT163R2}, {"c2pnb163v2", EC_C2PNB163V2}, {"c2pnb163v3", EC_C2PNB163V3}};

EC_CURVE_ID curve_id(const std::string& name);
const char* curve_name(EC_CURVE_ID id);

// The parts one after the other.
Bytes cat(std::initializer_list<Bytes> parts);

// An EC_OCTETS view of the bytes (which must outlive it).
EC_OCTETS octets(Bytes& bytes);

// k P through EC_ScalarMultiply; the result code in *rc when asked for.
Bytes multiply(EC_CURVE_ID curve, Bytes k, Bytes point, int* rc = nullptr);
Bytes encode(EC_CURVE_ID curve, const EC_POINT& p);
EC_POINT decode(EC_CURVE_ID curve, Bytes encoded);

// Big-endian bytes as n little-endian words (n x 4 bytes at most), and the
// low `length` bytes of words back.
std::vector<uint32_t> words_of(const Bytes& big_endian, std::size_t n);
Bytes bytes_of_words(const uint32_t* w, std::size_t length);
// Up to 24 bytes as six words.
Words words(const Bytes& big_endian);

// The curve's base point, encoded, and its order.
Bytes base_point(EC_CURVE_ID curve);
Bytes order(EC_CURVE_ID curve);
EC_COEFFS coefficients(EC_CURVE_ID curve);

}  // namespace ec_test
