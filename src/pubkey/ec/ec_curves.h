// The six elliptic curves of the library, their domain-parameter record,
// and the affine point and coefficient forms the arithmetic takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "env/cssm_data.h"

// Curve ids. Any other id is unknown to every elliptic-curve operation.
using EC_CURVE_ID = int;
inline constexpr EC_CURVE_ID EC_SECT163K1 = 3;   // NIST K-163, a Koblitz curve
inline constexpr EC_CURVE_ID EC_C2PNB163V1 = 5;  // X9.62
inline constexpr EC_CURVE_ID EC_SECP160R1 = 7;   // the prime-field curve
inline constexpr EC_CURVE_ID EC_SECT163R2 = 11;  // NIST B-163
inline constexpr EC_CURVE_ID EC_C2PNB163V2 = 21;
inline constexpr EC_CURVE_ID EC_C2PNB163V3 = 22;

// An octet string: keys, points, signatures and record members. The same
// shape as the toolkit's byte buffer, so the two pass for each other.
using EC_OCTETS = CSSM_DATA;

// An affine point: x and y as six little-endian 32-bit words each (words 0
// to 4 on the prime curve, word 5 zero). (0, 0) is the point at infinity.
struct EC_POINT {
  uint32_t x[6];
  uint32_t y[6];
};

// The coefficients a and b and, on the prime curve, the prime p, as the
// arithmetic takes them: six little-endian words each.
struct EC_COEFFS {
  uint32_t a[6];
  uint32_t b[6];
  uint32_t p[6];
};

inline constexpr std::size_t EC_PARAMS_AREA = 150;

struct EC_PENTANOMIAL {
  uint16_t k1;  // exponents below 163, largest first
  uint16_t k2;
  uint16_t k3;
};

struct EC_CHARACTERISTIC_TWO {
  uint16_t m;
  uint8_t basis_type;  // 2: pentanomial basis
  struct {
    EC_PENTANOMIAL ec_pentanomial;
  } basis;
};

// The domain parameters of one curve, filled in place by EC_GetCurveParams.
// Every octet-string member points at its own area inside the record, so the
// record owns its bytes and needs no freeing; for the same reason it cannot
// be copied or moved (a copy would point into the original).
struct EC_PARAMS {
  uint8_t field_id = 0;  // 1 binary field, 0 prime field
  union {
    EC_CHARACTERISTIC_TWO ec_characteristic_two;  // binary curves
    EC_OCTETS p;                                  // the prime curve: p, 20 bytes
  } field{};
  EC_OCTETS a{};
  EC_OCTETS b{};
  EC_OCTETS seed{};  // read by no operation
  EC_OCTETS base{};  // 04 || X || Y
  EC_OCTETS order{};
  EC_OCTETS cofactor{};
  uint8_t cofactorArea[EC_PARAMS_AREA]{};
  uint8_t orderArea[EC_PARAMS_AREA]{};
  uint8_t pArea[EC_PARAMS_AREA]{};
  uint8_t aArea[EC_PARAMS_AREA]{};
  uint8_t bArea[EC_PARAMS_AREA]{};
  uint8_t seedArea[EC_PARAMS_AREA]{};
  uint8_t baseArea[EC_PARAMS_AREA]{};

  EC_PARAMS() = default;
  EC_PARAMS(const EC_PARAMS&) = delete;
  EC_PARAMS& operator=(const EC_PARAMS&) = delete;
};

// Points the record's members at their areas and fills them for the curve.
// 0, or -1 for an unknown id (the record then holds only the pointers).
int EC_GetCurveParams(EC_CURVE_ID curve, EC_PARAMS* out);

// The loaders of the six curves: each points the record's members at their
// areas, fills them with the curve's published constants and returns 0.
int EC_LoadSect163k1(EC_PARAMS* out);
int EC_LoadC2pnb163v1(EC_PARAMS* out);
int EC_LoadSecp160r1(EC_PARAMS* out);
int EC_LoadSect163r2(EC_PARAMS* out);
int EC_LoadC2pnb163v2(EC_PARAMS* out);
int EC_LoadC2pnb163v3(EC_PARAMS* out);
