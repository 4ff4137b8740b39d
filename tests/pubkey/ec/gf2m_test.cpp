// Binary-field arithmetic: known answers from a Python model
// (tests/data/pubkey/gf2m.txt) through the fixed GF(2^163) unit and the
// generic one, and the cases the two units must refuse or tolerate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ec_test_util.h"
#include "pubkey/ec/gf2m163.h"
#include "pubkey/ec/gf2m233.h"
#include "pubkey/ec/gf2m_clmul_internal.h"
#include "pubkey/ec/gf2m_generic.h"
#include "pubkey/mp/mp_values.h"
#include "support/cpu_paths.h"
#include "support/seeded_random.h"
#include "support/test_paths.h"
#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::to_hex;
using Element = std::vector<uint32_t>;

// Turns big-endian octets into six words with the lowest word first. Nothing is masked, so 24
// octets can set bits above z^162; the test of unreduced inputs depends on that.
GF2M_ELEMENT fixed(const Bytes& big_endian) {
  GF2M_ELEMENT e{};
  const Element w = ec_test::words_of(big_endian, 6);
  std::copy(w.begin(), w.end(), e.w);
  return e;
}

// A parsed polynomial with its own words.
struct Poly {
  // The buffer is allocated at its full size before f is pointed at it, and the parser writes the
  // polynomial through f. Since f borrows the storage of words, words must not be resized, and a
  // copied Poly would have an f that still points into the source.
  explicit Poly(const std::string& text) : words(GF2M_GENERIC_MAX_WORDS) {
    f = {words.data(), static_cast<int32_t>(words.size()), 0, 0};
    result = GF2M_ParsePolynomial(text.c_str(), &f);
  }
  // f.top is the index of the highest word in use, so degree 163 gives top 5 and 6 words, and
  // degree 233 gives top 7 and 8 words. Only meaningful when result is 0.
  std::size_t element_words() const { return static_cast<std::size_t>(f.top) + 1; }

  Element words;
  GF2M_POLY f;
  // What the parser returned: 0 for a polynomial it accepted, -1 for a text it refused.
  int result;
};

// Runs one vector through the generic unit with operands sized to its polynomial. An Op other than
// mul or sqr is taken as an inversion. A failed ASSERT leaves only this helper, so the caller goes
// on with the next vector.
void run_generic(const tk_test::VectorCase& c) {
  const Poly poly(c.text("Poly"));
  ASSERT_EQ(poly.result, 0) << c.where();
  const std::size_t n = poly.element_words();
  const Element a = ec_test::words_of(c.bytes("A"), n);
  Element r(n);
  const std::string op = c.text("Op");
  if (op == "mul") {
    const Element b = ec_test::words_of(c.bytes("B"), n);
    ASSERT_EQ(GF2M_MultiplyGeneric(a.data(), b.data(), &poly.f, r.data()), 0);
  } else if (op == "sqr") {
    ASSERT_EQ(GF2M_SquareGeneric(a.data(), &poly.f, r.data()), 0);
  } else {
    ASSERT_EQ(GF2M_InverseGeneric(a.data(), &poly.f, r.data()), 0);
  }
  EXPECT_EQ(to_hex(ec_test::bytes_of_words(r.data(), c.bytes("R").size())), to_hex(c.bytes("R")))
      << "generic, " << c.where();
}

void run_fixed(const tk_test::VectorCase& c, GF2M_POLY_ID id) {
  const GF2M_ELEMENT a = fixed(c.bytes("A"));
  GF2M_ELEMENT r{};
  const std::string op = c.text("Op");
  if (op == "mul") {
    const GF2M_ELEMENT b = fixed(c.bytes("B"));
    GF2M_Multiply(id, &a, &b, &r);
  } else if (op == "sqr") {
    GF2M_Square(id, &a, &r);
  } else {
    ASSERT_EQ(GF2M_Inverse(id, &a, &r), 1) << c.where();
  }
  // 21 octets hold 168 bits, enough for the 163 bits of an element.
  EXPECT_EQ(to_hex(ec_test::bytes_of_words(r.w, 21)), to_hex(c.bytes("R")))
      << "GF(2^163) unit, " << c.where();
  // Word 5 starts at z^160, so a reduced element may use only its low three bits. This also covers
  // the bits from z^168 up, which the 21 octets compared above leave out.
  EXPECT_EQ(r.w[5] >> 3, 0u) << "reduced, " << c.where();
}

// On every path of the processor: the fixed unit's products come from its
// carry-less multiplication instruction where it has one.
TEST(Gf2m, KnownAnswersThroughBothUnits) {
  const auto cases = tk_test::load_vector_file(tk_test::data_path("pubkey/gf2m.txt"));
  // A lower bound on the count keeps a truncated vector file from passing unnoticed.
  ASSERT_GE(cases.size(), 50u);
  tk_test::on_every_cpu_path([&] {
    for (const auto& c : cases) {
      run_generic(c);
      // The polynomial texts are compared literally. Each vector goes through the generic unit,
      // and those on the two 163-bit polynomials through the fixed unit as well, under the
      // matching selector.
      if (c.text("Poly") == "163;7;6;3;0") run_fixed(c, GF2M_POLY_SEC);
      if (c.text("Poly") == "163;8;2;1;0") run_fixed(c, GF2M_POLY_X962);
    }
  });
}

// The two ways to a carry-less product of three words agree with the
// product bit by bit, on operands whose runs of ones carry the most terms
// into one place.
TEST(Gf2m, CarryLessProductsOfBothWaysAreTheSchoolbookOnes) {
  // A fixed seed makes a reported case number reproducible.
  std::mt19937_64 rng(163);
  const uint64_t edges[] = {0,
                            1,
                            ~uint64_t{0},
                            0x8000000000000000u,
                            0x5555555555555555u,
                            0xAAAAAAAAAAAAAAAAu,
                            0x1111111111111111u,
                            0x0000000FFFFFFFFFu};
  for (int i = 0; i < 2000; ++i) {
    uint64_t a[3], b[3];
    for (int j = 0; j < 3; ++j) {
      // Words of a come from the edge list in each third case and words of b in each fifth, so in
      // each fifteenth case both operands consist of edge words.
      a[j] = i % 3 == 0 ? edges[rng() % std::size(edges)] : rng();
      b[j] = i % 5 == 0 ? edges[rng() % std::size(edges)] : rng();
    }
    uint64_t want[6] = {};
    // Schoolbook product: for each set bit of b, a is shifted up by that bit and XORed in.
    // Addition has no carries in this ring, so the order of the terms does not matter.
    for (int bit = 0; bit < 192; ++bit) {
      if (((b[bit / 64] >> (bit % 64)) & 1) == 0) continue;
      for (int j = 0; j < 3; ++j) {  // a shifted up by `bit`
        const int to = j * 64 + bit;
        want[to / 64] ^= a[j] << (to % 64);
        // The guard avoids a shift by 64, which is undefined in C++, when the bit falls on a word
        // boundary. The highest index is reached with j = 2 and bit = 191: 319 / 64 + 1 = 5, the
        // last word of want.
        if (to % 64 != 0) want[to / 64 + 1] ^= a[j] >> (64 - to % 64);
      }
    }
    uint64_t got[6];
    ec::detail::PortableClmul::mul(got, a, b);
    EXPECT_TRUE(std::equal(got, got + 6, want)) << "portable, case " << i;
#if TK_X86_CLMUL_PATH
    // Being compiled in is not enough, as the processor running the test may lack the instruction.
    if (ec::detail::x86_clmul_usable()) {
      ec::detail::X86Clmul::mul(got, a, b);
      EXPECT_TRUE(std::equal(got, got + 6, want)) << "instruction, case " << i;
    }
#endif
  }
}

TEST(Gf2m, ResultsMayOverwriteOperands) {
  tk_test::SeededRandom rng(2);
  for (const GF2M_POLY_ID id : {GF2M_POLY_SEC, GF2M_POLY_X962}) {
    // 20 octets stay below z^160, so both operands are already reduced.
    GF2M_ELEMENT a = fixed(rng.bytes(20));
    const GF2M_ELEMENT b = fixed(rng.bytes(20));
    GF2M_ELEMENT want{};
    GF2M_Multiply(id, &a, &b, &want);
    GF2M_ELEMENT x = a;
    GF2M_Multiply(id, &x, &b, &x);
    EXPECT_EQ(GF2M_Equal(&x, &want), 1);
    GF2M_Square(id, &a, &want);
    x = a;
    // Both operands and the result are one object here, and the product must still equal the
    // square computed into separate storage.
    GF2M_Multiply(id, &x, &x, &x);
    EXPECT_EQ(GF2M_Equal(&x, &want), 1);
    x = a;
    GF2M_Square(id, &x, &x);
    EXPECT_EQ(GF2M_Equal(&x, &want), 1);
    x = a;
    ASSERT_EQ(GF2M_Inverse(id, &x, &x), 1);
    // No stored inverse is needed: the in-place inverse times the original a must give 1.
    GF2M_Multiply(id, &x, &a, &x);
    const GF2M_ELEMENT one = {{1}};
    EXPECT_EQ(GF2M_Equal(&x, &one), 1);
  }
}

// Zero has no inverse: both units say so and write nothing (the inverse
// must never loop). Unknown selectors leave the output alone.
TEST(Gf2m, ZeroAndUnknownSelectorsAreRefused) {
  const GF2M_ELEMENT zero{};
  // A nonzero pattern in all six words, so that a write to any of them shows up in the comparison.
  const GF2M_ELEMENT marker = {{1, 2, 3, 4, 5, 6}};
  for (const GF2M_POLY_ID id : {GF2M_POLY_SEC, GF2M_POLY_X962}) {
    GF2M_ELEMENT out = marker;
    EXPECT_EQ(GF2M_Inverse(id, &zero, &out), 0);
    EXPECT_EQ(GF2M_Equal(&out, &marker), 1);
    // z^163 + low part of f is zero modulo f.
    GF2M_ELEMENT f_itself = {{id == GF2M_POLY_SEC ? 0xC9u : 0x107u, 0, 0, 0, 0, 8}};
    // The words are not zero, since bit 3 of word 5 is z^163, yet the value is. The inverse must
    // therefore reduce its input before testing it for zero; a test on the raw words would let it
    // through.
    EXPECT_EQ(GF2M_Inverse(id, &f_itself, &out), 0);
  }
  GF2M_ELEMENT out = marker;
  // Selectors 3, 0 and -1 name no polynomial. Square and Multiply have no result to report that,
  // so the unchanged output is the evidence; the inverse also returns 0.
  GF2M_Square(3, &marker, &out);
  GF2M_Multiply(0, &marker, &marker, &out);
  EXPECT_EQ(GF2M_Inverse(-1, &marker, &out), 0);
  EXPECT_EQ(GF2M_Equal(&out, &marker), 1);

  for (const char* text : {"163;7;6;3;0", "233;74;0"}) {
    const Poly poly(text);
    Element a(poly.element_words());
    Element r(poly.element_words(), 7);
    // The generic unit reports zero with -1 and success with 0, whereas the fixed unit returns 0
    // and 1. The two conventions must not be mixed up.
    EXPECT_EQ(GF2M_InverseGeneric(a.data(), &poly.f, r.data()), -1) << text;
    EXPECT_EQ(r, Element(poly.element_words(), 7));
  }
}

// Values with bits at z^163 and above are read as their residue.
TEST(Gf2m, UnreducedInputsAreReadAsResidues) {
  tk_test::SeededRandom rng(3);
  for (const GF2M_POLY_ID id : {GF2M_POLY_SEC, GF2M_POLY_X962}) {
    const Poly poly(id == GF2M_POLY_SEC ? "163;7;6;3;0" : "163;8;2;1;0");
    // 24 octets fill all six words, so bits up to z^191 can be set.
    const Bytes wide = rng.bytes(24);
    const GF2M_ELEMENT a = fixed(wide);
    const GF2M_ELEMENT one = {{1}};
    GF2M_ELEMENT r{};
    // Multiplying by one leaves the value as it is apart from the reduction, so the result is the
    // residue itself.
    GF2M_Multiply(id, &a, &one, &r);
    Element residue(6);
    const Element one_generic = {1, 0, 0, 0, 0, 0};
    GF2M_MultiplyGeneric(ec_test::words_of(wide, 6).data(), one_generic.data(), &poly.f,
                         residue.data());
    EXPECT_EQ(Element(r.w, r.w + 6), residue);
  }
}

TEST(Gf2m, ComparisonsSeeEveryWord) {
  const GF2M_ELEMENT a = {{1, 2, 3, 4, 5, 6}};
  GF2M_ELEMENT b = a;
  EXPECT_EQ(GF2M_Equal(&a, &b), 1);
  // Bit 2 of word 5 is z^162, the highest bit of a reduced element. A comparison that stopped
  // before the last word would miss it.
  b.w[5] ^= 4;
  EXPECT_EQ(GF2M_Equal(&a, &b), 0);
  const GF2M_ELEMENT top = {{0, 0, 0, 0, 0, 4}};  // z^162
  EXPECT_EQ(GF2M_IsZero(&top), 0);
  GF2M_ELEMENT c{};
  GF2M_Copy(&a, &c);
  EXPECT_EQ(GF2M_Equal(&a, &c), 1);
  // In characteristic two an element plus itself is zero. The sum is also written over its second
  // operand.
  GF2M_Add(&a, &c, &c);
  EXPECT_EQ(GF2M_IsZero(&c), 1);
  GF2M_SetZero(&b);
  EXPECT_EQ(GF2M_IsZero(&b), 1);
}

TEST(Gf2m, PolynomialTexts) {
  const Poly sec("163;7;6;3;0");
  ASSERT_EQ(sec.result, 0);
  // Degree 163 is bit 3 of word 5, so top is 5 and bits, the number of bits used in that word, is
  // 4. The terms 7, 6, 3 and 0 give 0x80 + 0x40 + 0x08 + 0x01 = 0xC9.
  EXPECT_EQ(sec.f.top, 5);
  EXPECT_EQ(sec.f.bits, 4);
  EXPECT_EQ(sec.words[0], 0xC9u);
  EXPECT_EQ(sec.words[5], 8u);
  const Poly commas("96,10,9,6,0");
  ASSERT_EQ(commas.result, 0);
  // Degree 96 falls on a word boundary: 96 / 32 = 3 with remainder 0, so the top word holds a
  // single bit.
  EXPECT_EQ(commas.f.top, 3);
  EXPECT_EQ(commas.f.bits, 1);
  EXPECT_EQ(commas.words[3], 1u);

  // Refused are empty texts, a lone constant term, stray characters, exponents that rise or are
  // negative, and degrees too large. Bit 576 would open word 18, while the 571 used further down
  // still fits in word 17.
  for (const char* bad :
       {"", ";", "0", "163;7x;0", "163;200;0", "-5;0", "abc", "576;1;0", "99999999999;0"}) {
    EXPECT_EQ(Poly(bad).result, -1) << bad;
  }
  // A polynomial beyond the caller's words.
  std::array<uint32_t, 4> small{};
  GF2M_POLY f{small.data(), static_cast<int32_t>(small.size()), 0, 0};
  EXPECT_EQ(GF2M_ParsePolynomial("163;7;6;3;0", &f), -1);
  // Four words hold bits 0 to 127, so 127 is the largest degree that fits.
  EXPECT_EQ(GF2M_ParsePolynomial("127;1;0", &f), 0);
}

TEST(Gf2m, GenericSquareIsTheProductWithItself) {
  tk_test::SeededRandom rng(4);
  for (const char* text : {"163;8;2;1;0", "233;74;0", "409;87;0", "571;10;5;2;0"}) {
    const Poly poly(text);
    const std::size_t n = poly.element_words();
    // The random octets fill the top word completely, so the operands usually exceed the degree,
    // and both routines have to reduce them alike.
    const Element a = ec_test::words_of(rng.bytes(4 * n), n);
    Element square(n);
    Element product(n);
    Element sum(n);
    GF2M_SquareGeneric(a.data(), &poly.f, square.data());
    GF2M_MultiplyGeneric(a.data(), a.data(), &poly.f, product.data());
    EXPECT_EQ(square, product) << text;
    GF2M_AddGeneric(square.data(), product.data(), &poly.f, sum.data());
    EXPECT_EQ(sum, Element(n)) << text;
  }
}

// A reduced element of random words.
GF2M_ELEMENT random_element(std::mt19937& rng) {
  GF2M_ELEMENT e{};
  for (uint32_t& w : e.w) w = static_cast<uint32_t>(rng());
  // Keeps z^160 to z^162, the three bits of word 5 that belong to a reduced element.
  e.w[5] &= 7;
  return e;
}

// The remainder of an 11-word product by z^163 + low, bit by bit.
GF2M_ELEMENT reduce_bitwise(std::array<uint32_t, 12> t, uint32_t low) {
  // Works from the top bit down, because each folded bit sets only lower ones, which may
  // themselves still lie at 163 or above and are handled later. With low = 0xC9, bit 170 toggles
  // bits 7, 10, 13 and 14. Two reduced factors give a degree of at most 324, well inside the 352
  // bits of 11 words.
  for (int bit = 11 * 32 - 1; bit >= 163; --bit) {
    if (((t[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1) == 0) continue;
    for (int j = 0; j < 32; ++j) {  // the low part, moved up by bit - 163
      if (((low >> j) & 1) == 0) continue;
      const int at = bit - 163 + j;
      t[static_cast<std::size_t>(at / 32)] ^= 1u << (at % 32);
    }
    t[static_cast<std::size_t>(bit / 32)] ^= 1u << (bit % 32);
  }
  GF2M_ELEMENT r{};
  // No bit from 163 up is left, so the first six words are the whole remainder.
  std::copy(t.begin(), t.begin() + 6, r.w);
  return r;
}

// The word-product steps sum to the product, and the almost inverse
// divided by z^k is the inverse, on both polynomials.
TEST(Gf2m, WordProductAndAlmostInverseSteps) {
  std::mt19937 rng(163);
  for (const auto& [poly, low] :
       {std::pair{GF2M_POLY_SEC, 0xC9u}, std::pair{GF2M_POLY_X962, 0x107u}}) {
    const GF2M_ELEMENT f{{low, 0, 0, 0, 0, 8}};
    for (int i = 0; i < 200; ++i) {
      GF2M_ELEMENT a = random_element(rng);
      const GF2M_ELEMENT b = random_element(rng);
      if (i == 0) a = GF2M_ELEMENT{{1, 0, 0, 0, 0, 0}};
      if (i == 1) a = GF2M_ELEMENT{{0, 0, 0, 0, 0, 4}};  // z^162
      std::array<uint32_t, 12> window{};
      // Each step adds a times one word of b at that word's offset. The steps accumulate, so
      // window must start at zero.
      for (int w = 0; w < 5; ++w) GF2M_MulWordAccumulate(&a, b.w[w], window.data() + w);
      // Bits 10 to 31 of the top word are set on purpose: the product must come out as if they
      // were clear, so this step has to ignore them. Bits 3 to 9 are zero already, as b is
      // reduced.
      GF2M_MulTopWordAccumulate(&a, b.w[5] | 0xFFFFFC00u, window.data() + 5);
      GF2M_ELEMENT want{};
      GF2M_Multiply(poly, &a, &b, &want);
      // The temporary array lives until the end of the full expression, so the pointer stays valid
      // during the call.
      EXPECT_EQ(GF2M_Equal(&want, std::array{reduce_bitwise(window, low)}.data()), 1) << i;

      GF2M_ELEMENT almost{};
      // The almost inverse satisfies a * almost = z^k modulo f. Dividing by z^k, in place, then
      // leaves the true inverse, which is compared with the one from GF2M_Inverse.
      const uint16_t k = GF2M_AlmostInverse(&a, &f, &almost);
      EXPECT_LT(k, 2 * 163);
      GF2M_DivideByXPower(poly, &almost, k);
      GF2M_ELEMENT inverse{};
      ASSERT_EQ(GF2M_Inverse(poly, &a, &inverse), 1);
      EXPECT_EQ(GF2M_Equal(&almost, &inverse), 1) << i;
      if (i == 0) {
        // The element 1 is its own inverse, so no power of z is left to divide out.
        EXPECT_EQ(k, 0);
      }
    }
    GF2M_ELEMENT zero{}, out{{9, 9, 9, 9, 9, 9}};
    // 0 is also the k returned for the element 1, so the return value alone cannot signal a
    // refusal. The untouched output is what tells the two apart.
    EXPECT_EQ(GF2M_AlmostInverse(&zero, &f, &out), 0);
    EXPECT_EQ(out.w[0], 9u);
  }
  GF2M_ELEMENT c{{5, 0, 0, 0, 0, 0}};
  // An unknown selector must leave the element unchanged.
  GF2M_DivideByXPower(3, &c, 7);
  EXPECT_EQ(c.w[0], 5u);
}

GF233_ELEMENT random_233(std::mt19937& rng) {
  GF233_ELEMENT e{};
  for (uint32_t& w : e.w) w = static_cast<uint32_t>(rng());
  // Word 7 starts at z^224, so the mask keeps the nine bits up to z^232.
  e.w[7] &= 0x1FF;
  return e;
}

// Prints all 32 octets, including the bits above z^232, so a result left unreduced would differ
// from the generic unit's as well.
std::string hex233(const GF233_ELEMENT& e) { return to_hex(ec_test::bytes_of_words(e.w, 32)); }

// GF(2^233) against the generic unit on the same polynomial.
TEST(Gf2m, Field233AgreesWithTheGenericUnit) {
  const Poly poly("233;74;0");
  ASSERT_EQ(poly.result, 0);
  // The generic calls below write straight into the eight words of a GF233_ELEMENT, so the sizes
  // must agree before they run.
  ASSERT_EQ(poly.element_words(), 8u);
  std::mt19937 rng(233);
  const GF233_ELEMENT one{{1, 0, 0, 0, 0, 0, 0, 0}};
  for (int i = 0; i < 60; ++i) {
    GF233_ELEMENT a = random_233(rng);
    const GF233_ELEMENT b = random_233(rng);
    if (i == 0) a = GF233_ELEMENT{{0, 0, 0, 0, 0, 0, 0, 0x100}};  // z^232
    GF233_ELEMENT r{}, want{};
    GF233_Multiply(&a, &b, &r);
    ASSERT_EQ(GF2M_MultiplyGeneric(a.w, b.w, &poly.f, want.w), 0);
    EXPECT_EQ(hex233(r), hex233(want)) << i;
    GF233_Square(&a, &r);
    ASSERT_EQ(GF2M_SquareGeneric(a.w, &poly.f, want.w), 0);
    EXPECT_EQ(hex233(r), hex233(want)) << i;

    GF233_ELEMENT inv{}, inv2{}, product{};
    ASSERT_EQ(GF233_Inverse(&a, &inv), 1);
    GF233_Multiply(&a, &inv, &product);
    EXPECT_EQ(hex233(product), hex233(one)) << i;
    if (i < 5) {
      // The second way to the inverse is checked against the first on the first five elements,
      // among them z^232.
      ASSERT_EQ(GF233_InverseByPowers(&a, &inv2), 1);
      EXPECT_EQ(hex233(inv2), hex233(inv)) << i;
    }
  }
  GF233_ELEMENT zero{}, out{{7}};
  EXPECT_EQ(GF233_Inverse(&zero, &out), 0);
  EXPECT_EQ(GF233_InverseByPowers(&zero, &out), 0);
  // Both refusals must leave the output as it was.
  EXPECT_EQ(out.w[0], 7u);
  GF233_ELEMENT inv_one{};
  ASSERT_EQ(GF233_Inverse(&one, &inv_one), 1);
  EXPECT_EQ(hex233(inv_one), hex233(one));
}

TEST(Gf2m, Field233ShiftsAndBitLengths) {
  const GF233_ELEMENT a{{0x80000001u, 0, 0, 0, 0, 0, 0, 0x80000000u}};
  GF233_ELEMENT r{};
  // This is a plain shift of the 256 bits with no reduction: bit 31 of word 0 moves into word 1,
  // and the top bit of word 7 drops out.
  GF233_ShiftLeft1(&a, &r);
  EXPECT_EQ(r.w[0], 2u);
  EXPECT_EQ(r.w[1], 1u);
  EXPECT_EQ(r.w[7], 0u);
  // The lowest bit of word 0 is lost, and the top bit of word 7 moves down within its word.
  GF233_ShiftRight1(&a, &r);
  EXPECT_EQ(r.w[0], 0x40000000u);
  EXPECT_EQ(r.w[6], 0u);
  EXPECT_EQ(r.w[7], 0x40000000u);
  GF233_ShiftRight1(&r, &r);  // in place
  EXPECT_EQ(r.w[0], 0x20000000u);

  // The bit length is the position of the highest set bit counted from 1, so 0x10000 gives 17, and
  // zero gives 0.
  for (const auto& [w, n] : {std::pair{0u, 0}, std::pair{1u, 1}, std::pair{0xFFu, 8},
                             std::pair{0x10000u, 17}, std::pair{0x80000000u, 32}}) {
    EXPECT_EQ(GF233_WordBitLength(w), n) << w;
  }

  const uint32_t words[2] = {0xF0000001u, 0x12345678u};
  for (const int32_t bits : {0, 1, 4, 31, 32, 33, 70}) {
    uint32_t* out = nullptr;
    int32_t count = 0;
    ASSERT_EQ(GF233_ShiftLeftWords(words, 2, bits, &out, &count), 0);
    // The count follows from the shift alone: two words, one more per 32 bits, and one for a
    // remainder. 33 gives 2 + 1 + 1 = 4 and 70 gives 5. The top word may therefore be zero, as
    // after a shift by 1, which is why the values are compared as big integers.
    EXPECT_EQ(count, 2 + bits / 32 + (bits % 32 != 0 ? 1 : 0)) << bits;
    // The big-integer shift of the same value.
    tk_test::MpValue want, got;
    MP_ShiftLeft(want, tk_test::MpValue::of_words(0, {words[0], words[1]}), bits);
    MP_Copy(got, tk_test::MpValue::of_words(0, std::vector<uint32_t>(out, out + count)));
    EXPECT_EQ(got.hex(), want.hex()) << bits;
    // The function allocates the result and the caller owns it, so it is freed in each round.
    std::free(out);
  }
  uint32_t* out = nullptr;
  int32_t count = 0;
  EXPECT_EQ(GF233_ShiftLeftWords(words, -1, 3, &out, &count), -1);
  EXPECT_EQ(GF233_ShiftLeftWords(words, 2, -3, &out, &count), -1);
  // A negative word count or shift is refused before anything is handed out, so there is nothing
  // to free.
  EXPECT_EQ(out, nullptr);
}

}  // namespace
