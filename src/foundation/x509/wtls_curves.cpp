// The two built-in curves over GF(2^163) recognised in explicit WTLS EC
// parameters. Each step that differs has its own negative number, in the
// order the steps are taken; the seed is examined for c2pnb163v1 only.
#include <cstring>
#include <span>

#include "foundation/x509/wtls.h"
#include "pubkey/ec/ec_curves.h"

namespace {

// -1 field type, -2 m, -3 basis, -4 k1, -5 k2, -6 k3.
int field_step(const WTLS_EC_PARAMETERS& p, const EC_PARAMS& curve) {
  const EC_CHARACTERISTIC_TWO& f = curve.field.ec_characteristic_two;
  if (p.fieldType != WTLS_FIELD_CHARACTERISTIC_TWO) return -1;
  if (p.m != f.m) return -2;
  if (p.basis != WTLS_BASIS_PENTANOMIAL) return -3;
  if (p.k1 != f.basis.ec_pentanomial.k1) return -4;
  if (p.k2 != f.basis.ec_pentanomial.k2) return -5;
  if (p.k3 != f.basis.ec_pentanomial.k3) return -6;
  return 0;
}

// step when the lengths differ, step - 1 when the bytes do; 0 when equal.
int octets_step(const WTLS_OPAQUE8& have, const EC_OCTETS& want, int step) {
  if (have.length != want.Length) return step;
  if (have.length != 0 && std::memcmp(have.data, want.Data, have.length) != 0) return step - 1;
  return 0;
}

// The steps of one curve, first difference first; 1 when none differs.
int compare(const WTLS_EC_PARAMETERS* p, EC_CURVE_ID id, bool with_seed) {
  if (p == nullptr) return -1;
  EC_PARAMS curve;
  EC_GetCurveParams(id, &curve);
  int step = field_step(*p, curve);
  if (step != 0) return step;
  const WTLS_OPAQUE8* parts[] = {&p->curve.a,         &p->curve.b, &p->curve.seed,
                                 &p->basePoint.point, &p->order,   &p->cofactor};
  const EC_OCTETS* wants[] = {&curve.a,    &curve.b,     &curve.seed,
                              &curve.base, &curve.order, &curve.cofactor};
  int next = -7;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i == 2 && !with_seed) continue;
    step = octets_step(*parts[i], *wants[i], next);
    if (step != 0) return step;
    next -= 2;
  }
  return 1;
}

}  // namespace

int T_IsSect163k1Curve(T_CONTEXT*, const WTLS_EC_PARAMETERS* params) {
  return compare(params, EC_SECT163K1, false);
}

int T_IsC2pnb163v1Curve(T_CONTEXT*, const WTLS_EC_PARAMETERS* params) {
  return compare(params, EC_C2PNB163V1, true);
}

int T_GetWTLSCertCurveId(T_CONTEXT* ctx, const T_WTLS_CERT* cert) {
  if (ctx == nullptr || cert == nullptr) return -1;
  const WTLS_TO_BE_SIGNED& tbs = cert->toBeSigned;
  if (tbs.publicKeyType == WTLS_KEY_RSA) return 0;
  if (tbs.publicKeyType != WTLS_KEY_ECDSA) return -1;
  const WTLS_EC_PARAMETERS& ec = tbs.parameters.set.ec;
  if (T_IsSect163k1Curve(ctx, &ec) == 1) return EC_SECT163K1;
  if (T_IsC2pnb163v1Curve(ctx, &ec) == 1) return EC_C2PNB163V1;
  return -1;
}
