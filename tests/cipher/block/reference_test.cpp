// Randomised differential tests against independent implementations: OpenSSL
// libcrypto for SEED (legacy provider), ARIA and AES, Crypto++ for HIGHT.
// Native build only.
#include <cryptopp/filters.h>
#include <cryptopp/hight.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/modes.h>
#include <openssl/provider.h>

#include <memory>
#include <string>

#include "block_runner.h"
#include "cipher/block/hight.h"
#include "cipher/block/seed.h"
#include "support/seeded_random.h"
#include "support/vector_file.h"

namespace {

using block_test::Bytes;
using block_test::Dir;
using block_test::Mode;
using tk_test::to_hex;

// --- OpenSSL ---------------------------------------------------------------

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// SEED lives in the legacy provider; both stay loaded until the program ends.
class Providers {
 public:
  // Loading any provider explicitly stops OpenSSL from loading the default one on its own, so both
  // are named; with legacy alone, ARIA and AES could not be fetched.
  Providers()
      : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")),
        default_(OSSL_PROVIDER_load(nullptr, "default")) {}
  ~Providers() {
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
  }
  // A copy would unload the same two handles a second time.
  Providers(const Providers&) = delete;
  Providers& operator=(const Providers&) = delete;
  bool loaded() const { return legacy_ != nullptr && default_ != nullptr; }

 private:
  // Null when the load failed, which loaded() reports and the destructor skips.
  OSSL_PROVIDER* legacy_;
  OSSL_PROVIDER* default_;
};

// The function-local static loads the providers on the first call, and later calls reuse them.
// ASSERT_TRUE compiles only in a function returning void, so the check cannot sit in evp_context
// itself.
void load_providers() {
  static const Providers providers;
  ASSERT_TRUE(providers.loaded());
}

// An empty iv reaches OpenSSL as a null pointer, as suits ECB.
CipherCtx evp_context(const std::string& name, bool encrypt, const Bytes& key, const Bytes& iv) {
  load_providers();
  // Released on return; the initialised context holds its own reference to the fetched cipher.
  const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(
      EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr));
  EXPECT_NE(cipher, nullptr) << name;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  EXPECT_EQ(EVP_CipherInit_ex2(ctx.get(), cipher.get(), key.data(),
                               iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0, nullptr),
            1);
  // Padding is on by default: encryption would append a block to whole-block data and decryption
  // would check and strip the last one, so the lengths would no longer match ours.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  return ctx;
}

// Runs a whole message through a fresh context. With padding off, ECB and CBC input must be a
// multiple of 16 bytes or EVP_CipherFinal_ex fails, so callers with partial blocks extend them
// first.
Bytes evp(const std::string& name, bool encrypt, const Bytes& key, const Bytes& iv,
          const Bytes& in) {
  const CipherCtx ctx = evp_context(name, encrypt, key, iv);
  // One block of room beyond the input, trimmed below to what the two calls report; for whole
  // blocks the final call adds nothing.
  Bytes out(in.size() + 16);
  int n = 0, m = 0;
  EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n, &m), 1);
  out.resize(static_cast<std::size_t>(n + m));
  return out;
}

// The suffix completes an OpenSSL cipher name: "ARIA-192-" with kCbc gives "ARIA-192-CBC". CFB
// without a number means full 128-bit feedback there.
const char* mode_suffix(Mode mode) {
  switch (mode) {
    case Mode::kEcb:
      return "ECB";
    case Mode::kCbc:
      return "CBC";
    case Mode::kCfb:
      return "CFB";
    case Mode::kOfb:
      return "OFB";
  }
  return "";
}

// --- random inputs -----------------------------------------------------------

class Random : public tk_test::SeededRandom {
 public:
  // The seed is constant and each test builds its own generator, so its inputs do not depend on
  // which tests ran before.
  Random() : SeededRandom(20261101) {}
};

constexpr int kRounds = 40;

// Whole-block data of 1 to 8 blocks, random keys and IVs, both directions.
void compare_whole_blocks(const std::string& openssl_prefix, block_test::Runner ours,
                          std::size_t key_length, std::initializer_list<Mode> modes) {
  Random rnd;
  for (const Mode mode : modes) {
    const std::string name = openssl_prefix + mode_suffix(mode);
    SCOPED_TRACE(name);
    for (int i = 0; i < kRounds; ++i) {
      const Bytes key = rnd.bytes(key_length);
      // For ECB the empty IV tells evp to pass none, while our runner is still handed 16 zero
      // bytes.
      const Bytes iv = mode == Mode::kEcb ? Bytes() : rnd.bytes(16);
      const Bytes data = rnd.bytes(16 * rnd.between(1, 8));
      const Bytes our_iv = iv.empty() ? Bytes(16) : iv;
      // The same random bytes serve as plaintext and as ciphertext. Without padding any
      // whole-block input can be decrypted, so the decryption check does not rely on our
      // encryption being right.
      EXPECT_EQ(to_hex(ours(mode, Dir::kEncrypt, key, our_iv, data)),
                to_hex(evp(name, true, key, iv, data)));
      EXPECT_EQ(to_hex(ours(mode, Dir::kDecrypt, key, our_iv, data)),
                to_hex(evp(name, false, key, iv, data)));
    }
  }
}

TEST(Reference, SeedAgainstOpenSsl) {
  compare_whole_blocks("SEED-", block_test::seed, 16,
                       {Mode::kEcb, Mode::kCbc, Mode::kCfb, Mode::kOfb});
}

TEST(Reference, AriaAgainstOpenSsl) {
  // The length is in bytes but OpenSSL names count bits: 24 gives "ARIA-192-".
  for (const std::size_t key_length : {16u, 24u, 32u}) {
    compare_whole_blocks("ARIA-" + std::to_string(key_length * 8) + "-", block_test::aria,
                         key_length, {Mode::kEcb, Mode::kCbc});
  }
}

TEST(Reference, AesAgainstOpenSsl) {
  for (const std::size_t key_length : {16u, 24u, 32u}) {
    compare_whole_blocks("AES-" + std::to_string(key_length * 8) + "-", block_test::aes, key_length,
                         {Mode::kEcb, Mode::kCbc});
  }
}

// A partial last block is the zero-extended block: encryption gives what
// OpenSSL gives for the zero-padded data, decryption the first bytes of what
// OpenSSL decrypts from the zero-padded input.
TEST(Reference, PartialBlocksAreZeroExtendedBlocks) {
  struct Cipher {
    const char* prefix;
    block_test::Runner ours;
  };
  Random rnd;
  for (const Cipher& c :
       {Cipher{"SEED-", block_test::seed}, Cipher{"ARIA-128-", block_test::aria}}) {
    for (const Mode mode : {Mode::kEcb, Mode::kCbc}) {
      const std::string name = std::string(c.prefix) + mode_suffix(mode);
      SCOPED_TRACE(name);
      for (int i = 0; i < kRounds; ++i) {
        const Bytes key = rnd.bytes(16);
        const Bytes iv = rnd.bytes(16);
        // Never a multiple of 16, so there is always a partial last block: 2 and 5 give n = 37,
        // which is extended to (37 + 15) / 16 * 16 = 48 bytes.
        const std::size_t n = 16 * rnd.between(0, 3) + rnd.between(1, 15);
        const Bytes data = rnd.bytes(n);
        Bytes extended = data;
        extended.resize((n + 15) / 16 * 16);
        // Our side gets the random IV even in ECB, so an ECB result that depended on it would
        // differ from OpenSSL's.
        const Bytes evp_iv = mode == Mode::kEcb ? Bytes() : iv;
        EXPECT_EQ(to_hex(c.ours(mode, Dir::kEncrypt, key, iv, data)),
                  to_hex(evp(name, true, key, evp_iv, extended)));
        Bytes plain = evp(name, false, key, evp_iv, extended);
        plain.resize(n);
        EXPECT_EQ(to_hex(c.ours(mode, Dir::kDecrypt, key, iv, data)), to_hex(plain));
      }
    }
  }
}

// --- SEED with narrower feedback -------------------------------------------

// OpenSSL's generic 8-bit CFB over its SEED block function.
void seed_block(const unsigned char in[16], unsigned char out[16], const void* key) {
  // Has the callback signature that OpenSSL's generic mode code expects, with the cipher context
  // travelling as the key pointer. The context must be an unpadded ECB encryption one: it keeps
  // nothing between blocks, so each call is one bare block encryption.
  int n = 0;
  EVP_EncryptUpdate(static_cast<EVP_CIPHER_CTX*>(const_cast<void*>(key)), out, &n, in, 16);
}

TEST(Reference, SeedCfb8AgainstOpenSsl) {
  Random rnd;
  for (int i = 0; i < kRounds; ++i) {
    const Bytes key = rnd.bytes(16);
    const Bytes iv = rnd.bytes(16);
    const Bytes data = rnd.bytes(rnd.between(1, 70));
    // CFB runs the block cipher forwards in both directions, so one encrypting context serves
    // encryption and decryption.
    const CipherCtx ecb = evp_context("SEED-ECB", true, key, Bytes());
    for (const bool encrypt : {true, false}) {
      // Both sides update their IV in place, so each direction starts from fresh copies.
      Bytes their_iv = iv;
      Bytes theirs(data.size());
      int num = 0;
      CRYPTO_cfb128_8_encrypt(data.data(), theirs.data(), data.size(), ecb.get(), their_iv.data(),
                              &num, encrypt ? 1 : 0, seed_block);
      SEED_KEY_SCHEDULE ks;
      SEED_SetKey(&ks, key.data());
      Bytes our_iv = iv;
      Bytes ours(data.size());
      (encrypt ? SEED_CFBEncrypt : SEED_CFBDecrypt)(
          data.data(), ours.data(), &ks, 8, static_cast<uint32_t>(data.size()), our_iv.data());
      EXPECT_EQ(to_hex(ours), to_hex(theirs));
      // The final register matters as much as the data, because a following call would continue
      // from it.
      EXPECT_EQ(to_hex(our_iv), to_hex(their_iv));
    }
  }
}

// Other widths have no standard counterpart (the register is a little-endian
// number here); this model follows the rule word for word on 128-bit
// integers, over OpenSSL's SEED.
__extension__ typedef unsigned __int128 u128;

// The first byte is the lowest: 01 02 reads as 0x0201. Going from the last byte down lets each
// shift make room for the next lower one; n may be at most 16.
u128 le_number(const uint8_t* p, std::size_t n) {
  u128 v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}
// Inverse of le_number for values that fit in n bytes; higher bits are dropped.
void put_le(uint8_t* p, std::size_t n, u128 v) {
  for (std::size_t i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// Each step encrypts the register, takes its low bits as key stream and shifts the feedback in at
// the top. The final register is returned through iv, as the functions under test do.
Bytes feedback_model(bool cfb, bool encrypt, int bits, const Bytes& key, Bytes& iv,
                     const Bytes& in) {
  const CipherCtx ecb = evp_context("SEED-ECB", true, key, Bytes());
  // Each step takes whole bytes however few bits it uses: 13 bits take 2 bytes with mask 0x1fff,
  // so the top 3 bits of the second output byte are zero.
  const std::size_t step = static_cast<std::size_t>(bits + 7) / 8;
  // Shifting a 128-bit value by 128 is undefined, so the full width has its own case here and in
  // the register update.
  const u128 mask = bits == 128 ? ~u128{0} : (u128{1} << bits) - 1;
  u128 reg = le_number(iv.data(), 16);
  Bytes out(in.size());
  // A tail shorter than a step is not processed: 70 bytes at 100 bits make five steps of 13,
  // leaving the last 5 output bytes zero and the register unmoved.
  for (std::size_t pos = 0; in.size() - pos >= step; pos += step) {
    uint8_t r[16], k[16];
    put_le(r, 16, reg);
    seed_block(r, k, ecb.get());
    const u128 key_stream = le_number(k, 16);
    const u128 x = le_number(in.data() + pos, step) & mask;
    const u128 y = (x ^ key_stream) & mask;
    put_le(out.data() + pos, step, y);
    // CFB feeds back the ciphertext, which is the output when encrypting and the input when
    // decrypting. OFB feeds back the key stream, so its direction makes no difference.
    const u128 f = cfb ? (encrypt ? y : x) : key_stream & mask;
    // With 8 bits the register moves down one byte and the feedback lands in byte 15, which is
    // ordinary CFB-8; this is where model and standard meet.
    reg = bits == 128 ? f : (reg >> bits) | (f << (128 - bits));
  }
  put_le(iv.data(), 16, reg);
  return out;
}

TEST(Reference, SeedAnyFeedbackWidthAgainstModel) {
  Random rnd;
  // The widths sit on and around the byte, 64-bit and 128-bit boundaries, where shifts and masks
  // change form.
  for (const int bits : {1, 3, 8, 13, 63, 64, 65, 100, 127, 128}) {
    for (int i = 0; i < 10; ++i) {
      const Bytes key = rnd.bytes(16);
      const Bytes iv = rnd.bytes(16);
      const Bytes data = rnd.bytes(rnd.between(1, 70));
      SEED_KEY_SCHEDULE ks;
      SEED_SetKey(&ks, key.data());
      const auto n = static_cast<uint32_t>(data.size());
      for (const bool cfb : {true, false}) {
        for (const bool encrypt : {true, false}) {
          SCOPED_TRACE(std::string(cfb ? "CFB" : "OFB") + "-" + std::to_string(bits) +
                       (encrypt ? " encrypt" : " decrypt"));
          Bytes model_iv = iv;
          const Bytes expected = feedback_model(cfb, encrypt, bits, key, model_iv, data);
          Bytes our_iv = iv;
          Bytes ours(data.size());
          if (cfb) {
            (encrypt ? SEED_CFBEncrypt : SEED_CFBDecrypt)(data.data(), ours.data(), &ks, bits, n,
                                                          our_iv.data());
          } else {
            (encrypt ? SEED_OFBEncrypt : SEED_OFBDecrypt)(data.data(), ours.data(), &ks, bits, n,
                                                          our_iv.data(), nullptr);
          }
          EXPECT_EQ(to_hex(ours), to_hex(expected));
          EXPECT_EQ(to_hex(our_iv), to_hex(model_iv));
        }
      }
    }
  }
}

// --- HIGHT against Crypto++ --------------------------------------------------

template <class Transform>
Bytes cryptopp_run(Transform&& t, const Bytes& in,
                   CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme padding) {
  // Passing true pumps all input and the end of message inside the constructor, so out is complete
  // after this statement. The source owns the filter and the sink; t is only borrowed.
  std::string out;
  CryptoPP::StringSource(
      in.data(), in.size(), true,
      new CryptoPP::StreamTransformationFilter(t, new CryptoPP::StringSink(out), padding));
  return Bytes(out.begin(), out.end());
}

// Our padded one-shots against Crypto++ with PKCS#5 padding, both modes,
// both directions.
void compare_hight_one_shots(const Bytes& key, const Bytes& iv, const Bytes& data) {
  using CryptoPP::HIGHT;
  SCOPED_TRACE(std::to_string(data.size()) + " bytes");
  const auto pkcs = CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING;
  const auto n = static_cast<uint32_t>(data.size());
  // CBC objects carry their chaining value forward, so each serves a single message.
  CryptoPP::CBC_Mode<HIGHT>::Encryption cbc_pad(key.data(), key.size(), iv.data());
  CryptoPP::ECB_Mode<HIGHT>::Encryption ecb_pad(key.data(), key.size());
  const Bytes their_cbc = cryptopp_run(cbc_pad, data, pkcs);
  const Bytes their_ecb = cryptopp_run(ecb_pad, data, pkcs);

  // PKCS#5 adds 1 to 8 bytes: 13 bytes become 16, 8 become 16 and 0 become 8. The call finishes
  // before resize cuts the buffer to the returned length.
  Bytes ours(data.size() + 8);
  ours.resize(HIGHT_CBCEncrypt(key.data(), iv.data(), data.data(), n, ours.data()));
  EXPECT_EQ(to_hex(ours), to_hex(their_cbc));
  ours.assign(data.size() + 8, 0);
  ours.resize(HIGHT_ECBEncrypt(key.data(), 0, data.data(), n, ours.data()));
  EXPECT_EQ(to_hex(ours), to_hex(their_ecb));

  Bytes back(their_cbc.size());
  // No message here is 99 bytes long, so a length left unset fails the check below.
  uint32_t length = 99;
  // Decrypting the Crypto++ ciphertext keeps this check independent of our encryption.
  EXPECT_EQ(HIGHT_CBCDecryptEx(key.data(), iv.data(), their_cbc.data(),
                               static_cast<uint32_t>(their_cbc.size()), back.data(), &length),
            1);
  EXPECT_EQ(length, data.size());
  // Only the message bytes are compared; what follows them in the buffer is left open.
  EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(data.size())), data);
  length = 99;
  EXPECT_EQ(HIGHT_ECBDecryptEx(key.data(), 0, their_ecb.data(),
                               static_cast<uint32_t>(their_ecb.size()), back.data(), &length),
            1);
  EXPECT_EQ(length, data.size());
  EXPECT_EQ(Bytes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(data.size())), data);
}

TEST(Reference, HightAgainstCryptopp) {
  using CryptoPP::HIGHT;
  Random rnd;
  for (int i = 0; i < kRounds; ++i) {
    const Bytes key = rnd.bytes(16);
    const Bytes iv = rnd.bytes(8);
    const Bytes blocks = rnd.bytes(8 * rnd.between(1, 10));
    const auto none = CryptoPP::BlockPaddingSchemeDef::NO_PADDING;
    CryptoPP::ECB_Mode<HIGHT>::Encryption ecb_e(key.data(), key.size());
    CryptoPP::ECB_Mode<HIGHT>::Decryption ecb_d(key.data(), key.size());
    // Made anew each round, since the key and IV change and the CBC objects advance as they run.
    CryptoPP::CBC_Mode<HIGHT>::Encryption cbc_e(key.data(), key.size(), iv.data());
    CryptoPP::CBC_Mode<HIGHT>::Decryption cbc_d(key.data(), key.size(), iv.data());
    EXPECT_EQ(to_hex(block_test::hight(Mode::kEcb, Dir::kEncrypt, key, iv, blocks)),
              to_hex(cryptopp_run(ecb_e, blocks, none)));
    EXPECT_EQ(to_hex(block_test::hight(Mode::kEcb, Dir::kDecrypt, key, iv, blocks)),
              to_hex(cryptopp_run(ecb_d, blocks, none)));
    EXPECT_EQ(to_hex(block_test::hight(Mode::kCbc, Dir::kEncrypt, key, iv, blocks)),
              to_hex(cryptopp_run(cbc_e, blocks, none)));
    EXPECT_EQ(to_hex(block_test::hight(Mode::kCbc, Dir::kDecrypt, key, iv, blocks)),
              to_hex(cryptopp_run(cbc_d, blocks, none)));

    // The one-shot functions pad as PKCS#5, as Crypto++ does by default; the
    // first messages are empty.
    compare_hight_one_shots(key, iv, rnd.bytes(i < 4 ? 0 : rnd.between(1, 60)));
  }
}

}  // namespace
