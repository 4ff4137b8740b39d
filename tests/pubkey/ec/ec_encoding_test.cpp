// The curve records, octet and word conversions, the point encoding and
// the hex reader.
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_curves_internal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "ec_test_util.h"
#include "pubkey/mp/mp_mod.h"

namespace {

using ec_test::Bytes;
using ec_test::cat;
using tk_test::from_hex;
using tk_test::to_hex;

// The octet strings of a record hold pointers to areas within it. A copied or moved record would
// still point into the old one, so records are filled in place and passed by address.
static_assert(!std::is_copy_constructible_v<EC_PARAMS> && !std::is_copy_assignable_v<EC_PARAMS> &&
                  !std::is_move_constructible_v<EC_PARAMS>,
              "the record points into itself");

// True when the member's octets, from first to last, lie within the record. An empty member still
// needs a pointer into the record.
bool inside(const EC_PARAMS& params, const EC_OCTETS& member) {
  const auto* begin = reinterpret_cast<const uint8_t*>(&params);
  return member.Data >= begin && member.Data + member.Length <= begin + sizeof(params);
}

TEST(EcCurves, RecordsOfTheSixCurves) {
  struct Shape {
    EC_CURVE_ID id;
    uint16_t k1, k2, k3;
  };
  // The five binary curves share a field of 163 bits and differ in the middle exponents of its
  // polynomial: 7, 6, 3 stands for x^163 + x^7 + x^6 + x^3 + 1. The prime curve is checked
  // separately below.
  for (const Shape s :
       {Shape{EC_SECT163K1, 7, 6, 3}, Shape{EC_C2PNB163V1, 8, 2, 1}, Shape{EC_SECT163R2, 7, 6, 3},
        Shape{EC_C2PNB163V2, 8, 2, 1}, Shape{EC_C2PNB163V3, 8, 2, 1}}) {
    EC_PARAMS params;
    ASSERT_EQ(EC_GetCurveParams(s.id, &params), 0);
    EXPECT_EQ(params.field_id, 1);
    EXPECT_EQ(params.field.ec_characteristic_two.m, 163);
    EXPECT_EQ(params.field.ec_characteristic_two.basis_type, 2);
    const EC_PENTANOMIAL& k = params.field.ec_characteristic_two.basis.ec_pentanomial;
    EXPECT_EQ(k.k1, s.k1);
    EXPECT_EQ(k.k2, s.k2);
    EXPECT_EQ(k.k3, s.k3);
    // 163 bits need 21 octets, as 20 hold only 160. The base point is a form octet and two
    // coordinates: 1 + 21 + 21 = 43.
    EXPECT_EQ(params.a.Length, 21u);
    EXPECT_EQ(params.b.Length, 21u);
    EXPECT_EQ(params.base.Length, 43u);
    EXPECT_EQ(params.order.Length, 21u);
    ASSERT_EQ(params.cofactor.Length, 1u);
    EXPECT_EQ(params.cofactor.Data[0], 2);
    for (const EC_OCTETS* m :
         {&params.a, &params.b, &params.seed, &params.base, &params.order, &params.cofactor}) {
      EXPECT_TRUE(inside(params, *m));
    }
  }
  EC_PARAMS p160;
  ASSERT_EQ(EC_GetCurveParams(EC_SECP160R1, &p160), 0);
  EXPECT_EQ(p160.field_id, 0);
  EXPECT_EQ(to_hex(Bytes(p160.field.p.Data, p160.field.p.Data + p160.field.p.Length)),
            "ffffffffffffffffffffffffffffffff7fffffff");
  EXPECT_TRUE(inside(p160, p160.field.p));
  EXPECT_EQ(p160.a.Length, 20u);
  EXPECT_EQ(p160.b.Length, 20u);
  EXPECT_EQ(p160.base.Length, 41u);
  // The order is just above 2^160, so it takes one octet more than the 20 of the field, and that
  // first octet is 1.
  ASSERT_EQ(p160.order.Length, 21u);
  EXPECT_EQ(p160.order.Data[0], 1);
  EXPECT_EQ(p160.cofactor.Data[0], 1);

  EC_PARAMS k163;
  ASSERT_EQ(EC_GetCurveParams(EC_SECT163K1, &k163), 0);
  EXPECT_EQ(k163.seed.Length, 0u);

  EC_PARAMS unknown;
  // An unknown id is refused, yet the record is left with its pointers set to its own areas and
  // its lengths at zero, as base shows.
  EXPECT_EQ(EC_GetCurveParams(4, &unknown), -1);
  EXPECT_EQ(unknown.base.Data, unknown.baseArea);
  EXPECT_EQ(unknown.base.Length, 0u);
}

// Each curve's own loader fills the record exactly as EC_GetCurveParams
// does for its id, with the published order.
TEST(EcCurves, LoadersOfEachCurve) {
  struct Loader {
    EC_CURVE_ID id;
    int (*load)(EC_PARAMS*);
    const char* order;
  };
  for (const Loader& l : {
           Loader{EC_SECT163K1, EC_LoadSect163k1, "04000000000000000000020108a2e0cc0d99f8a5ef"},
           Loader{EC_C2PNB163V1, EC_LoadC2pnb163v1, "0400000000000000000001e60fc8821cc74daeafc1"},
           Loader{EC_SECP160R1, EC_LoadSecp160r1, "0100000000000000000001f4c8f927aed3ca752257"},
           Loader{EC_SECT163R2, EC_LoadSect163r2, "040000000000000000000292fe77e70c12a4234c33"},
           Loader{EC_C2PNB163V2, EC_LoadC2pnb163v2, "03fffffffffffffffffffdf64de1151adbb78f10a7"},
           Loader{EC_C2PNB163V3, EC_LoadC2pnb163v3, "03fffffffffffffffffffe1aee140f110aff961309"},
       }) {
    SCOPED_TRACE(l.id);
    EC_PARAMS loaded, looked_up;
    ASSERT_EQ(l.load(&loaded), 0);
    ASSERT_EQ(EC_GetCurveParams(l.id, &looked_up), 0);
    // Only the order is compared with a literal; the other members are checked against what the
    // lookup by id gives.
    EXPECT_EQ(to_hex(Bytes(loaded.order.Data, loaded.order.Data + loaded.order.Length)), l.order);
    EXPECT_EQ(loaded.field_id, looked_up.field_id);
    for (const auto member : {&EC_PARAMS::a, &EC_PARAMS::b, &EC_PARAMS::seed, &EC_PARAMS::base,
                              &EC_PARAMS::order, &EC_PARAMS::cofactor}) {
      const EC_OCTETS& x = loaded.*member;
      const EC_OCTETS& y = looked_up.*member;
      // Two records never share their areas, so the pointers differ by design and the contents are
      // compared as hex.
      EXPECT_TRUE(inside(loaded, x));
      EXPECT_EQ(to_hex(Bytes(x.Data, x.Data + x.Length)), to_hex(Bytes(y.Data, y.Data + y.Length)));
    }
  }
}

TEST(EcEncoding, OctetsToWords) {
  Bytes in = from_hex("0102030405060708090a0b0c0d0e0f101112131415");  // 21 bytes
  EC_OCTETS o = ec_test::octets(in);
  // The seventh word is a marker: a call that wrote more than six words would overwrite it.
  uint32_t w[7] = {0, 0, 0, 0, 0, 0, 0xEEEEEEEE};
  ASSERT_EQ(EC_OctetsToWords(1, &o, w), 6);
  // The octets run from the highest down and the words from the lowest up. The last four, 12 13 14
  // 15, make w[0], and the first, 01, is left alone in w[5].
  EXPECT_EQ(w[5], 0x01u);
  EXPECT_EQ(w[4], 0x02030405u);
  EXPECT_EQ(w[0], 0x12131415u);
  EXPECT_EQ(w[6], 0xEEEEEEEEu);

  Bytes short_in = from_hex("0a0b0c0d0e");
  o = ec_test::octets(short_in);
  uint32_t v[6] = {9, 9, 9, 9, 9, 9};
  // Mode 0 writes only the words it needs: five octets make two, and v[2] keeps its 9. Mode 1
  // fills up to six words, so the same input then sets v[2] to 0.
  ASSERT_EQ(EC_OctetsToWords(0, &o, v), 2);
  EXPECT_EQ(v[0], 0x0b0c0d0eu);
  EXPECT_EQ(v[1], 0x0au);
  EXPECT_EQ(v[2], 9u) << "other modes pad nothing";
  ASSERT_EQ(EC_OctetsToWords(1, &o, v), 6);
  EXPECT_EQ(v[2], 0u);

  // Six words hold 24 octets, so 25 are refused in both modes, and the first word shows that the
  // output was left alone. Empty input has a code of its own, -1.
  Bytes too_long(25, 1);
  o = ec_test::octets(too_long);
  uint32_t untouched[6] = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(EC_OctetsToWords(1, &o, untouched), -2);
  EXPECT_EQ(EC_OctetsToWords(0, &o, untouched), -2);
  EXPECT_EQ(untouched[0], 7u);
  Bytes empty;
  o = ec_test::octets(empty);
  EXPECT_EQ(EC_OctetsToWords(1, &o, untouched), -1);
}

TEST(EcEncoding, WordsToOctets) {
  Bytes out(24, 0xEE);
  EC_OCTETS o = ec_test::octets(out);
  const uint32_t small[6] = {0x01020304, 0, 0, 0, 0, 0};
  ASSERT_EQ(EC_WordsToOctets(6, small, &o), 1);
  EXPECT_EQ(o.Length, 21u) << "a binary-field element keeps its leading zeros";
  EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + 21)),
            "000000000000000000000000000000000001020304");
  const uint32_t wide[6] = {0, 0, 0, 0, 0, 0x00010000};
  // The highest word, 0x00010000, needs three octets, so the length is 5 * 4 + 3 = 23. o.Length
  // still holds 21 from the call before, so it is a result here and not a limit; the buffer itself
  // must have the room.
  ASSERT_EQ(EC_WordsToOctets(6, wide, &o), 1);
  EXPECT_EQ(o.Length, 23u);
  // Five words give 20 octets, the size of a prime-field element, here too with the leading zeros
  // kept.
  ASSERT_EQ(EC_WordsToOctets(5, small, &o), 1);
  EXPECT_EQ(o.Length, 20u);
  EXPECT_EQ(EC_WordsToOctets(0, small, &o), -1);
  EXPECT_EQ(EC_WordsToOctets(7, small, &o), -1);
}

TEST(EcEncoding, PointsEncodeInTheUncompressedFormOnly) {
  const EC_POINT g = ec_test::decode(EC_SECT163K1, ec_test::base_point(EC_SECT163K1));
  EXPECT_EQ(ec_test::encode(EC_SECT163K1, g), ec_test::base_point(EC_SECT163K1));
  const EC_POINT p = ec_test::decode(EC_SECP160R1, ec_test::base_point(EC_SECP160R1));
  EXPECT_EQ(ec_test::encode(EC_SECP160R1, p), ec_test::base_point(EC_SECP160R1));
  // The point at infinity is held as zero coordinates and is written as the form octet 04 with 42
  // zeros, as long as any other point.
  EXPECT_EQ(ec_test::encode(EC_SECT163K1, EC_POINT{}), cat({Bytes{4}, Bytes(42, 0)}));

  struct Refusal {
    EC_CURVE_ID curve;
    int form;
    int result;
  };
  // The last row uses form 1, the one that is accepted, so its -4 can only come from the unknown
  // curve. The forms 2 and 3 have their own codes, and the others share -3.
  for (const Refusal r :
       {Refusal{EC_SECT163K1, 2, -1}, Refusal{EC_SECT163K1, 3, -2}, Refusal{EC_SECT163K1, 4, -3},
        Refusal{EC_SECT163K1, 0, -3}, Refusal{8, 1, -4}}) {
    Bytes out(43, 0xEE);
    EC_OCTETS o = ec_test::octets(out);
    EXPECT_EQ(EC_EncodePoint(r.curve, r.form, &g, &o), r.result) << r.form;
    // A refusal must leave both the buffer and its length as they were.
    EXPECT_EQ(out, Bytes(43, 0xEE));
    EXPECT_EQ(o.Length, 43u);
  }
}

TEST(EcEncoding, DecodingTakesExactlyOneWellFormedPoint) {
  const Bytes g = ec_test::base_point(EC_SECT163R2);
  const Bytes p = ec_test::base_point(EC_SECP160R1);
  // Takes the octets by value, so each case changes a copy and the base point stays intact for the
  // next.
  const auto with = [](Bytes b, std::size_t i, uint8_t v) {
    b[i] = v;
    return b;
  };
  const Bytes prime_p = from_hex("ffffffffffffffffffffffffffffffff7fffffff");
  Bytes p_as_x = cat({Bytes{4}, prime_p, Bytes(20, 0)});
  Bytes below_p = p_as_x;
  // Octet 0 is the form, so octet 20 is the last of x. Turning its ff into fe makes x = p - 1, the
  // largest value allowed, while x = p is refused.
  below_p[20] = 0xfe;
  struct Case {
    EC_CURVE_ID curve;
    Bytes in;
    int result;
    const char* what;
  };
  // The top octet of a binary coordinate holds bits 160 to 167, of which only the lowest three
  // belong to the field. So 0x08 at octet 1 is bit 163 of x, and 0x80 at octet 22, the first of y,
  // is bit 167. Empty input gets the code of a bad form octet, while a lone 04 gets that of a
  // wrong length.
  const Case cases[] = {
      {EC_SECT163R2, g, 1, "the base point"},
      {EC_SECT163R2, cat({Bytes{4}, Bytes(42, 0)}), 1, "the point at infinity"},
      {EC_SECP160R1, p, 1, "the prime curve's base point"},
      {EC_SECP160R1, below_p, 1, "x = p - 1"},
      {EC_SECT163R2, Bytes(g.begin(), g.end() - 1), -4, "one byte short"},
      {EC_SECT163R2, cat({g, Bytes{0}}), -4, "one byte over"},
      {EC_SECT163R2, p, -4, "a prime-curve point on a binary curve"},
      {EC_SECP160R1, g, -4, "a binary-curve point on the prime curve"},
      {EC_SECT163R2, with(g, 1, 0x08), -4, "x of degree 163"},
      {EC_SECT163R2, with(g, 22, 0x80), -4, "y of degree 167"},
      {EC_SECP160R1, p_as_x, -4, "x = p"},
      {EC_SECT163R2, with(g, 0, 0x02), -1, "compressed"},
      {EC_SECT163R2, with(g, 0, 0x03), -3, "compressed, odd"},
      {EC_SECT163R2, with(g, 0, 0x06), -2, "hybrid"},
      {EC_SECT163R2, with(g, 0, 0x07), -3, "hybrid, odd"},
      {EC_SECT163R2, with(g, 0, 0x00), -3, "a zero form byte"},
      {EC_SECT163R2, Bytes{}, -3, "nothing"},
      {EC_SECT163R2, Bytes{4}, -4, "the form byte alone"},
      {12, g, -5, "an unknown curve"},
  };
  for (const Case& c : cases) {
    Bytes in = c.in;
    const EC_OCTETS o = ec_test::octets(in);
    EC_POINT out;
    // The marker value shows whether a refused input has touched the output; the loop looks at the
    // first word of x.
    std::fill(std::begin(out.x), std::end(out.x), 0xEEEEEEEEu);
    EXPECT_EQ(EC_DecodePoint(c.curve, &o, &out), c.result) << c.what;
    if (c.result != 1) {
      EXPECT_EQ(out.x[0], 0xEEEEEEEEu) << c.what;
    }
  }
}

TEST(EcEncoding, HexText) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  // With an odd number of digits the last one gets an octet of its own, as its low half: abc gives
  // ab 0c, not 0a bc.
  for (const Case c :
       {Case{"0a1B", "0a1b"}, Case{"abc", "ab0c"}, Case{"", ""}, Case{"FF00", "ff00"}}) {
    uint8_t* out = nullptr;
    int32_t count = -1;
    ASSERT_EQ(EC_HexToOctets(c.text, &out, &count), 0) << c.text;
    EXPECT_EQ(to_hex(Bytes(out, out + count)), c.bytes);
    // One octet beyond the count is allocated and set to zero, even for empty text. The caller
    // frees the block with std::free.
    EXPECT_EQ(out[count], 0) << "the spare byte";
    std::free(out);
  }
  // Neither a 0x prefix nor a space is skipped, and one bad digit refuses the whole text without
  // handing out a block.
  for (const char* bad : {"zz", "0x12", "12 34", "1g"}) {
    uint8_t* out = nullptr;
    int32_t count = -1;
    EXPECT_EQ(EC_HexToOctets(bad, &out, &count), -1) << bad;
    EXPECT_EQ(out, nullptr);
  }
}

std::string upper(std::string s) {
  // std::toupper is undefined for negative values other than EOF, so the character goes through
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The library prints hex in capitals and to_hex gives small letters, so expected texts are raised
// to match.
std::string hex_of(const EC_OCTETS& m) { return upper(to_hex({m.Data, m.Length})); }

TEST(EcEncoding, HexTextsBothWays) {
  uint8_t* bytes = nullptr;
  int32_t count = 0;
  // The macro takes bytes by reference, so the returned pointer is compared with the one the call
  // has just stored. The next line rules out that both are null.
  ASSERT_EQ(EC_HexToBytes("0aFf1", &bytes, &count), bytes);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(to_hex({bytes, static_cast<std::size_t>(count)}), "0aff01");
  char* text = nullptr;
  ASSERT_EQ(EC_BytesToHex(bytes, count, &text), 0);
  EXPECT_STREQ(text, "0AFF01");
  std::free(text);
  std::free(bytes);
  bytes = nullptr;
  EXPECT_EQ(EC_HexToBytes("0g", &bytes, &count), nullptr);
  EXPECT_EQ(bytes, nullptr);
  // A null pointer is allowed with a count of zero and still yields an allocated empty string,
  // which has to be freed; a negative count is refused.
  ASSERT_EQ(EC_BytesToHex(nullptr, 0, &text), 0);
  EXPECT_STREQ(text, "");
  std::free(text);
  EXPECT_EQ(EC_BytesToHex(nullptr, -1, &text), -1);

  // Into the caller's buffer, never past its end.
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // The 3 is the room offered, not the length wanted. Two octets are written, count tells so, and
  // the rest of the buffer keeps its marker.
  ASSERT_EQ(EC_HexToBytesInto("c0de", buffer, 3, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(to_hex({buffer, 4}), "c0deeeee");
  // Four octets do not fit into three, and the third octet still holds its marker afterwards.
  EXPECT_EQ(EC_HexToBytesInto("01020304", buffer, 3, &count), -1);
  EXPECT_EQ(buffer[2], 0xEE);
  EXPECT_EQ(EC_HexToBytesInto("zz", buffer, 3, &count), -1);
}

TEST(EcEncoding, PrintoutsOnStandardOutput) {
  testing::internal::CaptureStdout();
  const uint8_t bytes[] = {0x00, 0x1F, 0xA0};
  EC_PrintHex(bytes, 3);
  // The words run from the lowest up. Their octets all differ in the ones that matter, so the
  // output shows the order of words and of octets within them.
  uint32_t words[6] = {0x04030201, 0x08070605, 0, 0, 0x14131211, 0xFFFFFFFF};
  // The integer borrows the local array for its words, so nothing has to be freed, but it must not
  // outlive the array.
  MP_INT a{0, 6, words, 6};
  // EC_PrintMP starts with the highest word, as a number is normally written. With the label and 1
  // the output ends in two line ends, without them in one.
  EC_PrintMP(&a, "v=", 1);
  EC_PrintMP(&a, nullptr, 0);
  // MP_PrintWords goes the other way: lowest word first, and lowest octet first within it, so
  // 0x04030201 prints as 01020304. It stops after five words, which is why the FFFFFFFF of the
  // sixth does not appear.
  MP_PrintWords(&a);
  // A number of one word prints just that word, without filling up to five.
  MP_INT shorter{0, 1, words, 1};
  MP_PrintWords(&shorter);
  // The coordinates print in the same order as MP_PrintWords: 0x100 in the second word of y comes
  // out as 00010000 after eight zeros, and 0x80000000 in the fifth word of z as the final
  // 00000080.
  const EC_PROJECTIVE_POINT p{
      {1, 0, 0, 0, 0, 0}, {0, 0x100, 0, 0, 0, 0}, {0, 0, 0, 0, 0x80000000, 0}};
  EC_PrintProjectivePoint(&p);
  const std::string want =
      "001FA0\n"
      "v=FFFFFFFF141312110000000000000000080706050403020"
      "1\n\n"
      "FFFFFFFF14131211000000000000000008070605040302"
      "01\n"
      "0102030405060708000000000000000011121314\n"
      "01020304\n"
      "x : 0100000000000000000000000000000000000000\n"
      "y : 0000000000010000000000000000000000000000\n"
      "z : 0000000000000000000000000000000000000080\n";
  // Reading the captured text also ends the capture, so a new one is started for the second half.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);

  EC_PARAMS params;
  ASSERT_EQ(EC_GetCurveParams(EC_SECT163K1, &params), 0);
  testing::internal::CaptureStdout();
  EC_PrintParams(&params);
  // For this curve a and b are both 1, written as 21 octets: 40 zeros and 01. The expected text
  // has no line for the seed, which is empty here.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ecp->field_id = 1\n"
            "ecp->field.ec_characteristic_two.m = 163\n"
            "ecp->field.ec_characteristic_two.basis_type = 2\n"
            "ecp->field.ec_characteristic_two.basis.ec_pentanomial.k1= 7\n"
            "ecp->field.ec_characteristic_two.basis.ec_pentanomial.k2= 6\n"
            "ecp->field.ec_characteristic_two.basis.ec_pentanomial.k3= 3\n"
            "cofactor=02\n"
            "a=" +
                std::string(40, '0') +
                "01\n"
                "b=" +
                std::string(40, '0') +
                "01\n"
                "base=" +
                hex_of(params.base) +
                "\n"
                "order=" +
                hex_of(params.order) + "\n");
}

}  // namespace
