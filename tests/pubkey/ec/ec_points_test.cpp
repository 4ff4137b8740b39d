// Scalar multiplication and the group law on the six curves: known answers
// from a Python model (tests/data/pubkey/ec-points.txt), published public
// keys (NIST CAVS, RFC 6979), every multiplication path against the others,
// and the refusals of the entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ec_test_util.h"
#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_curves_internal.h"
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_multiply.h"
#include "pubkey/ec/ec_multiply_internal.h"
#include "pubkey/ec/ec_naf.h"
#include "pubkey/ec/ec_secret_scalar_internal.h"
#include "pubkey/ec/ec_shared_table_internal.h"
#include "pubkey/ec/ec_tnaf.h"
#include "pubkey/ec/ecp.h"
#include "pubkey/ec/ecp_internal.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "support/seeded_random.h"
#include "support/test_paths.h"

namespace {

using ec_test::Bytes;
using ec_test::Words;
using tk_test::to_hex;

// EC_SECP160R1 is the one prime-field curve here; every other id counts as binary, even one no
// curve has.
bool binary(EC_CURVE_ID curve) { return curve != EC_SECP160R1; }
// The EC2 calls name their field by this number. The prime curve would also get 2, so callers ask
// binary() first and take the ECP calls there.
int selector(EC_CURVE_ID curve) { return curve == EC_SECT163K1 || curve == EC_SECT163R2 ? 1 : 2; }
// A 163-bit field element needs 21 bytes, since 20 hold only 160 bits; the 160-bit prime field
// fits 20 exactly.
std::size_t coordinate_bytes(EC_CURVE_ID curve) { return binary(curve) ? 21 : 20; }

// k P by every path the curve has, called directly: the constant-time
// multiplication of secret scalars, the Koblitz method, the windowed method
// and the simple one on the binary curves (the Koblitz method only on
// sect163k1), ECP_Multiply on the prime curve, the prime curve's paths with
// both limb widths.
void expect_paths_agree(EC_CURVE_ID curve, const Bytes& k, const Bytes& point, const Bytes& want,
                        const std::string& where) {
  // Words holds six 32-bit words, 24 bytes in all. A longer scalar cannot be passed to the direct
  // paths, so nothing is compared for it here.
  if (k.size() > 24) return;
  const EC_COEFFS coeffs = ec_test::coefficients(curve);
  const EC_POINT p = ec_test::decode(curve, point);
  const Words kw = ec_test::words(k);
  // One r serves all the paths in turn. Each return code is therefore asserted before r is
  // encoded: a path that failed without writing would otherwise be judged by the previous path's
  // correct point.
  EC_POINT r{};
  const ec::detail::CurveSpec& spec = *ec::detail::find_curve(curve);
  ASSERT_TRUE(ec::detail::multiply_secret(spec, p, kw.data(), r));
  EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(want)) << "secret path, " << where;
  if (!binary(curve)) {
    ASSERT_EQ(ECP_Multiply(0, &p, kw.data(), &r, &coeffs), 1);
    EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(want)) << "ECP_Multiply, " << where;
    // The 32-bit build's field arithmetic, run here as well.
    EC_NAF naf;
    // prime_multiply_public takes the recoded signed digits instead of the scalar words, so the
    // recoding that precedes it is done here by hand.
    EC_ComputeNAF(kw.data(), &naf);
    ASSERT_EQ(ec::detail::prime_multiply_public<uint32_t>(p, naf, r, coeffs), 1);
    EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(want)) << "32-bit limbs, " << where;
    // The secret path has its own recoding, which also needs the group order, because it works on
    // the scalar reduced by that order.
    const ec::detail::SecretDigits digits(kw.data(), ec::detail::group_order(spec));
    ASSERT_EQ(ec::detail::prime_multiply_secret<uint32_t>(p, digits, r, coeffs), 1);
    EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(want))
        << "secret path, 32-bit limbs, " << where;
    // The EC2 calls below do binary-field arithmetic and have no meaning for a point of the prime
    // curve.
    return;
  }
  ASSERT_EQ(EC2_Multiply(selector(curve), &p, kw.data(), &r, &coeffs), 1);
  EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(want)) << "EC2_Multiply, " << where;
  ASSERT_EQ(EC2_MultiplySimple(selector(curve), &p, kw.data(), &r, &coeffs), 1);
  EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(want)) << "EC2_MultiplySimple, " << where;
  // The method rests on the Frobenius map (x, y) -> (x^2, y^2), which takes the curve to itself
  // only if both coefficients lie in GF(2), as they do on sect163k1.
  if (curve == EC_SECT163K1) {
    ASSERT_EQ(EC2_MultiplyKoblitz(selector(curve), &p, kw.data(), &r, &coeffs), 1);
    EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(want)) << "EC2_MultiplyKoblitz, " << where;
  }
}

// Checks one decompression vector. A case without a Y field says that no point has this x, so the
// call must return 0 and y is not looked at; with a Y field it must return 1 and give exactly that
// coordinate.
void expect_decompressed(const tk_test::VectorCase& c) {
  const EC_CURVE_ID curve = ec_test::curve_id(c.text("Curve"));
  const EC_COEFFS coeffs = ec_test::coefficients(curve);
  const Words x = ec_test::words(c.bytes("X"));
  const int bit = static_cast<int>(c.number("YBit"));
  Words y{};
  const int found = binary(curve)
                        ? EC2_Decompress(selector(curve), bit, x.data(), y.data(), &coeffs)
                        : ECP_Decompress(bit, x.data(), y.data(), &coeffs);
  ASSERT_EQ(found, c.has("Y") ? 1 : 0) << c.where();
  if (found == 1) {
    EXPECT_EQ(to_hex(ec_test::bytes_of_words(y.data(), coordinate_bytes(curve))),
              to_hex(c.bytes("Y")))
        << c.where();
  }
}

TEST(EcPoints, KnownAnswersThroughEveryPath) {
  const auto cases = tk_test::load_vector_file(tk_test::data_path("pubkey/ec-points.txt"));
  // A lower bound on the count: an empty or cut-off vector file would otherwise let the loop pass
  // with little or nothing checked.
  ASSERT_GE(cases.size(), 150u);
  for (const auto& c : cases) {
    if (c.text("Op") == "decompress") {
      expect_decompressed(c);
      continue;
    }
    const EC_CURVE_ID curve = ec_test::curve_id(c.text("Curve"));
    // Starts at a value other than the success code 0, so the assertion below holds only if
    // multiply has really stored its result.
    int rc = 1;
    const Bytes r = ec_test::multiply(curve, c.bytes("K"), c.bytes("P"), &rc);
    ASSERT_EQ(rc, 0) << c.where();
    EXPECT_EQ(to_hex(r), to_hex(c.bytes("R"))) << c.where();
    expect_paths_agree(curve, c.bytes("K"), c.bytes("P"), c.bytes("R"), c.where());
  }
}

// Q = d G for the key pairs of the NIST CAVS signature file, and
// x(k G) mod n = r for its per-signature values.
TEST(EcPoints, NistPublicKeysAndSignatureValues) {
  const auto cases = tk_test::load_vectors("pubkey/ecdsa-binary-sha1.txt");
  ASSERT_EQ(cases.size(), 30u);
  for (const auto& c : cases) {
    const EC_CURVE_ID curve = ec_test::curve_id(c.text("Curve"));
    const Bytes g = ec_test::base_point(curve);
    // 0x04 marks an uncompressed point. Qx and Qy are appended just as the file gives them, so
    // they must have the full 21 bytes for the comparison to hold.
    Bytes q = {0x04};
    for (const char* name : {"Qx", "Qy"}) {
      const Bytes coordinate = c.bytes(name);
      q.insert(q.end(), coordinate.begin(), coordinate.end());
    }
    EXPECT_EQ(to_hex(ec_test::multiply(curve, c.bytes("D"), g)), to_hex(q)) << c.where();

    const Bytes kg = ec_test::multiply(curve, c.bytes("K"), g);
    // kg is 04 || X || Y with 21-byte coordinates, so X occupies bytes 1 to 21 and the end
    // iterator stands at 22.
    const std::string x = to_hex(Bytes(kg.begin() + 1, kg.begin() + 22));
    tk_test::MpValue r;
    // X is a field element of up to 163 bits and n is only a little above 2^162, so X may exceed n
    // and has to be reduced. The file's R goes through MpValue as well, so that both sides are
    // printed in the same form.
    ASSERT_EQ(MP_Mod(r, tk_test::MpValue(x), tk_test::MpValue(to_hex(ec_test::order(curve)))), 1);
    EXPECT_EQ(r.hex(), tk_test::MpValue(to_hex(c.bytes("R"))).hex()) << c.where();
  }
}

// RFC 6979, A.2.8 (K-163) and A.2.13 (B-163): the public key U = x G.
TEST(EcPoints, Rfc6979PublicKeys) {
  struct Key {
    EC_CURVE_ID curve;
    const char* x;
    const char* ux;
    const char* uy;
  };
  const Key keys[] = {
      {EC_SECT163K1, "009a4d6792295a7f730fc3f2b49cbc0f62e862272f",
       "079aee090db05ec252d5cb4452f356be198a4ff96f", "0782e29634ddc9a31ef40386e896baa18b53afa5a3"},
      {EC_SECT163R2, "035318fc447d48d7e6bc93b48617dddedf26aa658f",
       "0126cf562d95a1d77d387ba75a3ea3a1407f23425a", "07d7cb5273c94da8ca93049afda18721c24672bd71"},
  };
  for (const Key& key : keys) {
    const Bytes u =
        ec_test::multiply(key.curve, tk_test::from_hex(key.x), ec_test::base_point(key.curve));
    EXPECT_EQ(to_hex(u), std::string("04") + key.ux + key.uy) << ec_test::curve_name(key.curve);
  }
}

// Random multiples of random points of every curve, through every path.
TEST(EcPoints, PathsAgreeOnRandomScalars) {
  // The fixed seed makes a failing case come back on the next run; the message carries the scalar.
  tk_test::SeededRandom rng(163);
  for (const ec_test::NamedCurve& c : ec_test::kCurves) {
    const Bytes g = ec_test::base_point(c.id);
    // A multiple of the base point, hence always in the subgroup G generates. The tau-adic method
    // is thus only tried on points of that subgroup here.
    const Bytes p = ec_test::multiply(c.id, rng.bytes(21), g);
    for (int i = 0; i < 4; ++i) {
      const Bytes k = rng.bytes(rng.between(1, 24));
      // The expected value is itself computed, by ec_test::multiply, so this shows that the paths
      // agree with one another; that the common answer is right is left to the known-answer tests.
      // Scalars stay within the 24 bytes beyond which the helper compares nothing.
      expect_paths_agree(c.id, k, p, ec_test::multiply(c.id, k, p),
                         std::string(c.name) + " k " + to_hex(k));
    }
  }
}

TEST(EcPoints, GroupLawOnBothFieldKinds) {
  tk_test::SeededRandom rng(7);
  for (const ec_test::NamedCurve& c : ec_test::kCurves) {
    const EC_COEFFS coeffs = ec_test::coefficients(c.id);
    const EC_POINT p =
        ec_test::decode(c.id, ec_test::multiply(c.id, rng.bytes(20), ec_test::base_point(c.id)));
    const EC_POINT q =
        ec_test::decode(c.id, ec_test::multiply(c.id, rng.bytes(20), ec_test::base_point(c.id)));
    // The lambdas use EXPECT_EQ because a failing ASSERT_EQ executes a plain return, which does
    // not compile in a function that returns a point.
    const auto sum = [&](const EC_POINT& a, const EC_POINT& b) {
      EC_POINT r{};
      EXPECT_EQ(binary(c.id) ? EC2_Add(selector(c.id), &a, &b, &r, &coeffs)
                             : ECP_Add(&a, &b, &r, &coeffs),
                1);
      return r;
    };
    const auto difference = [&](const EC_POINT& a, const EC_POINT& b) {
      EC_POINT r{};
      EXPECT_EQ(binary(c.id) ? EC2_Subtract(selector(c.id), &a, &b, &r, &coeffs)
                             : ECP_Subtract(&a, &b, &r, &coeffs),
                1);
      return r;
    };
    EC_POINT twice{};
    ASSERT_EQ(binary(c.id) ? EC2_Double(selector(c.id), &p, &twice, &coeffs)
                           : ECP_Double(&p, &twice, &coeffs),
              1);

    // P + (-P) has equal x on both sides, so the slope's denominator is zero; the code has to
    // notice this and return O instead of dividing.
    const EC_POINT zero = difference(p, p);
    EXPECT_EQ(EC2_IsInfinity(&zero), 1) << c.name;
    // Adding a point to itself also makes the chord's denominator zero, so the addition must
    // switch to the doubling formula.
    EXPECT_EQ(to_hex(ec_test::encode(c.id, sum(p, p))), to_hex(ec_test::encode(c.id, twice)))
        << c.name;
    EXPECT_EQ(to_hex(ec_test::encode(c.id, sum(difference(p, q), q))),
              to_hex(ec_test::encode(c.id, p)))
        << c.name;
    // EC_POINT{} has both coordinates zero, which is how O is represented. No curve here contains
    // (0, 0), since b is not zero, so the value cannot be confused with a real point.
    EXPECT_EQ(to_hex(ec_test::encode(c.id, sum(p, EC_POINT{}))), to_hex(ec_test::encode(c.id, p)))
        << c.name;
    EXPECT_EQ(to_hex(ec_test::encode(c.id, sum(EC_POINT{}, q))), to_hex(ec_test::encode(c.id, q)))
        << c.name;
    // Results may overwrite an operand.
    EC_POINT in_place = p;
    ASSERT_EQ(binary(c.id) ? EC2_Add(selector(c.id), &in_place, &q, &in_place, &coeffs)
                           : ECP_Add(&in_place, &q, &in_place, &coeffs),
              1);
    EXPECT_EQ(to_hex(ec_test::encode(c.id, in_place)), to_hex(ec_test::encode(c.id, sum(p, q))))
        << c.name;

    // EC_DoublePoint on the curve's own field.
    Bytes encoded = ec_test::encode(c.id, p);
    const EC_OCTETS in = ec_test::octets(encoded);
    // 43 = 1 + 2 * 21 bytes is room for the largest encoding. A point of the prime curve takes 1 +
    // 2 * 20 = 41, hence the cut to the reported length before comparing.
    Bytes out(43);
    EC_OCTETS o = ec_test::octets(out);
    EC_PARAMS params;
    EC_GetCurveParams(c.id, &params);
    ASSERT_EQ(EC_DoublePoint(c.id, 0, &params, &in, &o), 1);
    out.resize(o.Length);
    EXPECT_EQ(to_hex(out), to_hex(ec_test::encode(c.id, twice))) << c.name;
  }
}

// 16^j P with one inversion equals 4j successive doublings.
TEST(EcPoints, RepeatedDoublingMatchesSingleDoublings) {
  using Times = int (*)(int, const EC_POINT*, EC_POINT*, const EC_COEFFS*);
  // Entry j computes 16^(j+1) P, so the order of this array must match the doublings accumulated
  // in the loop below.
  const Times times[] = {EC2_Times16, EC2_Times256, EC2_Times4096, EC2_Times65536};
  for (const EC_CURVE_ID curve :
       {EC_SECT163K1, EC_C2PNB163V1, EC_SECT163R2, EC_C2PNB163V2, EC_C2PNB163V3}) {
    const EC_COEFFS coeffs = ec_test::coefficients(curve);
    EC_POINT p = ec_test::decode(curve, ec_test::base_point(curve));
    EC_POINT doubled = p;
    for (int j = 0; j < 4; ++j) {
      // doubled is carried over from one j to the next and p stays fixed: after j = 2 it has been
      // doubled 12 times and holds 4096 P, which is what EC2_Times4096 makes of p directly.
      for (int i = 0; i < 4; ++i) EC2_Double(selector(curve), &doubled, &doubled, &coeffs);
      EC_POINT r{};
      ASSERT_EQ(times[j](selector(curve), &p, &r, &coeffs), 1);
      EXPECT_EQ(to_hex(ec_test::encode(curve, r)), to_hex(ec_test::encode(curve, doubled)))
          << ec_test::curve_name(curve) << " 16^" << j + 1;
    }
    // O has x = 0, which has no inverse, so it needs its own handling. Source and destination are
    // the same object here, which covers in-place use too.
    EC_POINT o{};
    ASSERT_EQ(EC2_Times16(selector(curve), &o, &o, &coeffs), 1);
    EXPECT_EQ(EC2_IsInfinity(&o), 1);
  }
}

TEST(EcPoints, WindowTablesHoldTheirMultiples) {
  const EC_CURVE_ID curve = EC_SECT163K1;
  const EC_COEFFS coeffs = ec_test::coefficients(curve);
  const EC_POINT g = ec_test::decode(curve, ec_test::base_point(curve));
  EC_WINDOW_TABLE doubling{};
  EC_WINDOW_TABLE frobenius{};
  ASSERT_EQ(EC2_BuildTable(1, &g, &coeffs, &doubling), 1);
  ASSERT_EQ(EC2_BuildTauTable(1, &g, &coeffs, &frobenius), 1);
  // The byte whose multiple each slot holds, in slot order. It is read as four two-bit digits,
  // lowest first: 0 for nothing, 1 for plus, 2 for minus. No two neighbouring digits are both
  // nonzero, as in a non-adjacent form.
  const uint8_t bytes[21] = {0,  1,  2,  4,  8,  16,  17,  18,  32,  33, 34,
                             64, 65, 66, 68, 72, 128, 129, 130, 132, 136};
  for (int slot = 0; slot < 21; ++slot) {
    // The sum of the byte's digits d_i weighted by 2^i, and by tau^i.
    EC_POINT by_two{};
    EC_POINT by_tau{};
    EC_POINT power = g;  // tau^i G
    for (int i = 0; i < 4; ++i) {
      // For byte 72 the codes are 0, 2, 0, 1 from i = 0 up. The doubling slot must then hold -2G +
      // 8G = 6G, and the tau slot tau^3 G - tau G.
      const int code = (bytes[slot] >> (2 * i)) & 3;
      if (code != 0) {
        const int m = (code == 1 ? 1 : -1) << i;
        // Scalars are unsigned, so the magnitude 2^i is multiplied and the sign decides between
        // adding and subtracting.
        const Words k = ec_test::words({static_cast<uint8_t>(m < 0 ? -m : m)});
        EC_POINT t{};
        EC2_Multiply(1, &g, k.data(), &t, &coeffs);
        (m < 0 ? EC2_Subtract : EC2_Add)(1, &by_two, &t, &by_two, &coeffs);
        (code == 1 ? EC2_Add : EC2_Subtract)(1, &by_tau, &power, &by_tau, &coeffs);
      }
      // Advances for zero digits as well; otherwise power would fall behind tau^i G at the next
      // nonzero digit.
      EC2_Frobenius(1, &power, &power);
    }
    EXPECT_EQ(to_hex(ec_test::encode(curve, doubling.slot[slot])),
              to_hex(ec_test::encode(curve, by_two)))
        << slot;
    EXPECT_EQ(to_hex(ec_test::encode(curve, frobenius.slot[slot])),
              to_hex(ec_test::encode(curve, by_tau)))
        << slot;
  }
}

// The six-word helpers of the scalar code, at their wrap-arounds.
TEST(EcPoints, WordHelpers) {
  // The least significant word comes first. The carry has to run through two full words into the
  // third, and the decrement must borrow back the same way.
  Words k{0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0};
  EC_WordsIncrement(k.data());
  EXPECT_EQ(k, (Words{0, 0, 1, 0, 0, 0}));
  EC_WordsDecrement(k.data());
  EXPECT_EQ(k, (Words{0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0}));
  // Arithmetic is modulo 2^192: zero minus one gives all ones, and adding one returns to zero.
  Words zero{};
  EC_WordsDecrement(zero.data());
  EXPECT_EQ(zero, (Words{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  EC_WordsIncrement(zero.data());
  EXPECT_EQ(zero, Words{});
  // The low bit of each word moves to the top of the word below: word 1 gives its 1 to word 0,
  // making 0x80000001, and word 5 gives its own to word 4. The lowest bit of all is dropped and a
  // zero enters at the top.
  Words shifted{0x00000003, 0x00000001, 0, 0, 0, 0x80000001};
  EC_WordsShiftRight(shifted.data());
  EXPECT_EQ(shifted, (Words{0x80000001, 0x00000000, 0, 0, 0x80000000, 0x40000000}));
  EXPECT_EQ(EC_WordsLength(shifted.data()), 6);
  // The length is the position of the highest nonzero word plus one, so the zero in the middle
  // still counts and the result is 3.
  EXPECT_EQ(EC_WordsLength(Words{7, 0, 1, 0, 0, 0}.data()), 3);
  EXPECT_EQ(EC_WordsLength(Words{}.data()), 0);
}

TEST(EcPoints, CopyAndInfinity) {
  const EC_POINT g = ec_test::decode(EC_SECT163R2, ec_test::base_point(EC_SECT163R2));
  EC_POINT p{};
  EC_CopyPoint(&g, &p);
  EXPECT_EQ(to_hex(ec_test::encode(EC_SECT163R2, p)), to_hex(ec_test::base_point(EC_SECT163R2)));
  EXPECT_EQ(EC2_IsInfinity(&p), 0);
  EC_SetInfinity(&p);
  EXPECT_EQ(EC2_IsInfinity(&p), 1);
}

TEST(EcPoints, EntryPointsRefuseWhatTheyCannotMultiply) {
  const Bytes g = ec_test::base_point(EC_SECT163R2);
  int rc = 0;
  ec_test::multiply(99, {1}, g, &rc);
  EXPECT_EQ(rc, -2);
  // 25 bytes are one more than a scalar may have, and the leading byte is nonzero, so the value
  // really does not fit.
  ec_test::multiply(EC_SECT163R2, Bytes(25, 1), g, &rc);
  EXPECT_EQ(rc, -1);

  Bytes off_curve = g;
  // Changes y while keeping x, which leaves the length and the format valid and only the curve
  // equation broken.
  off_curve.back() ^= 1;
  Bytes short_point(g.begin(), g.end() - 1);
  Bytes compressed(g.begin(), g.begin() + 22);
  compressed[0] = 0x02;
  Bytes prime_point = ec_test::base_point(EC_SECP160R1);
  for (const Bytes& bad : {off_curve, short_point, compressed, prime_point, Bytes{}}) {
    // The 0xEE filling makes any write visible: both entry points have to refuse the point before
    // they touch the output.
    Bytes out(43, 0xEE);
    Bytes in = bad;
    Bytes k = {5};
    const EC_OCTETS ko = ec_test::octets(k);
    const EC_OCTETS po = ec_test::octets(in);
    EC_OCTETS ro = ec_test::octets(out);
    EC_PARAMS params;
    EC_GetCurveParams(EC_SECT163R2, &params);
    EXPECT_EQ(EC_ScalarMultiply(EC_SECT163R2, 0, &params, &ko, &po, &ro), -3) << to_hex(bad);
    EXPECT_EQ(EC_DoublePoint(EC_SECT163R2, 0, &params, &po, &ro), -3) << to_hex(bad);
    EXPECT_EQ(out, Bytes(43, 0xEE)) << "nothing written";
  }
  // A point off the prime curve as well.
  Bytes off_prime = ec_test::base_point(EC_SECP160R1);
  off_prime[5] ^= 1;
  ec_test::multiply(EC_SECP160R1, {1}, off_prime, &rc);
  EXPECT_EQ(rc, -3);
}

// x = 0 belongs to one point, (0, sqrt(b)), of order 2: never a key, and
// refused rather than divided by.
TEST(EcPoints, DecompressionRefusesXZero) {
  for (const EC_CURVE_ID curve :
       {EC_SECT163K1, EC_C2PNB163V1, EC_SECT163R2, EC_C2PNB163V2, EC_C2PNB163V3}) {
    const EC_COEFFS coeffs = ec_test::coefficients(curve);
    const Words zero{};
    for (int bit = 0; bit < 2; ++bit) {
      // Recognisable contents, so that the check below proves y was left alone for either value of
      // the bit.
      Words y = {1, 2, 3, 4, 5, 6};
      EXPECT_EQ(EC2_Decompress(selector(curve), bit, zero.data(), y.data(), &coeffs), 0)
          << ec_test::curve_name(curve);
      EXPECT_EQ(y, (Words{1, 2, 3, 4, 5, 6}));
    }
  }
}

TEST(EcPoints, UnknownSelectorsWriteNothing) {
  const EC_COEFFS coeffs = ec_test::coefficients(EC_SECT163K1);
  const EC_POINT g = ec_test::decode(EC_SECT163K1, ec_test::base_point(EC_SECT163K1));
  const Words k = {3};
  // r starts as O and neither 2G nor 3G is O, so a result written in spite of the refusal would
  // show in the last check.
  EC_POINT r{};
  EXPECT_EQ(EC2_Add(3, &g, &g, &r, &coeffs), 0);
  EXPECT_EQ(EC2_Multiply(0, &g, k.data(), &r, &coeffs), 0);
  EXPECT_EQ(EC2_MultiplyKoblitz(3, &g, k.data(), &r, &coeffs), 0);
  EXPECT_EQ(EC2_IsInfinity(&r), 1);
}

// The process-wide table holds what its builder makes, and only for the
// point, selector and kind it was filled for.
TEST(EcPoints, SharedTableKnowsWhatItHolds) {
  using ec::detail::SharedKind;
  const EC_CURVE_ID curve = EC_SECT163K1;
  const EC_COEFFS coeffs = ec_test::coefficients(curve);
  const EC_POINT g = ec_test::decode(curve, ec_test::base_point(curve));
  EC_POINT g2{};
  ASSERT_EQ(EC2_Double(1, &g, &g2, &coeffs), 1);
  EC_WINDOW_TABLE want{}, got{};
  // Compares raw bytes, so the tables must agree in the exact coordinates of every slot.
  auto same = [](const EC_WINDOW_TABLE& a, const EC_WINDOW_TABLE& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
  };

  ASSERT_EQ(EC2_FillSharedTable(1, &g, &coeffs), 1);
  ASSERT_EQ(EC2_BuildTable(1, &g, &coeffs, &want), 1);
  ASSERT_TRUE(ec::detail::copy_shared_table(1, &g, SharedKind::kDoubling, &got));
  EXPECT_TRUE(same(got, want));
  // Each of these three lookups changes just one part of the key, in turn the point, the selector
  // and the kind, and each must miss.
  EXPECT_FALSE(ec::detail::copy_shared_table(1, &g2, SharedKind::kDoubling, &got));
  EXPECT_FALSE(ec::detail::copy_shared_table(2, &g, SharedKind::kDoubling, &got));
  EXPECT_FALSE(ec::detail::copy_shared_table(1, &g, SharedKind::kTau, &got));

  ASSERT_EQ(EC2_FillSharedTauTable(1, &g2, &coeffs), 1);
  ASSERT_EQ(EC2_BuildTauTable(1, &g2, &coeffs, &want), 1);
  ASSERT_TRUE(ec::detail::copy_shared_table(1, &g2, SharedKind::kTau, &got));
  EXPECT_TRUE(same(got, want));
  // Both kinds share one place: filling it with the tau table of g2 has displaced the doubling
  // table of g that was found above.
  EXPECT_FALSE(ec::detail::copy_shared_table(1, &g, SharedKind::kDoubling, &got));

  // An unknown selector leaves the table as it was.
  EXPECT_EQ(EC2_FillSharedTable(9, &g, &coeffs), 0);
  EXPECT_TRUE(ec::detail::copy_shared_table(1, &g2, SharedKind::kTau, &got));
}

}  // namespace
