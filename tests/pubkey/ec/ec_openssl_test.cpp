// The binary fields, the curve constants, point multiplication and
// decompression against OpenSSL's libcrypto (native builds only).
// OpenSSL has a point type of the same name as ours; keep it out of the way.
#define EC_POINT openssl_EC_POINT
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#undef EC_POINT

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ec_test_util.h"
#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ecp.h"
#include "pubkey/ec/gf2m163.h"
#include "pubkey/ec/gf2m_generic.h"
#include "support/seeded_random.h"

namespace {

using ec_test::Bytes;
using tk_test::to_hex;

// One deleter serves all four owning pointers, with the overload chosen by the pointer type.
// Pointers from OpenSSL's get0 functions belong to the group and must not be put in these owners.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
  void operator()(openssl_EC_POINT* p) const { EC_POINT_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, BnFree>;
using Group = std::unique_ptr<EC_GROUP, BnFree>;
using Point = std::unique_ptr<openssl_EC_POINT, BnFree>;

// The null last argument makes OpenSSL allocate the number, which the returned owner frees. Empty
// input gives zero, which the scalar test relies on.
Bn bn(const Bytes& big_endian) {
  return Bn(BN_bin2bn(big_endian.data(), static_cast<int>(big_endian.size()), nullptr));
}
// Padding to a fixed width keeps leading zero bytes, so results compare byte for byte. A number
// too wide for it makes BN_bn2binpad return -1, and the expectation fails.
Bytes bytes(const BIGNUM* b, std::size_t width) {
  Bytes out(width);
  EXPECT_EQ(BN_bn2binpad(b, out.data(), static_cast<int>(width)), static_cast<int>(width));
  return out;
}

// An id without a case of its own ends up as c2pnb163v3, so a curve added to kCurves needs a case
// here, or it would be compared with the wrong constants.
int nid_of(EC_CURVE_ID id) {
  switch (id) {
    case EC_SECT163K1:
      return NID_sect163k1;
    case EC_C2PNB163V1:
      return NID_X9_62_c2pnb163v1;
    case EC_SECP160R1:
      return NID_secp160r1;
    case EC_SECT163R2:
      return NID_sect163r2;
    case EC_C2PNB163V2:
      return NID_X9_62_c2pnb163v2;
    default:
      return NID_X9_62_c2pnb163v3;
  }
}
bool binary(EC_CURVE_ID id) { return id != EC_SECP160R1; }
// Bytes in a field element: 163 bits need 21, 160 bits need 20. The group order is 21 bytes on all
// six curves and does not follow this width.
std::size_t width(EC_CURVE_ID id) { return binary(id) ? 21 : 20; }
// The reduction polynomial as EC2_Decompress numbers it. The result means nothing for secp160r1,
// so callers check binary first.
int selector(EC_CURVE_ID id) { return id == EC_SECT163K1 || id == EC_SECT163R2 ? 1 : 2; }

// Exponents of a polynomial text, ended by -1, as OpenSSL takes them.
std::vector<int> exponents(const std::string& text) {
  // For example, "163;7;6;3;0" becomes 163, 7, 6, 3, 0, -1. At the last number find returns npos,
  // and substr then stops at the end of the text.
  std::vector<int> e;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t cut = text.find(';', start);
    e.push_back(std::stoi(text.substr(start, cut - start)));
    start = cut == std::string::npos ? text.size() : cut + 1;
  }
  e.push_back(-1);
  return e;
}

// Random field elements, now and then an edge value.
Bytes element(tk_test::SeededRandom& rng, std::size_t bytes, int degree) {
  Bytes e = rng.bytes(bytes);
  switch (rng.between(0, 9)) {
    case 0:
      e.assign(bytes, 0);
      break;
    case 1:
      e.assign(bytes, 0);
      e.back() = 1;
      break;
    case 2:
      e.assign(bytes, 0xFF);
      break;
    default:
      break;
  }
  // Bits of the leading byte that belong to the field: 163 - 8 * 20 = 3 gives the mask 7, and
  // degree 96 in 12 bytes gives 8 and the mask 0xFF. The mask comes after the edge values, so the
  // all-ones case is also cut to a reduced element.
  const int top_bits = degree - 8 * static_cast<int>(bytes - 1);
  e[0] &= static_cast<uint8_t>((1 << top_bits) - 1);
  return e;
}

TEST(EcOpenSsl, Gf2m163AgreesWithBnGf2m) {
  Ctx ctx(BN_CTX_new());
  // The fixed seed makes a failing pair come up again on the next run.
  tk_test::SeededRandom rng(11);
  for (const GF2M_POLY_ID id : {GF2M_POLY_SEC, GF2M_POLY_X962}) {
    // The text must describe the same polynomial that id selects, or the two libraries would
    // reduce differently and every large product would disagree.
    const std::vector<int> p = exponents(id == GF2M_POLY_SEC ? "163;7;6;3;0" : "163;8;2;1;0");
    for (int i = 0; i < 300; ++i) {
      const Bytes a = element(rng, 21, 163), b = element(rng, 21, 163);
      GF2M_ELEMENT ea{}, eb{}, r{};
      const ec_test::Words wa = ec_test::words(a), wb = ec_test::words(b);
      std::copy(wa.begin(), wa.end(), ea.w);
      std::copy(wb.begin(), wb.end(), eb.w);
      Bn want(BN_new());
      GF2M_Multiply(id, &ea, &eb, &r);
      ASSERT_EQ(BN_GF2m_mod_mul_arr(want.get(), bn(a).get(), bn(b).get(), p.data(), ctx.get()), 1);
      EXPECT_EQ(to_hex(ec_test::bytes_of_words(r.w, 21)), to_hex(bytes(want.get(), 21)))
          << "mul " << to_hex(a) << " " << to_hex(b);
      GF2M_Square(id, &ea, &r);
      ASSERT_EQ(BN_GF2m_mod_sqr_arr(want.get(), bn(a).get(), p.data(), ctx.get()), 1);
      EXPECT_EQ(to_hex(ec_test::bytes_of_words(r.w, 21)), to_hex(bytes(want.get(), 21)))
          << "sqr " << to_hex(a);
      // Zero has no inverse, and element produces it on purpose, so the round ends after the
      // product and the square.
      if (GF2M_IsZero(&ea) != 0) continue;
      ASSERT_EQ(GF2M_Inverse(id, &ea, &r), 1);
      ASSERT_EQ(BN_GF2m_mod_inv_arr(want.get(), bn(a).get(), p.data(), ctx.get()), 1);
      EXPECT_EQ(to_hex(ec_test::bytes_of_words(r.w, 21)), to_hex(bytes(want.get(), 21)))
          << "inv " << to_hex(a);
    }
  }
}

// The generic unit on the fields of the standard binary curves, a degree
// that fills whole words, and reducible polynomials (whose non-invertible
// elements both sides must refuse).
TEST(EcOpenSsl, GenericFieldsAgreeWithBnGf2m) {
  Ctx ctx(BN_CTX_new());
  tk_test::SeededRandom rng(12);
  // Degrees 64, 96 and 128 are multiples of the 32-bit word. The polynomial x^64 + x^4 + 1 is the
  // fourth power of x^16 + x + 1, so multiples of that factor have no inverse.
  for (const char* text : {"113;9;0", "163;7;6;3;0", "233;74;0", "283;12;7;5;0", "409;87;0",
                           "571;10;5;2;0", "96;10;9;6;0", "128;7;2;1;0", "200;3;0", "64;4;0"}) {
    std::vector<uint32_t> fw(GF2M_GENERIC_MAX_WORDS);
    // f only points into fw, so the vector has to outlive it and must not be resized while f is in
    // use.
    GF2M_POLY f{fw.data(), static_cast<int32_t>(fw.size()), 0, 0};
    ASSERT_EQ(GF2M_ParsePolynomial(text, &f), 0);
    const std::vector<int> p = exponents(text);
    // The word count comes from f.top, which is set by the parse, and all operands and results
    // share it. The byte count comes from the degree: 113 gives 15 and 571 gives 72.
    const std::size_t n = static_cast<std::size_t>(f.top) + 1;
    const std::size_t nbytes = static_cast<std::size_t>(p[0] + 7) / 8;
    for (int i = 0; i < 40; ++i) {
      const Bytes a = element(rng, nbytes, p[0]), b = element(rng, nbytes, p[0]);
      const std::vector<uint32_t> wa = ec_test::words_of(a, n), wb = ec_test::words_of(b, n);
      std::vector<uint32_t> r(n);
      Bn want(BN_new());
      GF2M_MultiplyGeneric(wa.data(), wb.data(), &f, r.data());
      ASSERT_EQ(BN_GF2m_mod_mul_arr(want.get(), bn(a).get(), bn(b).get(), p.data(), ctx.get()), 1);
      EXPECT_EQ(to_hex(ec_test::bytes_of_words(r.data(), nbytes)),
                to_hex(bytes(want.get(), nbytes)))
          << text;
      GF2M_SquareGeneric(wa.data(), &f, r.data());
      ASSERT_EQ(BN_GF2m_mod_sqr_arr(want.get(), bn(a).get(), p.data(), ctx.get()), 1);
      EXPECT_EQ(to_hex(ec_test::bytes_of_words(r.data(), nbytes)),
                to_hex(bytes(want.get(), nbytes)))
          << text;
      // The inverse, where there is one, times the element is 1; where ours
      // finds none (the polynomial is reducible), neither does OpenSSL.
      if (GF2M_InverseGeneric(wa.data(), &f, r.data()) == 0) {
        // The inverse is checked by multiplying it back to 1 with OpenSSL's arithmetic. Success is
        // 0 in the generic unit, while GF2M_Inverse reports it with 1.
        const Bytes inverse = ec_test::bytes_of_words(r.data(), nbytes);
        ASSERT_EQ(
            BN_GF2m_mod_mul_arr(want.get(), bn(a).get(), bn(inverse).get(), p.data(), ctx.get()),
            1);
        EXPECT_TRUE(BN_is_one(want.get())) << text << " inverse of " << to_hex(a);
      } else {
        // The zero element arrives here too, even when the polynomial is irreducible.
        EXPECT_EQ(BN_GF2m_mod_inv_arr(want.get(), bn(a).get(), p.data(), ctx.get()), 0)
            << text << " " << to_hex(a);
        // The expected failure leaves an entry in OpenSSL's error queue, which would otherwise be
        // there for later calls to find.
        ERR_clear_error();
      }
    }
  }
}

Bytes encoded(const EC_GROUP* g, const openssl_EC_POINT* p, BN_CTX* ctx, std::size_t w) {
  // OpenSSL writes infinity as a single zero byte, while multiply gives 04 followed by zero
  // coordinates, so infinity is put into that form by hand.
  if (EC_POINT_is_at_infinity(g, p) == 1) return ec_test::cat({Bytes{4}, Bytes(2 * w, 0)});
  Bytes out(1 + 2 * w);
  EXPECT_EQ(EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), ctx),
            out.size());
  return out;
}

TEST(EcOpenSsl, CurveConstantsByteForByte) {
  Ctx ctx(BN_CTX_new());
  for (const ec_test::NamedCurve& c : ec_test::kCurves) {
    Group g(EC_GROUP_new_by_curve_name(nid_of(c.id)));
    ASSERT_TRUE(g) << c.name;
    EC_PARAMS params;
    ASSERT_EQ(EC_GetCurveParams(c.id, &params), 0);
    // An empty member turns into an empty string, which is what the seed comparison expects for a
    // curve without a seed.
    const auto member = [](const EC_OCTETS& o) { return to_hex(Bytes(o.Data, o.Data + o.Length)); };
    Bn p(BN_new()), a(BN_new()), b(BN_new());
    ASSERT_EQ(EC_GROUP_get_curve(g.get(), p.get(), a.get(), b.get(), ctx.get()), 1);
    const std::size_t w = width(c.id);
    EXPECT_EQ(member(params.a), to_hex(bytes(a.get(), w))) << c.name;
    EXPECT_EQ(member(params.b), to_hex(bytes(b.get(), w))) << c.name;
    if (binary(c.id)) {
      EXPECT_EQ(EC_GROUP_get_field_type(g.get()), NID_X9_62_characteristic_two_field);
      // Six slots hold the five exponents of a pentanomial and the closing -1.
      int e[6] = {};
      ASSERT_GE(BN_GF2m_poly2arr(p.get(), e, 6), 5);
      const EC_PENTANOMIAL& k = params.field.ec_characteristic_two.basis.ec_pentanomial;
      EXPECT_EQ(params.field.ec_characteristic_two.m, e[0]);
      // The middle exponents are stored from the largest down: for 163;7;6;3;0, k1 is 7, k2 is 6
      // and k3 is 3.
      EXPECT_EQ((std::vector<int>{k.k1, k.k2, k.k3}), (std::vector<int>{e[1], e[2], e[3]}))
          << c.name;
    } else {
      EXPECT_EQ(EC_GROUP_get_field_type(g.get()), NID_X9_62_prime_field);
      EXPECT_EQ(member(params.field.p), to_hex(bytes(p.get(), w)));
    }
    EXPECT_EQ(member(params.base),
              to_hex(encoded(g.get(), EC_GROUP_get0_generator(g.get()), ctx.get(), w)))
        << c.name;
    // The order keeps 21 bytes even on secp160r1, where it is one bit longer than the field.
    EXPECT_EQ(member(params.order), to_hex(bytes(EC_GROUP_get0_order(g.get()), 21))) << c.name;
    EXPECT_EQ(member(params.cofactor), to_hex(bytes(EC_GROUP_get0_cofactor(g.get()), 1))) << c.name;
    // OpenSSL returns null for a curve that has no seed, and then the member must be empty.
    const unsigned char* seed = EC_GROUP_get0_seed(g.get());
    EXPECT_EQ(member(params.seed),
              seed == nullptr ? "" : to_hex(Bytes(seed, seed + EC_GROUP_get_seed_len(g.get()))))
        << c.name;
  }
}

// Random points of the curve: decompressed from random x, so that on the
// binary curves about half lie outside the subgroup of order n.
Point random_point(const EC_GROUP* g, tk_test::SeededRandom& rng, BN_CTX* ctx, std::size_t w) {
  Point p(EC_POINT_new(g));
  for (;;) {
    Bytes x = rng.bytes(w);
    // The mask leaves 163 bits, since larger values are not reduced field elements.
    if (w == 21) x[0] &= 7;
    // Roughly half of all x belong to no point, so the loop draws again until one does. The random
    // bit picks which of the two y values is taken.
    if (EC_POINT_set_compressed_coordinates(g, p.get(), bn(x).get(),
                                            static_cast<int>(rng.between(0, 1)), ctx) == 1) {
      return p;
    }
    ERR_clear_error();
  }
}

TEST(EcOpenSsl, ScalarMultiplicationOnAllSixCurves) {
  Ctx ctx(BN_CTX_new());
  tk_test::SeededRandom rng(13);
  for (const ec_test::NamedCurve& c : ec_test::kCurves) {
    Group g(EC_GROUP_new_by_curve_name(nid_of(c.id)));
    const std::size_t w = width(c.id);
    std::vector<Point> points;
    // The generator belongs to the group, so the list holds a copy that it can free.
    points.emplace_back(EC_POINT_dup(EC_GROUP_get0_generator(g.get()), g.get()));
    for (int i = 0; i < 3; ++i) points.push_back(random_point(g.get(), rng, ctx.get(), w));
    for (const Point& p : points) {
      const Bytes pe = encoded(g.get(), p.get(), ctx.get(), w);
      for (int i = 0; i < 8; ++i) {
        // The first scalar is empty and stands for zero, so the result is infinity. The others
        // reach 24 bytes, past the 21-byte order. For a point outside the subgroup such a scalar
        // may not be reduced modulo n, since n times that point is not infinity.
        const Bytes k = rng.bytes(i == 0 ? 0 : rng.between(1, 24));
        Point r(EC_POINT_new(g.get()));
        // The null argument leaves out the generator term, so r is k times p alone.
        ASSERT_EQ(EC_POINT_mul(g.get(), r.get(), nullptr, p.get(), bn(k).get(), ctx.get()), 1);
        EXPECT_EQ(to_hex(ec_test::multiply(c.id, k, pe)),
                  to_hex(encoded(g.get(), r.get(), ctx.get(), w)))
            << c.name << " k " << to_hex(k) << " P " << to_hex(pe);
      }
    }
  }
}

TEST(EcOpenSsl, DecompressionOnAllSixCurves) {
  Ctx ctx(BN_CTX_new());
  tk_test::SeededRandom rng(14);
  for (const ec_test::NamedCurve& c : ec_test::kCurves) {
    Group g(EC_GROUP_new_by_curve_name(nid_of(c.id)));
    const std::size_t w = width(c.id);
    const EC_COEFFS coeffs = ec_test::coefficients(c.id);
    for (int i = 0; i < 30; ++i) {
      // An x without a point is kept here, unlike in random_point, because both libraries must
      // also agree on refusing it.
      Bytes x = rng.bytes(w);
      if (binary(c.id)) x[0] &= 7;
      const int bit = static_cast<int>(rng.between(0, 1));
      const ec_test::Words xw = ec_test::words(x);
      ec_test::Words y{};
      const int ours = binary(c.id)
                           ? EC2_Decompress(selector(c.id), bit, xw.data(), y.data(), &coeffs)
                           : ECP_Decompress(bit, xw.data(), y.data(), &coeffs);
      Point p(EC_POINT_new(g.get()));
      const int theirs =
          EC_POINT_set_compressed_coordinates(g.get(), p.get(), bn(x).get(), bit, ctx.get());
      // The queue is cleared before the assertion, so a refused x leaves nothing behind for the
      // next round.
      ERR_clear_error();
      ASSERT_EQ(ours, theirs) << c.name << " x " << to_hex(x);
      // y is compared only when both found a point. Comparing the full encoding also shows that
      // both chose the same one of the two roots for this bit.
      if (ours == 1) {
        EXPECT_EQ(to_hex(ec_test::cat({Bytes{4}, x, ec_test::bytes_of_words(y.data(), w)})),
                  to_hex(encoded(g.get(), p.get(), ctx.get(), w)))
            << c.name;
      }
    }
  }
}

}  // namespace
