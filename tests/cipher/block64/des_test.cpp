// DES key preparation and the triple-DES forms.
#include "cipher/block64/des.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/vector_file.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;

// Expects DES_SetKey to return 1, its success value; DES_SetKeyChecked signals success with 0.
DES_KEY_SCHEDULE schedule_of(const Bytes& key) {
  DES_KEY_SCHEDULE ks;
  EXPECT_EQ(DES_SetKey(&ks, key.data()), 1);
  return ks;
}

// Compares raw bytes, so every byte of the structure counts, not just chosen fields.
bool same(const DES_KEY_SCHEDULE& a, const DES_KEY_SCHEDULE& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Turns the process-wide key check on for one test.
class KeyCheckOn {
 public:
  KeyCheckOn() { DES_SetKeyCheck(true); }
  // Switches the check off rather than restoring an earlier setting; tests that rely on the
  // unchecked default need this. As a destructor it also runs when a test returns early.
  ~KeyCheckOn() { DES_SetKeyCheck(false); }
  // A copy going out of scope would turn the check off too soon.
  KeyCheckOn(const KeyCheckOn&) = delete;
  KeyCheckOn& operator=(const KeyCheckOn&) = delete;
};

const Bytes kKey1 = from_hex("0123456789abcdef");
const Bytes kKey2 = from_hex("fedcba9876543210");
// Both this key and the semi-weak one have odd parity in every byte, so only the weak-key rule can
// refuse them.
const Bytes kWeak = from_hex("e0e0e0e0f1f1f1f1");
const Bytes kSemiWeak = from_hex("01fe01fe01fe01fe");
// kKey1 with its first byte changed from 01 to 00, which leaves that byte alone with even parity.
const Bytes kEvenParity = from_hex("0023456789abcdef");

TEST(Des, ParityBitsTakeNoPart) {
  Bytes flipped = kKey1;
  // The lowest bit of each key byte is its parity bit, which the key permutation leaves out.
  for (auto& b : flipped) b ^= 1;
  EXPECT_TRUE(same(schedule_of(kKey1), schedule_of(flipped)));
  // Shows that same() can tell schedules apart, so the check above means something.
  EXPECT_FALSE(same(schedule_of(kKey1), schedule_of(kKey2)));
}

TEST(Des, KeyCheckIsOffUnlessTurnedOn) {
  for (const Bytes& key : {kWeak, kSemiWeak, kEvenParity}) {
    DES_KEY_SCHEDULE ks;
    EXPECT_EQ(DES_SetKey(&ks, key.data()), 1);
    DES_KEY_SCHEDULE checked;
    EXPECT_EQ(DES_SetKeyChecked(key.data(), &checked), 0);
    EXPECT_TRUE(same(ks, checked));
  }
}

TEST(Des, KeyCheckRefusesBadParityAndWeakKeys) {
  const KeyCheckOn on;
  // Bad parity is reported as -1 and a weak or semi-weak key as -2; kKey1 shows that a good key
  // still passes.
  const std::pair<const Bytes*, int> cases[] = {
      {&kEvenParity, -1}, {&kWeak, -2}, {&kSemiWeak, -2}, {&kKey1, 0}};
  for (const auto& [key, expected] : cases) {
    DES_KEY_SCHEDULE ks;
    // The fill pattern makes any write by a refused call visible.
    std::memset(&ks, 0x5a, sizeof ks);
    EXPECT_EQ(DES_SetKeyChecked(key->data(), &ks), expected);
    if (expected != 0) {
      DES_KEY_SCHEDULE untouched;
      std::memset(&untouched, 0x5a, sizeof untouched);
      EXPECT_TRUE(same(ks, untouched)) << "a refused key builds no schedule";
    }
  }

  // The padded functions fail rather than encrypt under an unbuilt schedule.
  Bytes key = kKey1;
  // Only the middle one of the three keys is weak, so the refusal shows that the check reaches
  // beyond the first key.
  key.insert(key.end(), kWeak.begin(), kWeak.end());
  key.insert(key.end(), kKey2.begin(), kKey2.end());
  DES_KEY_SCHEDULE ks[3];
  EXPECT_EQ(DES3_PrepareKeys(key.data(), nullptr, nullptr, &ks[0], &ks[1], &ks[2]), -2);
  uint8_t iv[8] = {}, out[16];
  uint32_t length = 0;
  EXPECT_EQ(DES3_CBCEncryptPad(nullptr, key.data(), iv, out, 0, out, &length), -1);
}

TEST(Des, PrepareKeysCopiesTheIv) {
  const Bytes iv = from_hex("1122334455667788");
  uint8_t copy[8] = {};
  DES_KEY_SCHEDULE ks[3];
  // The null key pointer shows that the IV is copied even when no key is supplied.
  EXPECT_EQ(DES3_PrepareKeys(nullptr, iv.data(), copy, &ks[0], &ks[1], &ks[2]), 0);
  EXPECT_EQ(Bytes(copy, copy + 8), iv);
}

// Triple DES with equal keys is single DES, in both key forms.
TEST(Des, TripleDesWithEqualKeysIsDes) {
  // With equal keys the middle decryption undoes the first encryption, leaving one DES encryption.
  const DES_KEY_SCHEDULE ks = schedule_of(kKey1);
  Bytes twice = kKey1;
  twice.insert(twice.end(), kKey1.begin(), kKey1.end());
  DES3_KEY_SCHEDULE2 ks2;
  DES3_SetKey2(&ks2, twice.data());
  for (uint32_t seed : {0u, 1u, 0x89abcdefu}) {
    // Unsigned arithmetic wraps: seed 0 gives the words 0 and 0xfffffffd.
    const uint32_t plain[2] = {seed, ~seed * 3};
    // The block functions work in place, so each form gets its own copy of the plaintext.
    uint32_t des[2] = {plain[0], plain[1]};
    DES_EncryptBlock(des, &ks);
    uint32_t ede2[2] = {plain[0], plain[1]};
    DES3_EncryptBlock2(ede2, &ks2);
    uint32_t ede3[2] = {plain[0], plain[1]};
    DES3_EncryptBlock3(ede3, &ks, &ks, &ks);
    EXPECT_EQ(ede2[0], des[0]);
    EXPECT_EQ(ede2[1], des[1]);
    EXPECT_EQ(ede3[0], des[0]);
    EXPECT_EQ(ede3[1], des[1]);
    DES3_DecryptBlock2(ede2, &ks2);
    EXPECT_EQ(ede2[0], plain[0]);
    EXPECT_EQ(ede2[1], plain[1]);
  }
}

// The two-key form is E(K1) D(K2) E(K1) built from the round functions.
TEST(Des, TripleDesIsThreeDesOperations) {
  // The keys differ, so a wrong key order or direction would show, which equal keys cannot reveal.
  const DES_KEY_SCHEDULE k1 = schedule_of(kKey1), k2 = schedule_of(kKey2);
  uint32_t chained[2] = {0x01234567, 0x89abcdef};
  uint32_t ede[2] = {chained[0], chained[1]};
  DES_EncryptBlock(chained, &k1);
  DES_DecryptBlock(chained, &k2);
  DES_EncryptBlock(chained, &k1);
  DES3_EncryptBlock3(ede, &k1, &k2, &k1);
  EXPECT_EQ(ede[0], chained[0]);
  EXPECT_EQ(ede[1], chained[1]);
}

// The CBC-MAC step: one block in, exactly one block out.
TEST(Des, CbcOfOneBlockWritesOneBlock) {
  const DES_KEY_SCHEDULE ks = schedule_of(kKey1);
  const Bytes iv = from_hex("1234567890abcdef");
  const Bytes m = from_hex("4e6f772069732074");
  // Four bytes longer than a block; the expected a5a5a5a5 tail proves that nothing was written
  // past the eighth byte.
  uint8_t out[12];
  std::memset(out, 0xa5, sizeof out);
  DES_CBCEncrypt(m.data(), out, &ks, 8, iv.data());
  EXPECT_EQ(tk_test::to_hex(Bytes(out, out + 12)), "e5c7cdde872bf27ca5a5a5a5");
}

}  // namespace
