// The three curves of the elliptic-curve benchmarks, with the ratios set
// for their signatures.
#pragma once

#include "pubkey/ec/ec_curves.h"

namespace tk_bench {

struct CurveCase {
  const char* name;  // also OpenSSL's name of the group
  EC_CURVE_ID id;
  double sign_target;  // ECDSA sign, through the constant-time multiplication
  double verify_target;
};

inline constexpr CurveCase kCurves[] = {
    {"sect163k1", EC_SECT163K1, 1.0, 1.0},
    {"sect163r2", EC_SECT163R2, 1.0, 0.7},
    {"secp160r1", EC_SECP160R1, 1.0, 1.2},
};

}  // namespace tk_bench
