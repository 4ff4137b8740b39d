// Scalar multiplication on the three curves the signatures use: kG (the
// base point) and kP (another point), ours through EC_ScalarMultiply with
// encoded points, OpenSSL's through EC_POINT_mul. The signatures' own rows
// are in ecdsa_bench.cpp; these show the arithmetic under them.
// OpenSSL has a point type of the same name as ours; keep it out of the way.
#define EC_POINT openssl_EC_POINT
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#undef EC_POINT

#include <memory>
#include <string>

#include "anchors.h"
#include "compare.h"
#include "curves.h"
#include "pubkey/ec/ec_multiply.h"

namespace tk_bench {
namespace {

struct OsslFree {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
  void operator()(openssl_EC_POINT* p) const { EC_POINT_free(p); }
};
template <class T>
using Ossl = std::unique_ptr<T, OsslFree>;

// A scalar below the order, a point P = rG, and both as our octets.
struct Fixture {
  Ossl<EC_GROUP> group;
  Owned<BN_CTX> ctx;
  Owned<BIGNUM> k;
  Ossl<openssl_EC_POINT> p;
  Bytes scalar, g_octets, p_octets;

  explicit Fixture(int nid)
      : group(EC_GROUP_new_by_curve_name(nid)), ctx(BN_CTX_new()), k(BN_new()) {
    const BIGNUM* order = EC_GROUP_get0_order(group.get());
    Owned<BIGNUM> r(BN_new());
    BN_rand_range(k.get(), order);
    BN_rand_range(r.get(), order);
    p.reset(EC_POINT_new(group.get()));
    EC_POINT_mul(group.get(), p.get(), r.get(), nullptr, nullptr, ctx.get());
    scalar.resize(static_cast<std::size_t>(BN_num_bytes(order)));
    BN_bn2binpad(k.get(), scalar.data(), static_cast<int>(scalar.size()));
    g_octets = octets(EC_GROUP_get0_generator(group.get()));
    p_octets = octets(p.get());
  }

  Bytes octets(const openssl_EC_POINT* q) const {
    Bytes out(64);
    out.resize(EC_POINT_point2oct(group.get(), q, POINT_CONVERSION_UNCOMPRESSED, out.data(),
                                  out.size(), ctx.get()));
    return out;
  }
};

// kG when `base`, else kP.
void multiply(const CurveCase& c, bool base) {
  const std::string op = std::string(c.name) + (base ? " kG" : " kP");
  auto ours = [c, base](benchmark::State& state) {
    Fixture f(OBJ_sn2nid(c.name));
    Bytes& point = base ? f.g_octets : f.p_octets;
    EC_OCTETS scalar{static_cast<uint32_t>(f.scalar.size()), f.scalar.data()};
    EC_OCTETS in{static_cast<uint32_t>(point.size()), point.data()};
    Bytes out(64);
    EC_OCTETS result{0, out.data()};
    Ossl<openssl_EC_POINT> expected(EC_POINT_new(f.group.get()));
    EC_POINT_mul(f.group.get(), expected.get(), nullptr,
                 base ? EC_GROUP_get0_generator(f.group.get()) : f.p.get(), f.k.get(), f.ctx.get());
    if (EC_ScalarMultiply(c.id, 0, nullptr, &scalar, &in, &result) != 0 ||
        Bytes(out.begin(), out.begin() + result.Length) != f.octets(expected.get())) {
      state.SkipWithError("product differs from OpenSSL's");
      return;
    }
    for (auto _ : state) {
      EC_ScalarMultiply(c.id, 0, nullptr, &scalar, &in, &result);
      keep(out.data());
    }
  };
  auto theirs = [c, base](benchmark::State& state) {
    Fixture f(OBJ_sn2nid(c.name));
    Ossl<openssl_EC_POINT> r(EC_POINT_new(f.group.get()));
    for (auto _ : state) {
      if (base) {
        EC_POINT_mul(f.group.get(), r.get(), f.k.get(), nullptr, nullptr, f.ctx.get());
      } else {
        EC_POINT_mul(f.group.get(), r.get(), nullptr, f.p.get(), f.k.get(), f.ctx.get());
      }
      keep(r.get());
    }
  };
  compare({op, "OpenSSL", 0, 0}, ours, theirs);
}

const bool registered = [] {
  for (const CurveCase& c : kCurves) {
    multiply(c, true);
    multiply(c, false);
  }
  return true;
}();

}  // namespace
}  // namespace tk_bench
