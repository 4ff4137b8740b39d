// The calling conventions of the ECB and CBC functions: what a trailing
// partial block becomes, how much is read and written, what happens to the
// IV, and the results of ARIA's and AES's checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cipher/block/aes.h"
#include "cipher/block/aria.h"
#include "cipher/block/hight.h"
#include "cipher/block/seed.h"
#include "support/vector_file.h"
#include "written.h"

namespace {

using block_test::written_extent;
using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

using Fn = std::function<void(const uint8_t* in, std::size_t length, uint8_t* out)>;

// One cipher in one mode, keyed, with a fixed IV.
struct ModeUnderTest {
  std::string name;
  std::size_t block;
  Fn encrypt;
  Fn decrypt;
};

// 32 bytes, so that a prefix serves as the key for the shorter key sizes as well.
const Bytes kKey = from_hex("0f1e2d3c4b5a69788796a5b4c3d2e1f000112233445566778899aabbccddeeff");
// 16 bytes; HIGHT, with its 8-byte block, takes the first half.
const Bytes kIv = from_hex("8899aabbccddeeff0011223344556677");

// Schedules live as long as the test program.
const SEED_KEY_SCHEDULE& seed_schedule() {
  static const SEED_KEY_SCHEDULE ks = [] {
    SEED_KEY_SCHEDULE k;
    SEED_SetKey(&k, kKey.data());
    return k;
  }();
  return ks;
}

struct AriaKeys {
  uint8_t enc[ARIA_ROUND_KEYS_SIZE];
  uint8_t dec[ARIA_ROUND_KEYS_SIZE];
};
const AriaKeys& aria_keys(int rounds) {
  static AriaKeys keys[3];
  // Slots 0, 1 and 2 belong to 12, 14 and 16 rounds; another count has no slot of its own. A
  // repeated call writes the same keys again, so pointers taken earlier stay usable.
  AriaKeys& k = keys[(rounds - 12) / 2];
  ARIA_SetEncryptKey(kKey.data(), k.enc, rounds);
  ARIA_SetDecryptKey(kKey.data(), k.dec, rounds);
  return k;
}

const uint8_t* hight_schedule() {
  static uint8_t ks[HIGHT_KEY_SCHEDULE_SIZE];
  HIGHT_SetKey(kKey.data(), ks);
  return ks;
}

// Wraps each function to the same (in, length, out) form so one loop can test all of them. AES is
// absent because it leaves a trailing partial block untouched instead of extending it; the
// AesModes tests cover that.
std::vector<ModeUnderTest> modes_with_tails() {
  const SEED_KEY_SCHEDULE* s = &seed_schedule();
  std::vector<ModeUnderTest> modes = {
      {"SEED-ECB", 16,
       [s](auto in, auto n, auto out) { SEED_ECBEncrypt(in, out, s, static_cast<uint32_t>(n)); },
       [s](auto in, auto n, auto out) { SEED_ECBDecrypt(in, out, s, static_cast<uint32_t>(n)); }},
      {"SEED-CBC", 16,
       [s](auto in, auto n, auto out) {
         SEED_CBCEncrypt(in, out, s, static_cast<uint32_t>(n), kIv.data());
       },
       [s](auto in, auto n, auto out) {
         SEED_CBCDecrypt(in, out, s, static_cast<uint32_t>(n), kIv.data());
       }},
  };
  for (int rounds : {12, 16}) {
    const AriaKeys* k = &aria_keys(rounds);
    // 12 rounds give 128 and 16 give 128 + 4 * 32 = 256, the key size for the name.
    const std::string bits = std::to_string(128 + (rounds - 12) * 32);
    modes.push_back(
        {"ARIA-" + bits + "-ECB", 16,
         [k, rounds](auto in, auto n, auto out) {
           ASSERT_EQ(ARIA_ECBEncrypt(in, out, k->enc, static_cast<int32_t>(n), nullptr, rounds), 0);
         },
         [k, rounds](auto in, auto n, auto out) {
           ASSERT_EQ(ARIA_ECBDecrypt(in, out, k->dec, static_cast<int32_t>(n), nullptr, rounds), 0);
         }});
    modes.push_back(
        {"ARIA-" + bits + "-CBC", 16,
         [k, rounds](auto in, auto n, auto out) {
           ASSERT_EQ(ARIA_CBCEncrypt(in, out, k->enc, static_cast<int32_t>(n), kIv.data(), rounds),
                     0);
         },
         [k, rounds](auto in, auto n, auto out) {
           ASSERT_EQ(ARIA_CBCDecrypt(in, out, k->dec, static_cast<int32_t>(n), kIv.data(), rounds),
                     0);
         }});
  }
  const uint8_t* h = hight_schedule();
  auto hight_cbc = [h](uint32_t encrypt) {
    return [h, encrypt](const uint8_t* in, std::size_t n, uint8_t* out) {
      // HIGHT_CBCProcess overwrites its IV, so every call starts from a new copy; a shared one
      // would chain one call to the next.
      Bytes iv(kIv.begin(), kIv.begin() + 8);
      HIGHT_CBCProcess(h, encrypt, iv.data(), in, static_cast<uint32_t>(n), out);
    };
  };
  modes.push_back({"HIGHT-ECB", 8,
                   [h](auto in, auto n, auto out) {
                     HIGHT_ECBProcess(h, 1, nullptr, in, static_cast<uint32_t>(n), out);
                   },
                   [h](auto in, auto n, auto out) {
                     HIGHT_ECBProcess(h, 0, nullptr, in, static_cast<uint32_t>(n), out);
                   }});
  modes.push_back({"HIGHT-CBC", 8, hight_cbc(1), hight_cbc(0)});
  return modes;
}

// Bytes 0x31, 0x38, 0x3f and so on. The step of 7 is odd, so the values repeat only after 256
// bytes and no two blocks of a test's data are alike.
Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x31 + 7 * i);
  return b;
}

// Whole multiples stay as they are: with a block of 16, 20 becomes 35 / 16 * 16 = 32 and 16 stays
// 16.
std::size_t round_up(std::size_t n, std::size_t block) { return (n + block - 1) / block * block; }

// fn gets no size for out, so out_size must cover all it writes: the rounded-up length for
// encryption, the input length for decryption.
Bytes run(const Fn& fn, const Bytes& in, std::size_t out_size) {
  Bytes out(out_size);
  fn(in.data(), in.size(), out.data());
  return out;
}

// Encryption treats a trailing partial block as if it were followed by
// zeros and writes the whole block; decryption reads only its input (the
// exact-size vectors let the sanitizers see any read beyond) and writes only
// as many bytes as it was given; decrypting the whole-block ciphertext gives
// the data followed by zeros.
TEST(PartialBlocks, EncryptZeroExtendsDecryptWritesOnlyItsLength) {
  for (const auto& m : modes_with_tails()) {
    // A lone byte, one short of a block, one over a block and a longer tail: 1, 15, 17 and 35 for
    // a 16-byte block, 1, 7, 9 and 19 for an 8-byte one.
    for (const std::size_t n : {std::size_t{1}, m.block - 1, m.block + 1, 2 * m.block + 3}) {
      SCOPED_TRACE(m.name + ", " + std::to_string(n) + " bytes");
      const Bytes data = pattern(n);
      Bytes extended = data;
      extended.resize(round_up(n, m.block));

      // Rounding up adds at most 15 bytes, so n + 32 leaves at least 17 spare bytes in which a
      // write too far shows.
      EXPECT_EQ(written_extent(n + 32, [&](uint8_t* out) { m.encrypt(data.data(), n, out); }),
                extended.size());
      const Bytes ct = run(m.encrypt, data, extended.size());
      EXPECT_EQ(to_hex(ct), to_hex(run(m.encrypt, extended, extended.size())));

      EXPECT_EQ(written_extent(n + 32, [&](uint8_t* out) { m.decrypt(ct.data(), n, out); }), n);
      const Bytes head(ct.begin(), ct.begin() + static_cast<std::ptrdiff_t>(n));
      Bytes head_extended = head;
      // The cut-off ciphertext is decrypted as if zeros followed it, so the expected text is the
      // first n bytes of decrypting the zero-extended copy; in the cut block that is not the
      // original data.
      head_extended.resize(extended.size());
      const Bytes expected = run(m.decrypt, head_extended, extended.size());
      EXPECT_EQ(to_hex(run(m.decrypt, head, n)),
                to_hex(Bytes(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n))));

      EXPECT_EQ(to_hex(run(m.decrypt, ct, ct.size())), to_hex(extended));
    }
  }
}

TEST(PartialBlocks, InPlaceEqualsSeparateBuffers) {
  for (const auto& m : modes_with_tails()) {
    SCOPED_TRACE(m.name);
    const Bytes data = pattern(5 * m.block);
    Bytes buf = data;
    m.encrypt(buf.data(), buf.size(), buf.data());
    EXPECT_EQ(buf, run(m.encrypt, data, data.size()));
    // Decrypting CBC in place overwrites ciphertext that the next block still needs for its XOR,
    // so this fails if a function does not keep it aside.
    m.decrypt(buf.data(), buf.size(), buf.data());
    EXPECT_EQ(buf, data);
  }
}

// The SEED CBC example: 20 bytes encrypt to two blocks, the second being the
// encryption of the last 4 bytes and 12 zeros chained to the first.
TEST(PartialBlocks, SeedCbcOfTwentyBytes) {
  const Bytes data = pattern(20);
  const Bytes iv_before = kIv;
  Bytes iv = kIv;
  Bytes out(32);
  SEED_CBCEncrypt(data.data(), out.data(), &seed_schedule(), 20, iv.data());
  EXPECT_EQ(iv, iv_before);
  Bytes second(16);
  // Builds the CBC input of the second block by hand: data bytes 16 to 19, then zeros, each XORed
  // with the first ciphertext block. Its ECB encryption must equal bytes 16 to 31 of out.
  for (int i = 0; i < 16; ++i)
    second[i] = static_cast<uint8_t>((i < 4 ? data[16 + i] : 0) ^ out[i]);
  SEED_ECBEncrypt(second.data(), second.data(), &seed_schedule(), 16);
  EXPECT_EQ(to_hex(Bytes(out.begin() + 16, out.end())), to_hex(second));
}

TEST(IvHandling, SeedAriaAesReadTheIvAndNeverWriteIt) {
  // What the calls compute does not matter here; the plain data even serves as ciphertext. Only
  // the IV is compared, once, after all of them.
  const Bytes data = pattern(48);
  Bytes iv = kIv;
  Bytes out(48);
  SEED_CBCEncrypt(data.data(), out.data(), &seed_schedule(), 48, iv.data());
  SEED_CBCDecrypt(data.data(), out.data(), &seed_schedule(), 48, iv.data());
  // 40 bytes are two whole blocks and a residue of 8, so the residue step runs too.
  SEED_CBCResidueEncrypt(data.data(), out.data(), &seed_schedule(), 40, iv.data());
  SEED_CBCResidueDecrypt(data.data(), out.data(), &seed_schedule(), 40, iv.data());
  const AriaKeys& k = aria_keys(12);
  EXPECT_EQ(ARIA_CBCEncrypt(data.data(), out.data(), k.enc, 16, iv.data(), 12), 0);
  EXPECT_EQ(ARIA_CBCDecrypt(data.data(), out.data(), k.dec, 48, iv.data(), 12), 0);
  EXPECT_EQ(AES_CBCEncrypt(kKey.data(), 16, iv.data(), out.data(), 48), 0);
  EXPECT_EQ(AES_CBCDecrypt(kKey.data(), 32, iv.data(), out.data(), 48), 0);
  EXPECT_EQ(iv, kIv);
}

// HIGHT's CBC process leaves the last ciphertext block in the IV, so two
// calls continue one stream.
TEST(IvHandling, HightCbcCarriesTheChainInTheIv) {
  const uint8_t* ks = hight_schedule();
  const Bytes data = pattern(40);
  for (const uint32_t encrypt : {1u, 0u}) {
    SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
    Bytes whole_iv(kIv.begin(), kIv.begin() + 8);
    Bytes whole(40);
    HIGHT_CBCProcess(ks, encrypt, whole_iv.data(), data.data(), 40, whole.data());
    // The chain value is ciphertext in both directions: the output when encrypting, the input when
    // decrypting.
    const Bytes& ciphertext = encrypt ? whole : data;
    EXPECT_EQ(whole_iv, Bytes(ciphertext.end() - 8, ciphertext.end()));

    Bytes iv(kIv.begin(), kIv.begin() + 8);
    Bytes split(40);
    // Splits at a block boundary, two blocks and then three; the second call relies on the IV that
    // the first one left.
    HIGHT_CBCProcess(ks, encrypt, iv.data(), data.data(), 16, split.data());
    HIGHT_CBCProcess(ks, encrypt, iv.data(), data.data() + 16, 24, split.data() + 16);
    EXPECT_EQ(split, whole);
    EXPECT_EQ(iv, whole_iv);
  }
}

// CBC with a residual block: whole blocks as CBC, the remaining r bytes XORed
// with the encryption of the last ciphertext block (or of the IV).
TEST(ResidueCbc, TailIsXoredWithTheEncryptedLastBlock) {
  const SEED_KEY_SCHEDULE* s = &seed_schedule();
  // 5 has no whole block, 16 has no residue, 20 leaves 4 bytes and 37 leaves 5.
  for (const uint32_t n : {5u, 16u, 20u, 37u}) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    const Bytes data = pattern(n);
    const uint32_t whole = n / 16 * 16;
    const std::size_t out_size = round_up(n, 16);
    EXPECT_EQ(written_extent(out_size + 16,
                             [&](uint8_t* out) {
                               SEED_CBCResidueEncrypt(data.data(), out, s, n, kIv.data());
                             }),
              out_size);
    Bytes ct(out_size);
    SEED_CBCResidueEncrypt(data.data(), ct.data(), s, n, kIv.data());

    Bytes cbc(whole);
    SEED_CBCEncrypt(data.data(), cbc.data(), s, whole, kIv.data());
    EXPECT_EQ(Bytes(ct.begin(), ct.begin() + whole), cbc);
    if (whole != n) {
      // With n = 5 no ciphertext block exists yet, so the IV is what gets encrypted.
      Bytes stream = whole == 0 ? kIv : Bytes(cbc.end() - 16, cbc.end());
      SEED_ECBEncrypt(stream.data(), stream.data(), s, 16);
      for (uint32_t i = 0; i < 16; ++i) {
        // Encryption fills the last block: past the data the plaintext counts as 0, so ct holds
        // the bare stream byte there. For n = 20, bytes 20 to 31 are such bytes.
        const uint8_t p = whole + i < n ? data[whole + i] : 0;
        EXPECT_EQ(ct[whole + i], p ^ stream[i]) << "byte " << whole + i;
      }
    }

    // Decryption needs just the first n bytes; the filler after them is dropped, and the output is
    // n bytes too.
    const Bytes head(ct.begin(), ct.begin() + n);
    EXPECT_EQ(written_extent(n + 16,
                             [&](uint8_t* out) {
                               SEED_CBCResidueDecrypt(head.data(), out, s, n, kIv.data());
                             }),
              n);
    Bytes back(n);
    SEED_CBCResidueDecrypt(head.data(), back.data(), s, n, kIv.data());
    EXPECT_EQ(back, data);
  }
}

TEST(EmptyInput, WritesNothing) {
  // The input is a real block, so the length of 0 alone must keep the functions from writing.
  const Bytes data = pattern(16);
  EXPECT_EQ(written_extent(
                32, [&](uint8_t* out) { SEED_ECBEncrypt(data.data(), out, &seed_schedule(), 0); }),
            0u);
  EXPECT_EQ(written_extent(32,
                           [&](uint8_t* out) {
                             SEED_CBCDecrypt(data.data(), out, &seed_schedule(), 0, kIv.data());
                           }),
            0u);
  EXPECT_EQ(written_extent(32,
                           [&](uint8_t* out) {
                             HIGHT_ECBProcess(hight_schedule(), 1, nullptr, data.data(), 0, out);
                           }),
            0u);
}

// ARIA's mode functions refuse, writing nothing, what they cannot process.
TEST(AriaResults, RefusalsWriteNothing) {
  const AriaKeys& k = aria_keys(12);
  const Bytes data = pattern(32);
  struct Case {
    const char* what;
    const uint8_t* in;
    bool null_out;
    const uint8_t* rk;
    int32_t length;
    const uint8_t* iv;
    int32_t rounds;
  };
  // Each row spoils one argument of a valid call with 16 bytes, 12 rounds and good pointers, so a
  // refusal can be traced to that argument.
  const Case cases[] = {
      {"null input", nullptr, false, k.enc, 16, kIv.data(), 12},
      {"null output", data.data(), true, k.enc, 16, kIv.data(), 12},
      {"null round keys", data.data(), false, nullptr, 16, kIv.data(), 12},
      {"length 0", data.data(), false, k.enc, 0, kIv.data(), 12},
      {"negative length", data.data(), false, k.enc, -16, kIv.data(), 12},
      {"13 rounds", data.data(), false, k.enc, 16, kIv.data(), 13},
      {"18 rounds", data.data(), false, k.enc, 16, kIv.data(), 18},
  };
  using AriaFn =
      int (*)(const uint8_t*, uint8_t*, const uint8_t*, int32_t, const uint8_t*, int32_t);
  for (const AriaFn fn : {AriaFn{ARIA_CBCEncrypt}, AriaFn{ARIA_CBCDecrypt}, AriaFn{ARIA_ECBEncrypt},
                          AriaFn{ARIA_ECBDecrypt}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Starts at 0 so that the -1 checked below must come from the call.
      int rc = 0;
      EXPECT_EQ(written_extent(48,
                               [&](uint8_t* out) {
                                 rc = fn(c.in, c.null_out ? nullptr : out, c.rk, c.length, c.iv,
                                         c.rounds);
                               }),
                0u);
      EXPECT_EQ(rc, -1);
    }
  }
  Bytes out(32);
  // Only CBC refuses a null IV, so this case stays out of the table shared with ECB.
  EXPECT_EQ(ARIA_CBCEncrypt(data.data(), out.data(), k.enc, 16, nullptr, 12), -1);
  EXPECT_EQ(ARIA_ECBEncrypt(data.data(), out.data(), k.enc, 16, nullptr, 12),
            0);  // ECB needs no IV
  EXPECT_EQ(ARIA_ECBEncryptBlocks(data.data(), out.data(), k.enc, 20, 12), 0);
  EXPECT_EQ(ARIA_ECBDecryptBlocks(data.data(), out.data(), nullptr, 16, 12), -1);
}

TEST(AriaResults, BadRoundCountsTouchNothing) {
  uint8_t rk[ARIA_ROUND_KEYS_SIZE];
  for (const int32_t rounds : {13, 0, 10, 18}) {
    SCOPED_TRACE(rounds);
    // Known filler: if either setter wrote round keys, the count of 0xcc bytes below would drop.
    std::fill(std::begin(rk), std::end(rk), 0xcc);
    ARIA_SetEncryptKey(kKey.data(), rk, rounds);
    ARIA_SetDecryptKey(kKey.data(), rk, rounds);
    EXPECT_EQ(std::count(std::begin(rk), std::end(rk), 0xcc), ARIA_ROUND_KEYS_SIZE);
    const Bytes block = pattern(16);
    // The keys are good 12-round ones, so the round count is the only reason for ARIA_Crypt to
    // write nothing.
    EXPECT_EQ(
        written_extent(
            16, [&](uint8_t* out) { ARIA_Crypt(block.data(), aria_keys(12).enc, out, rounds); }),
        0u);
  }
}

// AES works in place on whole blocks only and leaves the rest of the data.
TEST(AesModes, WholeBlocksInPlaceTheRestUntouched) {
  const Bytes data = pattern(20);
  Bytes buf = data;
  ASSERT_EQ(AES_CBCEncrypt(kKey.data(), 24, kIv.data(), buf.data(), 20), 0);
  EXPECT_EQ(Bytes(buf.begin() + 16, buf.end()), Bytes(data.begin() + 16, data.end()));
  Bytes first(data.begin(), data.begin() + 16);
  ASSERT_EQ(AES_CBCEncrypt(kKey.data(), 24, kIv.data(), first.data(), 16), 0);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 16), first);
  // The tail was never encrypted, so undoing the first block restores all 20 bytes.
  ASSERT_EQ(AES_CBCDecrypt(kKey.data(), 24, kIv.data(), buf.data(), 20), 0);
  EXPECT_EQ(buf, data);

  // None of these lengths holds a whole block. AES reports success and does nothing, where ARIA
  // returns -1 for 0 and negative lengths.
  for (const int32_t n : {0, -16, 15}) {
    buf = data;
    EXPECT_EQ(AES_ECBEncrypt(kKey.data(), 16, buf.data(), n), 0);
    EXPECT_EQ(buf, data) << n;
  }
}

// A key of any other length fails and leaves the data as it was (rather than
// running on round keys that were never set).
TEST(AesModes, BadKeyLengthFailsAndDoesNothing) {
  const Bytes data = pattern(48);
  // 33 and 64 exceed the 32 bytes of kKey, so the length has to be refused before that much key is
  // read.
  for (const uint32_t key_length : {0u, 8u, 15u, 17u, 20u, 31u, 33u, 64u}) {
    SCOPED_TRACE(key_length);
    Bytes buf = data;
    EXPECT_EQ(AES_CBCEncrypt(kKey.data(), key_length, kIv.data(), buf.data(), 48), -1);
    EXPECT_EQ(AES_CBCDecrypt(kKey.data(), key_length, kIv.data(), buf.data(), 48), -1);
    EXPECT_EQ(AES_ECBEncrypt(kKey.data(), key_length, buf.data(), 48), -1);
    EXPECT_EQ(AES_ECBDecrypt(kKey.data(), key_length, buf.data(), 48), -1);
    EXPECT_EQ(buf, data);
  }
  // A null key, IV or data pointer is refused with -1 as well, even when the key length is good.
  Bytes buf = data;
  EXPECT_EQ(AES_ECBEncrypt(nullptr, 16, buf.data(), 48), -1);
  EXPECT_EQ(AES_CBCEncrypt(kKey.data(), 16, nullptr, buf.data(), 48), -1);
  EXPECT_EQ(AES_ECBDecrypt(kKey.data(), 16, nullptr, 48), -1);
  EXPECT_EQ(buf, data);
}

TEST(AesModes, BadKeyBitsSetNoRoundKeys) {
  uint32_t rk[AES_MAX_ROUND_KEY_WORDS];
  for (const int32_t bits : {0, 64, 127, 160, 255, 512}) {
    SCOPED_TRACE(bits);
    std::fill(std::begin(rk), std::end(rk), 0xcccccccc);
    // The setters answer 0 for a size they do not know, and the filler shows that they wrote
    // nothing.
    EXPECT_EQ(AES_SetEncryptKey(rk, kKey.data(), bits), 0);
    EXPECT_EQ(AES_SetDecryptKey(rk, kKey.data(), bits), 0);
    EXPECT_EQ(std::count(std::begin(rk), std::end(rk), 0xccccccccu), AES_MAX_ROUND_KEY_WORDS);
    const Bytes block = pattern(16);
    // rk holds only the filler here; the block functions must go by bits and stop before writing
    // any output.
    EXPECT_EQ(
        written_extent(16, [&](uint8_t* out) { AES_EncryptBlock(rk, bits, block.data(), out); }),
        0u);
    EXPECT_EQ(
        written_extent(16, [&](uint8_t* out) { AES_DecryptBlock(rk, bits, block.data(), out); }),
        0u);
  }
}

}  // namespace
