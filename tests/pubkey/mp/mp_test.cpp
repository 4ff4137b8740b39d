// Edge cases of the big-integer arithmetic: the forms of zero, records at
// their capacity, refused arguments, and the corners of each operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pubkey/mp/mont_kernel_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "support/vector_file.h"

namespace {

using tk_test::from_hex;
using tk_test::MpValue;

// The record as stored, for checks that nothing changed.
struct Snapshot {
  uint32_t sign;
  int32_t used;
  std::vector<uint32_t> storage;
  // Copies all capacity words, not just the used ones, so a write into the spare words above used
  // also shows up as a change.
  explicit Snapshot(const MP_INT* a)
      : sign(a->sign), used(a->used), storage(a->words, a->words + a->capacity) {}
  bool operator==(const Snapshot&) const = default;
};

MpValue zero_used0() { return MpValue::raw(0, {}); }
MpValue zero_one_word() { return MpValue::raw(0, {0}); }
// Differs from plain zero in two ways at once: the sign is set, and two zero words are counted in
// used.
MpValue zero_negative() { return MpValue::raw(1, {0, 0}); }

TEST(MpZero, AllFormsReadAsTheSameZero) {
  const MpValue forms[] = {zero_used0(), zero_one_word(), zero_negative()};
  for (const auto& a : forms) {
    for (const auto& b : forms) {
      EXPECT_EQ(MP_Compare(a, b), 0);
      EXPECT_EQ(MP_CompareMagnitude(a, b), 0);
    }
    EXPECT_EQ(MP_BitLength(a), 0);
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(MP_ToOctets(out, a), 0);
    // Zero has no octets at all, so the length is 0 and the first byte of the buffer keeps its
    // filler.
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(MP_Compare(a, MpValue("1")), -1);
    EXPECT_EQ(MP_Compare(a, MpValue("-1")), 1);
  }
}

TEST(MpZero, EveryZeroResultIsUsedZeroWithSignZero) {
  const MpValue five("5"), minus_five("-5"), big("123456789abcdef0123");
  // Starts as -9, so the first call below has to clear both the sign and the count of used words.
  MpValue r = MpValue::raw(1, {9});
  auto expect_zero = [&](int done, const char* what) {
    EXPECT_EQ(done, 1) << what;
    EXPECT_EQ(r.get()->used, 0) << what;
    EXPECT_EQ(r.get()->sign, 0u) << what;
  };
  expect_zero(MP_SetWord(r, 0), "set word 0");
  expect_zero(MP_Add(r, minus_five, five), "-5 + 5");
  expect_zero(MP_Sub(r, minus_five, minus_five), "-5 - -5");
  expect_zero(MP_Mul(r, minus_five, zero_one_word()), "-5 x 0");
  expect_zero(MP_ShiftRight(r, big, 1000), "shift past the end");
  // big has 73 bits in three words. Shifting by 80 drops two words and moves the remaining 0x123
  // right by 16, which leaves a zero word that must be trimmed.
  expect_zero(MP_ShiftRight(r, big, 80), "shift to nothing");
  expect_zero(MP_DivMod(r, nullptr, five, big), "quotient below one");
  expect_zero(MP_DivMod(nullptr, r, big, big), "remainder zero");
  expect_zero(MP_Mod(r, minus_five, five), "-5 mod 5");
  expect_zero(MP_SubWord(r, minus_five, 5), "|-5| - 5");
  // The magnitude 2^32 is stored as the words {0, 1}. Keeping 32 bits leaves only the zero word,
  // so the minus sign has to go along with the length.
  expect_zero(MP_TruncateBits(r = MpValue("-100000000"), 32), "-2^32 cut to 32 bits");
  EXPECT_EQ(MP_ModInverse(r, MpValue("2"), MpValue("4")), 0);
  // The refusal was checked on the line above (2 and 4 share the factor 2). The literal 1 just
  // satisfies the lambda's first check, so that r alone is examined here.
  expect_zero(1, "no inverse");
  // Modulo 1 the only residue is 0, so the usual 1 that a power starts from would be a wrong
  // result.
  expect_zero(MP_ModExp(r, MpValue("7"), MpValue("5"), MpValue("1")), "mod one");
  expect_zero(MP_FromOctets(r, from_hex("000000").data(), 3), "zero octets");
}

TEST(MpOctets, LeadingZerosVanishAndLengthsFollowTheValue) {
  MpValue r;
  ASSERT_EQ(MP_FromOctets(r, from_hex("000001").data(), 3), 1);
  EXPECT_EQ(r.words(), std::vector<uint32_t>{1});
  // A null pointer is accepted with a length of 0 and gives zero, while a negative length is
  // refused.
  ASSERT_EQ(MP_FromOctets(r, nullptr, 0), 1);
  EXPECT_EQ(r.get()->used, 0);
  EXPECT_EQ(MP_FromOctets(r, from_hex("01").data(), -1), 0);

  const auto bytes = from_hex("0102030405060708090a");
  ASSERT_EQ(MP_FromOctets(r, bytes.data(), 10), 1);
  // Words run from the least significant up, and octets from the most significant down. The last
  // four octets form word 0, and the two left over at the front make a partial top word, 0x0102.
  EXPECT_EQ(r.words(), (std::vector<uint32_t>{0x0708090A, 0x03040506, 0x0102}));
  uint8_t out[10];
  EXPECT_EQ(MP_ToOctets(out, r), 10);
  EXPECT_EQ(tk_test::to_hex(out), "0102030405060708090a");
}

TEST(MpBits, LengthsTestsAndTruncation) {
  EXPECT_EQ(MP_BitLength(MpValue("80000000")), 32);
  EXPECT_EQ(MP_BitLength(MpValue::raw(0, {0, 1})), 33);
  EXPECT_EQ(MP_BitLength(MpValue::raw(0, {5, 0, 0})), 3);  // high zero words do not count

  const MpValue a("-8000000000000001");
  EXPECT_EQ(MP_TestBit(a, 0), 1);
  EXPECT_EQ(MP_TestBit(a, 63), 1);
  EXPECT_EQ(MP_TestBit(a, 62), 0);
  EXPECT_EQ(MP_TestBit(a, 64), 0);
  // Bits outside the number, above its top word or at a negative index, read as 0 and are not an
  // error.
  EXPECT_EQ(MP_TestBit(a, -1), 0);

  MpValue t = a;
  EXPECT_EQ(MP_TruncateBits(t, 64), 0);  // 64 / 32 is not below used: nothing to drop
  EXPECT_EQ(t.hex(), a.hex());
  EXPECT_EQ(MP_TruncateBits(t, -3), 0);
  // Bit 63 is the only one cut. That empties the upper word, so the value shrinks to the single
  // word 1.
  EXPECT_EQ(MP_TruncateBits(t, 63), 1);
  EXPECT_EQ(t.hex(), "-1");  // the sign stays
  t = MpValue("ffffffff00000001");
  EXPECT_EQ(MP_TruncateBits(t, 32), 1);
  EXPECT_EQ(t.words(), std::vector<uint32_t>{1});
}

TEST(MpCompare, MagnitudeOrderByWordCountThenWords) {
  // The result also tells how the order was found: 2 or -2 when the word counts differ (2^64 takes
  // three words, 5 takes one), 1 or -1 when the words themselves decide. Callers should not test
  // for 1 alone.
  EXPECT_EQ(MP_CompareMagnitude(MpValue("10000000000000000"), MpValue("5")), 2);
  EXPECT_EQ(MP_CompareMagnitude(MpValue("5"), MpValue("-10000000000000000")), -2);
  EXPECT_EQ(MP_CompareMagnitude(MpValue("-7"), MpValue("5")), 1);
  EXPECT_EQ(MP_Compare(MpValue("-7"), MpValue("5")), -1);
  EXPECT_EQ(MP_Compare(MpValue("-7"), MpValue("-5")), -1);
  EXPECT_EQ(MP_Compare(MpValue("-5"), MpValue("-7")), 1);
}

TEST(MpArithmetic, SmallCasesOfEachOperation) {
  MpValue r, q;
  ASSERT_EQ(MP_Sub(r, MpValue("5"), MpValue("7")), 1);
  EXPECT_EQ(r.hex(), "-2");
  // Division truncates toward zero and the remainder takes the dividend's sign: -3 x 2 + -1 = -7.
  ASSERT_EQ(MP_DivMod(q, r, MpValue("-7"), MpValue("2")), 1);
  EXPECT_EQ(q.hex() + " " + r.hex(), "-3 -1");
  ASSERT_EQ(MP_Gcd(r, MpValue("12"), MpValue("-18")), 1);
  EXPECT_EQ(r.hex(), "6");
  ASSERT_EQ(MP_Gcd(r, zero_one_word(), zero_used0()), 1);
  EXPECT_EQ(r.hex(), "0");
  ASSERT_EQ(MP_Lcm(r, MpValue("4"), MpValue("6")), 1);
  EXPECT_EQ(r.hex(), "c");
  // The gcd of two zeros is 0 as well, so this lcm cannot be had by dividing the product by the
  // gcd.
  ASSERT_EQ(MP_Lcm(r, zero_used0(), zero_one_word()), 1);
  EXPECT_EQ(r.hex(), "0");

  // The magnitude forms keep the destination's sign; the word forms a's.
  r = MpValue("-1");
  // r holds -1 beforehand, and only that sign matters: 2 + 3 = 5 is stored as -5. Next, 0x10 - 3 =
  // 0xd keeps the minus in the same way.
  ASSERT_EQ(MP_AddMagnitude(r, MpValue("-2"), MpValue("3")), 1);
  EXPECT_EQ(r.hex(), "-5");
  ASSERT_EQ(MP_SubMagnitude(r, MpValue("-10"), MpValue("3")), 1);
  EXPECT_EQ(r.hex(), "-d");
  ASSERT_EQ(MP_AddWord(r, MpValue("-ffffffff"), 1), 1);
  EXPECT_EQ(r.hex(), "-100000000");
  ASSERT_EQ(MP_SubWord(r, MpValue("100000000"), 1), 1);
  EXPECT_EQ(r.hex(), "ffffffff");
  ASSERT_EQ(MP_ShiftLeft1(r, MpValue("-80000000")), 1);
  EXPECT_EQ(r.hex(), "-100000000");
  ASSERT_EQ(MP_ShiftRight1(r, r), 1);
  EXPECT_EQ(r.hex(), "-80000000");
  ASSERT_EQ(MP_Sqr(r, MpValue("-ffffffff")), 1);
  EXPECT_EQ(r.hex(), "fffffffe00000001");
}

TEST(MpArithmetic, RefusedArgumentsChangeNothing) {
  MpValue r("abc");
  const Snapshot before(r);
  EXPECT_EQ(MP_SubWord(r, MpValue("5"), 6), 0);
  EXPECT_EQ(MP_SubMagnitude(r, MpValue("5"), MpValue("-6")), 0);
  // The zero divisor has two used words and a sign, so it must be recognised by its value, and
  // before r is written as quotient or remainder.
  EXPECT_EQ(MP_DivMod(r, r, MpValue("5"), zero_negative()), 0);
  EXPECT_EQ(MP_Mod(r, MpValue("5"), zero_used0()), 0);
  EXPECT_EQ(MP_ModMul(r, MpValue("5"), MpValue("5"), zero_one_word()), 0);
  EXPECT_EQ(MP_ShiftLeft(r, MpValue("5"), -1), 0);
  EXPECT_EQ(MP_ShiftRight(r, MpValue("5"), -1), 0);
  EXPECT_EQ(MP_ModInverse(r, MpValue("-3"), MpValue("7")), 0);
  EXPECT_EQ(MP_ModInverse(r, MpValue("3"), MpValue("-7")), 0);
  EXPECT_EQ(MP_ModInverse(r, MpValue("3"), zero_used0()), 0);
  EXPECT_EQ(MP_ModExp(r, MpValue("3"), MpValue("-1"), MpValue("7")), 0);
  EXPECT_EQ(MP_ModExp(r, MpValue("3"), MpValue("5"), zero_one_word()), 0);
  // The modulus has 1202 hex digits. At eight digits a word, 150 words hold 1200 of them and the
  // last two need one more.
  EXPECT_EQ(MP_ModExp(r, MpValue("3"), MpValue("5"), MpValue("1" + std::string(1200, '0') + "1")),
            0);  // 151 words
  EXPECT_EQ(Snapshot(r), before);
}

TEST(MpCapacity, NoResultOutgrowsItsRecord) {
  const MpValue two_words("ffffffffffffffff"), one_word("ffffffff");
  // A record of exactly two words with known contents. Each result below needs at least three, so
  // each call must refuse and leave both sevens in place.
  MpValue r = MpValue::raw(0, {7, 7}, 2);
  const Snapshot before(r);
  EXPECT_EQ(MP_Copy(r, MpValue("100000000000000000")), 0);
  EXPECT_EQ(MP_FromOctets(r, from_hex("010000000000000000").data(), 9), 0);
  EXPECT_EQ(MP_Add(r, two_words, MpValue("1")), 0);
  EXPECT_EQ(MP_AddWord(r, two_words, 1), 0);
  EXPECT_EQ(MP_AddMagnitude(r, two_words, two_words), 0);
  EXPECT_EQ(MP_Sub(r, two_words, MpValue("-1")), 0);
  EXPECT_EQ(MP_Mul(r, two_words, one_word), 0);
  EXPECT_EQ(MP_Sqr(r, two_words), 0);
  EXPECT_EQ(MP_ShiftLeft(r, one_word, 33), 0);
  EXPECT_EQ(MP_ShiftLeft1(r, two_words), 0);
  // 2^96 / 3 has 95 bits, so the quotient takes three words.
  EXPECT_EQ(MP_DivMod(r, nullptr, MpValue("1" + std::string(24, '0')), MpValue("3")), 0);
  // Consecutive numbers have no common factor, so the lcm is their full product of four words.
  EXPECT_EQ(MP_Lcm(r, two_words, MpValue("fffffffffffffffe")), 0);
  // The base 2^96 - 1 is already below the modulus 2^96 + 1, so the power is the base itself,
  // three words long.
  EXPECT_EQ(MP_ModExp(r, MpValue(std::string(24, 'f')), MpValue("1"),
                      MpValue("1" + std::string(23, '0') + "1")),
            0);
  EXPECT_EQ(Snapshot(r), before);

  // Results that fit exactly are written, also into a record of one word.
  MpValue exact = MpValue::raw(0, {}, 2);
  EXPECT_EQ(MP_Add(exact, two_words, MpValue("-1")), 1);
  EXPECT_EQ(MP_Mul(exact, one_word, one_word), 1);
  EXPECT_EQ(exact.hex(), "fffffffe00000001");
  MpValue tiny = MpValue::raw(0, {}, 1);
  // 2^96 / 2^68 = 2^28 fits one word, though the word counts of the operands (four and three)
  // would allow for two. Room is judged by the actual quotient; below, 2^96 / 2^64 = 2^32 really
  // needs two words and is refused.
  EXPECT_EQ(MP_DivMod(tiny, nullptr, MpValue("1" + std::string(24, '0')),
                      MpValue("1" + std::string(17, '0'))),
            1);
  EXPECT_EQ(tiny.hex(), "10000000");
  EXPECT_EQ(MP_DivMod(tiny, nullptr, MpValue("1" + std::string(24, '0')),
                      MpValue("1" + std::string(16, '0'))),
            0);
  // A record without any words can still hold zero, since zero uses none.
  MpValue none = MpValue::raw(0, {}, 0);
  EXPECT_EQ(MP_Sub(none, two_words, two_words), 1);
  EXPECT_EQ(MP_SetWord(none, 1), 0);
}

TEST(MpArithmetic, ResultsMayBeWrittenOverTheirOperands) {
  MpValue a("123456789abcdef0fedcba9876543210"), b("fedcba98765432100123456789");
  MpValue r = a;
  // Both operands and the destination are one record, so a product word stored too early would
  // spoil words still to be read.
  ASSERT_EQ(MP_Mul(r, r, r), 1);
  MpValue want;
  MP_Sqr(want, a);
  EXPECT_EQ(r.hex(), want.hex());
  r = b;
  ASSERT_EQ(MP_Gcd(r, a, r), 1);
  ASSERT_EQ(MP_Gcd(want, a, b), 1);
  EXPECT_EQ(r.hex(), want.hex());
  MpValue q = a, rem = b;
  ASSERT_EQ(MP_DivMod(q, rem, q, rem),
            1);  // quotient over the dividend, remainder over the divisor
  MpValue back;
  // Uses the untouched b, as rem no longer holds the divisor: quotient x divisor + remainder must
  // give a back.
  MP_Mul(back, q, b);
  MP_Add(back, back, rem);
  EXPECT_EQ(back.hex(), a.hex());
}

TEST(MpWords, PrimitivesOnRawArrays) {
  uint32_t r[4] = {1, 2, 3, 4};
  const uint32_t a[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  // (2^96 - 1)(2^32 - 1) = 2^128 - 2^96 - 2^32 + 1: the low word is 1, the next two are full, and
  // 0xFFFFFFFE is returned as the carry instead of being stored.
  EXPECT_EQ(MP_MulWords(r, a, 3, 0xFFFFFFFF), 0xFFFFFFFEu);
  EXPECT_EQ(r[0], 1u);
  EXPECT_EQ(r[1], 0xFFFFFFFFu);
  EXPECT_EQ(r[3], 4u);  // only n words are written
  EXPECT_EQ(MP_MulAddWords(r, a, 3, 2), 2u);
  EXPECT_EQ(r[0], 0xFFFFFFFFu);
  uint32_t sq[4] = {};
  const uint32_t w[2] = {0xFFFFFFFF, 3};
  // Squares each word separately into its own pair of words, without cross products: 0xFFFFFFFF
  // squared fills sq[0] and sq[1], 3 squared fills sq[2] and sq[3]. The output needs 2n words.
  MP_SqrWords(sq, w, 2);
  EXPECT_EQ(sq[0], 1u);
  EXPECT_EQ(sq[1], 0xFFFFFFFEu);
  EXPECT_EQ(sq[2], 9u);
  EXPECT_EQ(sq[3], 0u);
  // A zero divisor yields all ones, the same value as the genuine quotient on the next line, so
  // the result alone does not reveal it.
  EXPECT_EQ(MP_DivWords(1, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(MP_DivWords(0x7FFFFFFF, 0xFFFFFFFF, 0x80000000), 0xFFFFFFFFu);
  EXPECT_EQ(MP_DivWords(5, 7, 3), 0xAAAAAAADu);  // 5 reduced to 2 first
}

TEST(MpModular, SmallCasesOfEachOperation) {
  MpValue r;
  const MpValue seven("7");
  ASSERT_EQ(MP_ModExp(r, MpValue("3"), zero_one_word(), seven), 1);
  EXPECT_EQ(r.hex(), "1");
  ASSERT_EQ(MP_ModExp(r, MpValue("3"), zero_used0(), MpValue("1")), 1);
  EXPECT_EQ(r.hex(), "0");
  ASSERT_EQ(MP_ModExp(r, MpValue("a"), MpValue("3"), seven),
            1);  // a base above the modulus is reduced
  EXPECT_EQ(r.hex(), "6");
  ASSERT_EQ(MP_ModExp(r, MpValue("-2"), MpValue("3"), seven),
            1);  // and a negative one taken as its residue
  EXPECT_EQ(r.hex(), "6");
  ASSERT_EQ(MP_ModExp(r, MpValue("2"), MpValue("3"), MpValue("-7")), 1);
  EXPECT_EQ(r.hex(), "1");
  ASSERT_EQ(MP_ModInverse(r, MpValue("3"), seven), 1);
  EXPECT_EQ(r.hex(), "5");
  // Modulo 1 an inverse counts as found and is 0, so success has to be read from the return value
  // and not from r.
  ASSERT_EQ(MP_ModInverse(r, MpValue("5"), MpValue("1")), 1);
  EXPECT_EQ(r.hex(), "0");
  // 2 - 5 = -3 is brought up to 4, whereas MP_AddMod below leaves -8 mod 7 as -1. The two do not
  // share a range of results.
  ASSERT_EQ(MP_SubMod(r, MpValue("2"), MpValue("5"), seven), 1);
  EXPECT_EQ(r.hex(), "4");
  ASSERT_EQ(MP_AddMod(r, MpValue("-9"), MpValue("1"), seven), 1);
  EXPECT_EQ(r.hex(), "-1");  // truncated remainder
  ASSERT_EQ(MP_ModSqr(r, MpValue("-3"), seven), 1);
  EXPECT_EQ(r.hex(), "2");

  const MpValue two64_5("10000000000000005");
  // 2^64 leaves 2 modulo 7, and 2 + 5 = 7 leaves 0. Modulo 2^32 - 1 it leaves 1, hence the 6
  // further down.
  EXPECT_EQ(MP_ModWord(two64_5, 7), 0u);
  EXPECT_EQ(MP_ModWord(two64_5, 65536), 5u);
  EXPECT_EQ(MP_ModWord(two64_5, 0xFFFFFFFF), 6u);
  EXPECT_EQ(MP_ModWord(two64_5, 0), 0u);
  EXPECT_EQ(MP_ModWord(zero_one_word(), 3), 0u);
}

TEST(MpMontgomery, ContextOfOddModuli) {
  MP_MONT_CTX ctx;
  const MpValue low_one("123456700000001");  // low word 1
  ASSERT_EQ(MP_MontSetup(&ctx, low_one), 1);
  // mprime is the negated inverse of the modulus's low word modulo 2^32; for a low word of 1 that
  // is -1, all ones.
  EXPECT_EQ(ctx.mprime, 0xFFFFFFFFu);
  // The modulus has 57 bits, but bits is rounded up to whole words.
  EXPECT_EQ(ctx.bits, 64);
  EXPECT_EQ(MP_MontSetup(&ctx, MpValue("10")), 0);
  EXPECT_EQ(MP_MontSetup(&ctx, MpValue("-11")), 0);
  EXPECT_EQ(MP_MontSetup(&ctx, zero_used0()), 0);

  // A modulus whose top word is not full still works: R is 2^64 here.
  const MpValue m("1000000000000001");  // 61 bits
  ASSERT_EQ(MP_MontSetup(&ctx, m), 1);
  EXPECT_EQ(ctx.bits, 64);
  MpValue r, back;
  const MpValue a("fedcba987654321");
  ASSERT_EQ(MP_MontMul(r, a, MpValue::raw(0, {0, 0, 1}), &ctx), 1);  // a x R x R^-1 = a
  EXPECT_EQ(r.hex(), a.hex());
  // RR stands for R^2 mod m, so the product's built-in division by R leaves a x R, and
  // MP_MontReduce then takes off the remaining R.
  ASSERT_EQ(MP_MontMul(r, a, &ctx.RR, &ctx), 1);  // a R
  ASSERT_EQ(MP_MontReduce(back, r, &ctx), 1);
  EXPECT_EQ(back.hex(), a.hex());
  ASSERT_EQ(MP_MontReduce(back, zero_one_word(), &ctx), 1);
  EXPECT_EQ(back.hex(), "0");
}

TEST(MpModExp, WindowWidthsFollowTheExponentLength) {
  using mp::detail::window_bits;
  // The lengths below sit on both sides of each threshold: width 1 up to 17 bits, 3 up to 127, 4
  // up to 255, then 5. Width 2 is skipped.
  EXPECT_EQ(window_bits(1), 1);
  EXPECT_EQ(window_bits(17), 1);  // 65537 goes bit by bit
  EXPECT_EQ(window_bits(18), 3);
  EXPECT_EQ(window_bits(127), 3);
  EXPECT_EQ(window_bits(128), 4);
  EXPECT_EQ(window_bits(255), 4);
  EXPECT_EQ(window_bits(256), 5);
  EXPECT_EQ(window_bits(2048), 5);
}

}  // namespace
