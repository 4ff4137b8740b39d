// HIGHT streaming and one-shot functions: PKCS#5 padding, the held-back last
// block of decryption, output sizes and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cipher/block/hight.h"
#include "support/vector_file.h"
#include "written.h"

namespace {

using block_test::written_extent;
using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

// The two one-shot adapters for CBC and the stream tests all read this key and IV directly, so
// ciphertext from one path can be compared with that of another. The IV is 8 bytes, one HIGHT
// block.
const Bytes kKey = from_hex("88e34f8f081779f1e9f394370ad40589");
const Bytes kIv = from_hex("268d66a735a81a81");

// Test data that is the same on each run. The step of 5 is odd, so the byte values repeat only
// after 256 bytes and no two 8-byte blocks of a message here are equal; a swapped or repeated
// block therefore shows up in a comparison.
Bytes pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x21 + 5 * i);
  return b;
}

// Integer division drops the partial block before one full block is added: 5 gives 0 + 8 = 8, 8
// gives 8 + 8 = 16, and 0 gives 8.
uint32_t padded_size(std::size_t n) { return static_cast<uint32_t>(n / 8 * 8 + 8); }

// Gives ECB and CBC one signature so that a test can loop over both. The second parameter stands
// in the IV's place but no adapter below reads it, which is why the tests pass nullptr there. The
// returned number is the output length, with 0 for a failure.
struct OneShot {
  const char* name;
  uint32_t (*encrypt)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
  uint32_t (*decrypt)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
  // The same over whole blocks without padding.
  void (*raw)(const uint8_t* key, uint32_t encrypt, const uint8_t* in, uint32_t length,
              uint8_t* out);
};

uint32_t ecb_encrypt(const uint8_t* key, const uint8_t*, const uint8_t* in, uint32_t n,
                     uint8_t* out) {
  return HIGHT_ECBEncrypt(key, 0, in, n, out);
}
uint32_t ecb_decrypt(const uint8_t* key, const uint8_t*, const uint8_t* in, uint32_t n,
                     uint8_t* out) {
  return HIGHT_ECBDecrypt(key, 0, in, n, out);
}
// Takes the IV from kIv, not from its unnamed parameter, so the nullptr the tests pass does not
// reach the library.
uint32_t cbc_encrypt(const uint8_t* key, const uint8_t*, const uint8_t* in, uint32_t n,
                     uint8_t* out) {
  return HIGHT_CBCEncrypt(key, kIv.data(), in, n, out);
}
uint32_t cbc_decrypt(const uint8_t* key, const uint8_t*, const uint8_t* in, uint32_t n,
                     uint8_t* out) {
  return HIGHT_CBCDecrypt(key, kIv.data(), in, n, out);
}
// Adds no padding, so the caller must pass a multiple of 8 bytes. The tests use it to build
// expected ciphertext from hand-padded data and to encrypt blocks whose padding is deliberately
// wrong.
void ecb_raw(const uint8_t* key, uint32_t encrypt, const uint8_t* in, uint32_t n, uint8_t* out) {
  uint8_t ks[HIGHT_KEY_SCHEDULE_SIZE];
  HIGHT_SetKey(key, ks);
  HIGHT_ECBProcess(ks, encrypt, nullptr, in, n, out);
}
void cbc_raw(const uint8_t* key, uint32_t encrypt, const uint8_t* in, uint32_t n, uint8_t* out) {
  uint8_t ks[HIGHT_KEY_SCHEDULE_SIZE];
  HIGHT_SetKey(key, ks);
  // Working on a local copy keeps the shared kIv unchanged, so each call starts the chain from the
  // same value.
  Bytes iv = kIv;
  HIGHT_CBCProcess(ks, encrypt, iv.data(), in, n, out);
}

// The names are more than labels: the stream tests compare them with "CBC" to pick the functions
// to call, and anything else is run as ECB.
const OneShot kOneShots[] = {
    {"ECB", ecb_encrypt, ecb_decrypt, ecb_raw},
    {"CBC", cbc_encrypt, cbc_decrypt, cbc_raw},
};

// Encryption pads to the next multiple of 8 (a whole block of 0x08 for
// whole-block input) and writes exactly that; decryption returns the data,
// with the padding bytes left in the output behind it.
TEST(HightOneShot, PadsAndRoundTrips) {
  for (const auto& m : kOneShots) {
    // The sizes lie on both sides of the block boundary: 7 needs one padding byte, 8 needs a whole
    // extra block, and 9 needs seven bytes.
    for (const std::size_t n : {1, 5, 7, 8, 9, 16, 23, 40}) {
      SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(n) + " bytes");
      const Bytes data = pattern(n);
      const uint32_t size = padded_size(n);
      // The padded size is at most n + 8, so the limit of n + 16 leaves at least 8 bytes in which
      // a write past the end can show. The inner check covers the returned length, the outer one
      // the bytes really written.
      EXPECT_EQ(written_extent(n + 16,
                               [&](uint8_t* out) {
                                 EXPECT_EQ(m.encrypt(kKey.data(), nullptr, data.data(),
                                                     static_cast<uint32_t>(n), out),
                                           size);
                               }),
                size);
      Bytes ct(size);
      m.encrypt(kKey.data(), nullptr, data.data(), static_cast<uint32_t>(n), ct.data());

      Bytes padded = data;
      // Count and value of the padding are the same number. For n = 5 the size is 8, so three
      // bytes of 0x03 are appended; encrypting that without padding must equal what the one-shot
      // call made from the bare data.
      padded.resize(size, static_cast<uint8_t>(size - n));
      Bytes expected(size);
      m.raw(kKey.data(), 1, padded.data(), size, expected.data());
      EXPECT_EQ(to_hex(ct), to_hex(expected));

      // The 16 bytes beyond the ciphertext size keep their 0xee mark unless decryption writes too
      // far. For n = 5 the call returns 5 yet fills 8 bytes, the last three being padding.
      Bytes back(size + 16, 0xee);
      EXPECT_EQ(m.decrypt(kKey.data(), nullptr, ct.data(), size, back.data()), n);
      EXPECT_EQ(to_hex(Bytes(back.begin(), back.begin() + size)), to_hex(padded));
      EXPECT_EQ(Bytes(back.begin() + size, back.end()), Bytes(16, 0xee));
    }
  }
}

// The empty message is one block of padding, as PKCS#5 has it, and decrypts
// back to nothing. The length-returning decryption cannot tell that from a
// failure; the Ex forms can.
TEST(HightOneShot, EmptyMessage) {
  // The ciphertext constants in the table below belong to this key and IV, so neither can be
  // changed without replacing them.
  const Bytes key = from_hex("000102030405060708090a0b0c0d0e0f");
  const Bytes iv = from_hex("0001020304050607");
  // The two decryption forms differ in how they report: decrypt returns a status and stores the
  // length through n, while decrypt_length has just the one return value for both.
  struct Case {
    const char* name;
    uint32_t (*encrypt)(const Bytes& key, const Bytes& iv, const uint8_t* in, uint8_t* out);
    int (*decrypt)(const Bytes& key, const Bytes& iv, const Bytes& in, uint8_t* out, uint32_t* n);
    uint32_t (*decrypt_length)(const Bytes& key, const Bytes& iv, const Bytes& in, uint8_t* out);
    const char* ciphertext;
  };
  const Case cases[] = {
      {"ECB",
       [](const Bytes& k, const Bytes&, const uint8_t* in, uint8_t* out) {
         return HIGHT_ECBEncrypt(k.data(), 0, in, 0, out);
       },
       [](const Bytes& k, const Bytes&, const Bytes& in, uint8_t* out, uint32_t* n) {
         return HIGHT_ECBDecryptEx(k.data(), 0, in.data(), static_cast<uint32_t>(in.size()), out,
                                   n);
       },
       [](const Bytes& k, const Bytes&, const Bytes& in, uint8_t* out) {
         return HIGHT_ECBDecrypt(k.data(), 0, in.data(), static_cast<uint32_t>(in.size()), out);
       },
       "ea5e08900e0c962d"},
      {"CBC",
       [](const Bytes& k, const Bytes& v, const uint8_t* in, uint8_t* out) {
         return HIGHT_CBCEncrypt(k.data(), v.data(), in, 0, out);
       },
       [](const Bytes& k, const Bytes& v, const Bytes& in, uint8_t* out, uint32_t* n) {
         return HIGHT_CBCDecryptEx(k.data(), v.data(), in.data(), static_cast<uint32_t>(in.size()),
                                   out, n);
       },
       [](const Bytes& k, const Bytes& v, const Bytes& in, uint8_t* out) {
         return HIGHT_CBCDecrypt(k.data(), v.data(), in.data(), static_cast<uint32_t>(in.size()),
                                 out);
       },
       "be549a395a18270e"},
  };
  // An array cannot have zero elements, so one unused byte supplies a non-null pointer for the
  // empty message.
  const uint8_t none[1] = {0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a length of 0 the input pointer must not matter, so a real and a null one have to give
    // the same block. The cast is needed because a bare nullptr would give the list two different
    // element types.
    for (const uint8_t* in : {none, static_cast<const uint8_t*>(nullptr)}) {
      Bytes ct(16, 0xee);
      ASSERT_EQ(c.encrypt(key, iv, in, ct.data()), 8u);
      // The sixteen hex digits are the 8 marked bytes after the single ciphertext block, which
      // must be left as they were.
      EXPECT_EQ(to_hex(ct), std::string(c.ciphertext) + "eeeeeeeeeeeeeeee");
    }
    const Bytes ct = from_hex(c.ciphertext);
    Bytes out(8);
    // Starting from 99 shows that a successful call really stores the 0; a variable that began at
    // 0 would pass even if it were not written.
    uint32_t n = 99;
    EXPECT_EQ(c.decrypt(key, iv, ct, out.data(), &n), 1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(to_hex(out), "0808080808080808");  // the padding stays in the output
    EXPECT_EQ(c.decrypt_length(key, iv, ct, out.data()), 0u);

    // No ciphertext at all is not a message; nor is a bad padding block.
    n = 99;
    EXPECT_EQ(c.decrypt(key, iv, Bytes(), out.data(), &n), 0);
    EXPECT_EQ(c.decrypt(key, iv, from_hex("0001020304050607"), out.data(), &n), 0);
    // Checked once for both calls above: a failed decryption leaves the caller's length alone.
    EXPECT_EQ(n, 99u);
  }
  uint8_t out[16];
  uint32_t n = 0;
  // For encryption a return of 0 is unambiguous, since even the empty message yields 8 bytes.
  EXPECT_EQ(HIGHT_CBCEncrypt(kKey.data(), nullptr, none, 1, out), 0u);
  EXPECT_EQ(HIGHT_ECBEncrypt(nullptr, 0, none, 1, out), 0u);
  EXPECT_EQ(HIGHT_ECBDecryptEx(kKey.data(), 0, none, 8, out, nullptr), 0);
  EXPECT_EQ(HIGHT_CBCDecryptEx(kKey.data(), nullptr, none, 8, out, &n), 0);
}

// Padding that is not 1 to 8 equal bytes, and input that is not whole
// blocks, fail the decryption.
TEST(HightOneShot, BadPaddingFails) {
  struct Case {
    const char* what;
    Bytes last_block;
  };
  // The last byte states the padding length, and each case breaks a rule on it: 9 is more than a
  // block, 0 is less than one byte, 02 asks for two equal bytes but finds 03 before it, and 07
  // asks for seven but finds 08.
  const Case cases[] = {
      {"pad byte 9", from_hex("0909090909090909")},
      {"pad byte 0", from_hex("4142434445464700")},
      {"03 03 02", from_hex("4142434445030302")},
      {"08 with a stray byte", from_hex("0808080808080807")},
  };
  for (const auto& m : kOneShots) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(m.name) + ": " + c.what);
      Bytes plain = pattern(8);
      plain.insert(plain.end(), c.last_block.begin(), c.last_block.end());
      Bytes ct(16);
      // The unpadded function is needed here, because the normal encryption would append valid
      // padding after the bad block and the decryption would then succeed.
      m.raw(kKey.data(), 1, plain.data(), 16, ct.data());
      Bytes out(16);
      // Well-formed padding on 16 bytes would give a length from 8 to 15, so 0 can only mean that
      // the call failed.
      EXPECT_EQ(m.decrypt(kKey.data(), nullptr, ct.data(), 16, out.data()), 0u);
    }
    const Bytes ct = pattern(12);
    Bytes out(12);
    EXPECT_EQ(m.decrypt(kKey.data(), nullptr, ct.data(), 12, out.data()), 0u)
        << m.name << ": 12 bytes";
  }
}

// Decryption fed 3 + 5 + 8 bytes: nothing, then a held block, then the held
// block goes out as the new one is held; the final writes its data part.
TEST(HightStream, DecryptionHoldsTheLastBlockBack) {
  const Bytes data = pattern(13);
  Bytes ct(16);
  ASSERT_EQ(HIGHT_CBCEncrypt(kKey.data(), kIv.data(), data.data(), 13, ct.data()), 16u);

  HIGHT_CTX ctx;
  ASSERT_EQ(HIGHT_CBCInit(&ctx, 0, kKey.data(), kIv.data()), 1);
  Bytes out(32);
  uint32_t total = 0;
  // A full block cannot be released at once, since it may be the last one, whose padding has to be
  // removed. After 3 + 5 bytes the first block is complete but held, giving 0; the next 8 bytes
  // prove it was not the last, so it goes out.
  const uint32_t expected_lengths[] = {0, 0, 8};
  std::size_t pos = 0;
  int step = 0;
  for (const uint32_t piece : {3u, 5u, 8u}) {
    uint32_t n = 99;
    ASSERT_EQ(
        HIGHT_CBCUpdate(&ctx, ct.data() + pos, static_cast<int32_t>(piece), out.data() + total, &n),
        1);
    EXPECT_EQ(n, expected_lengths[step++]);
    pos += piece;
    total += n;
  }
  EXPECT_EQ(ctx.held, 1u);
  uint32_t n = 99;
  ASSERT_EQ(HIGHT_CBCFinal(&ctx, out.data() + total, &n), 1);
  // The 16 bytes of ciphertext carry 13 of data and 3 of padding. Eight were written by the
  // updates, which leaves 5 for the final call.
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + total + n), data);
}

// Empty chunks are no-ops in both directions, wherever they fall: before
// any data, between chunks, and after the block a decryption holds back.
TEST(HightStream, EmptyUpdatesChangeNothing) {
  const Bytes data = pattern(13);
  for (const auto& m : kOneShots) {
    SCOPED_TRACE(m.name);
    const bool cbc = std::string(m.name) == "CBC";
    // These three lambdas hide the choice of mode, so that run below can be written once for both.
    auto init = [&](HIGHT_CTX* ctx, uint32_t encrypt) {
      return cbc ? HIGHT_CBCInit(ctx, encrypt, kKey.data(), kIv.data())
                 : HIGHT_ECBInit(ctx, encrypt, kKey.data(), 0);
    };
    auto update = [&](HIGHT_CTX* ctx, const uint8_t* in, int32_t len, uint8_t* out, uint32_t* n) {
      return cbc ? HIGHT_CBCUpdate(ctx, in, len, out, n) : HIGHT_ECBUpdate(ctx, in, len, out, n);
    };
    auto final = [&](HIGHT_CTX* ctx, uint8_t* out, uint32_t* n) {
      return cbc ? HIGHT_CBCFinal(ctx, out, n) : HIGHT_ECBFinal(ctx, out, n);
    };
    // Chunks of 0, 5, 0, 8, 0 bytes; an empty chunk passes null pointers.
    auto run = [&](uint32_t encrypt, const Bytes& in) {
      HIGHT_CTX ctx;
      EXPECT_EQ(init(&ctx, encrypt), 1);
      // Encryption makes more bytes than it is given, 16 from 13, so the buffer must be larger
      // than the input.
      Bytes out(in.size() + 16);
      uint32_t total = 0, n = 0;
      std::size_t pos = 0;
      // The fourth chunk is whatever remains: 8 bytes when encrypting the 13, but 11 when
      // decrypting the 16. The input must have at least 5 bytes or the subtraction would wrap
      // around. In decryption the last empty chunk arrives while a block is held and must not
      // release it.
      for (const std::size_t piece :
           {std::size_t{0}, std::size_t{5}, std::size_t{0}, in.size() - 5, std::size_t{0}}) {
        n = 99;
        const bool empty = piece == 0;
        EXPECT_EQ(update(&ctx, empty ? nullptr : in.data() + pos, static_cast<int32_t>(piece),
                         empty ? nullptr : out.data() + total, &n),
                  1);
        if (empty) {
          EXPECT_EQ(n, 0u);
        }
        pos += piece;
        total += n;
      }
      EXPECT_EQ(final(&ctx, out.data() + total, &n), 1);
      // Cuts the buffer to the bytes reported by the updates and the final call, so the comparison
      // also checks those lengths.
      out.resize(total + n);
      return out;
    };
    Bytes ct(16);
    ASSERT_EQ(m.encrypt(kKey.data(), nullptr, data.data(), 13, ct.data()), 16u);
    EXPECT_EQ(to_hex(run(1, data)), to_hex(ct));
    EXPECT_EQ(to_hex(run(0, ct)), to_hex(data));
  }
}

// Any split of the input gives the one-shot result, both ways.
TEST(HightStream, SplitsEqualOneShot) {
  const Bytes data = pattern(37);
  for (const auto& m : kOneShots) {
    const bool cbc = std::string(m.name) == "CBC";
    Bytes ct(40);
    ASSERT_EQ(m.encrypt(kKey.data(), nullptr, data.data(), 37, ct.data()), 40u);
    // Each list must add up to 37, as the pieces move through the data without a bounds check.
    // They cover single bytes, pieces that end inside a block and pieces that end on a boundary.
    // The first vector is spelled out because it gives the whole list its element type.
    for (const std::vector<uint32_t>& pieces :
         {std::vector<uint32_t>{37}, {1, 1, 35}, {7, 9, 21}, {8, 8, 8, 13}, {16, 21}}) {
      SCOPED_TRACE(m.name);
      HIGHT_CTX ctx;
      ASSERT_EQ(cbc ? HIGHT_CBCInit(&ctx, 1, kKey.data(), kIv.data())
                    : HIGHT_ECBInit(&ctx, 1, kKey.data(), 0),
                1);
      Bytes out(48);
      uint32_t total = 0;
      std::size_t pos = 0;
      for (const uint32_t piece : pieces) {
        uint32_t n = 0;
        const auto len = static_cast<int32_t>(piece);
        ASSERT_EQ(cbc ? HIGHT_CBCUpdate(&ctx, data.data() + pos, len, out.data() + total, &n)
                      : HIGHT_ECBUpdate(&ctx, data.data() + pos, len, out.data() + total, &n),
                  1);
        pos += piece;
        total += n;
      }
      uint32_t n = 0;
      ASSERT_EQ(cbc ? HIGHT_CBCFinal(&ctx, out.data() + total, &n)
                    : HIGHT_ECBFinal(&ctx, out.data() + total, &n),
                1);
      EXPECT_EQ(to_hex(Bytes(out.begin(), out.begin() + total + n)), to_hex(ct));

      // The same context is set up again straight after its final call, so this also checks that
      // nothing left from the encryption affects the decryption.
      ASSERT_EQ(cbc ? HIGHT_CBCInit(&ctx, 0, kKey.data(), kIv.data())
                    : HIGHT_ECBInit(&ctx, 0, kKey.data(), 0),
                1);
      total = 0;
      pos = 0;
      // The pieces add up to the 40 ciphertext bytes: 5 stops inside a block, 11 more reaches the
      // boundary at 16, and 24 brings three whole blocks at once. The plaintext overwrites the
      // encryption output in out, while ct stays intact as the source.
      for (const uint32_t piece : {5u, 11u, 24u}) {
        ASSERT_EQ(cbc ? HIGHT_CBCUpdate(&ctx, ct.data() + pos, static_cast<int32_t>(piece),
                                        out.data() + total, &n)
                      : HIGHT_ECBUpdate(&ctx, ct.data() + pos, static_cast<int32_t>(piece),
                                        out.data() + total, &n),
                  1);
        pos += piece;
        total += n;
      }
      ASSERT_EQ(cbc ? HIGHT_CBCFinal(&ctx, out.data() + total, &n)
                    : HIGHT_ECBFinal(&ctx, out.data() + total, &n),
                1);
      EXPECT_EQ(Bytes(out.begin(), out.begin() + total + n), data);
    }
  }
}

// Functions that take a context return 1 for success and 0 for a refusal. A valid init stands
// between the init refusals and the update ones, so that each update is refused for its own
// argument and not for an unprepared context.
TEST(HightStream, RefusesMissingArguments) {
  HIGHT_CTX ctx;
  uint8_t buf[16] = {};
  uint32_t n = 0;
  EXPECT_EQ(HIGHT_ECBInit(nullptr, 1, kKey.data(), 0), 0);
  EXPECT_EQ(HIGHT_ECBInit(&ctx, 1, nullptr, 0), 0);
  EXPECT_EQ(HIGHT_CBCInit(&ctx, 1, kKey.data(), nullptr), 0);
  ASSERT_EQ(HIGHT_ECBInit(&ctx, 1, kKey.data(), 0), 1);
  EXPECT_EQ(HIGHT_ECBUpdate(&ctx, buf, -1, buf, &n), 0);
  // The length pointer is required even for an empty chunk, although the data pointers may then be
  // null, as EmptyUpdatesChangeNothing shows.
  EXPECT_EQ(HIGHT_ECBUpdate(&ctx, buf, 0, buf, nullptr), 0);
  EXPECT_EQ(HIGHT_ECBUpdate(&ctx, nullptr, 8, buf, &n), 0);
  EXPECT_EQ(HIGHT_ECBUpdate(&ctx, buf, 8, buf, nullptr), 0);
  EXPECT_EQ(HIGHT_ECBFinal(nullptr, buf, &n), 0);
  // A decryption with nothing held has nothing to finish.
  ASSERT_EQ(HIGHT_ECBInit(&ctx, 0, kKey.data(), 0), 1);
  EXPECT_EQ(HIGHT_ECBFinal(&ctx, buf, &n), 0);
}

}  // namespace
