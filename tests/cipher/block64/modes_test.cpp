// The rules the mode members share, checked for each of the six ciphers:
// word order, partial blocks, tails, widths, IV handling.
//
// Where OpenSSL differs on purpose: its ECB and CBC refuse a partial last
// block (or pad it), while these members complete it with zeros; its CFB and
// OFB encrypt a short tail and keep their place in the register, while
// these members leave the tail for the caller and write back the register
// as it stood after the last whole step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ciphers.h"
#include "plat/bytes.h"

namespace {

using block64_test::Bytes;
using block64_test::Mode;
using tk_test::from_hex;
using tk_test::to_hex;

template <typename C>
class Block64Modes : public ::testing::Test {
 protected:
  const typename C::Schedule ks_ = C::schedule(from_hex("0123456789abcdeff0e1d2c3b4a59687"));
  const Bytes iv_ = from_hex("fedcba9876543210");

  static Bytes message(std::size_t n) {
    Bytes m(n);
    for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(0x30 + 7 * i);
    return m;
  }

  // The block function on 8 bytes, words read in the cipher's order.
  Bytes block(bool encrypt, Bytes b) const {
    uint32_t w[2];
    for (int i = 0; i < 2; ++i)
      w[i] = C::kMsbFirst ? plat::load_be32(&b[4 * i]) : plat::load_le32(&b[4 * i]);
    (encrypt ? C::encryptBlock : C::decryptBlock)(w, &ks_);
    for (int i = 0; i < 2; ++i) {
      if (C::kMsbFirst)
        plat::store_be32(&b[4 * i], w[i]);
      else
        plat::store_le32(&b[4 * i], w[i]);
    }
    return b;
  }

  static Bytes xor_of(Bytes a, const Bytes& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
    return a;
  }

  Bytes run(Mode mode, bool encrypt, Bytes& iv, const Bytes& in) const {
    return block64_test::run<C>(mode, encrypt, ks_, iv, in);
  }
};

using Ciphers = ::testing::Types<block64_test::Des, block64_test::Des3, block64_test::Rc2,
                                 block64_test::Rc5, block64_test::Idea, block64_test::Blowfish>;
TYPED_TEST_SUITE(Block64Modes, Ciphers);

const Mode kEcb{Mode::kEcb, 0};
const Mode kCbc{Mode::kCbc, 0};

// 13 bytes: one block and a partial one, which is completed with zero bytes
// and written whole. The block functions see the words in the cipher's order.
TYPED_TEST(Block64Modes, PartialLastBlockIsZeroCompleted) {
  const Bytes m = this->message(13);
  Bytes first(m.begin(), m.begin() + 8);
  Bytes rest(m.begin() + 8, m.end());
  rest.resize(8, 0);

  Bytes iv = this->iv_;
  const Bytes ecb = this->run(kEcb, true, iv, m);
  EXPECT_EQ(to_hex(ecb), to_hex(this->block(true, first)) + to_hex(this->block(true, rest)));

  const Bytes cbc = this->run(kCbc, true, iv, m);
  const Bytes c1 = this->block(true, this->xor_of(first, this->iv_));
  EXPECT_EQ(to_hex(cbc), to_hex(c1) + to_hex(this->block(true, this->xor_of(rest, c1))));
  EXPECT_EQ(iv, this->iv_) << "CBC only reads its IV";
}

// Decrypting 13 bytes reads only those 13 (the sanitizer build would see
// more) and writes 13: the missing bytes count as zeros.
TYPED_TEST(Block64Modes, PartialLastBlockDecryptsWithoutReadingFurther) {
  const Bytes c = this->message(13);
  Bytes completed = c;
  completed.resize(16, 0);
  for (const Mode mode : {kEcb, kCbc}) {
    Bytes iv = this->iv_;
    const Bytes partial = this->run(mode, false, iv, c);
    iv = this->iv_;
    const Bytes whole = this->run(mode, false, iv, completed);
    EXPECT_EQ(to_hex(Bytes(partial.begin(), partial.begin() + 13)),
              to_hex(Bytes(whole.begin(), whole.begin() + 13)));
    EXPECT_EQ(to_hex(Bytes(partial.begin() + 13, partial.end())), "a5a5a5");
  }
}

TYPED_TEST(Block64Modes, EmptyInputWritesNothing) {
  const Bytes empty;
  for (const Mode mode : {kEcb, kCbc, Mode{Mode::kCfb, 64}, Mode{Mode::kOfb, 64}}) {
    for (bool encrypt : {true, false}) {
      Bytes iv = this->iv_;
      EXPECT_TRUE(block64_test::run<TypeParam>(mode, encrypt, this->ks_, iv, empty).empty());
      EXPECT_EQ(iv, this->iv_);
    }
  }
}

// CFB and OFB with width 64 over 12 bytes handle 8 and leave 4; the IV then
// holds the register after that one step.
TYPED_TEST(Block64Modes, StreamModesLeaveTheTailAndWriteTheRegisterBack) {
  const Bytes m = this->message(12);
  const Bytes stream = this->block(true, this->iv_);
  const Bytes expected = this->xor_of(Bytes(m.begin(), m.begin() + 8), stream);

  Bytes iv = this->iv_;
  Bytes out = this->run(Mode{Mode::kCfb, 64}, true, iv, m);
  EXPECT_EQ(to_hex(out), to_hex(expected) + "a5a5a5a5a5a5a5a5");
  EXPECT_EQ(iv, expected) << "CFB register = the ciphertext block";

  iv = this->iv_;
  out = this->run(Mode{Mode::kOfb, 64}, true, iv, m);
  EXPECT_EQ(to_hex(out), to_hex(expected) + "a5a5a5a5a5a5a5a5");
  EXPECT_EQ(iv, stream) << "OFB register = the key-stream block";
}

TYPED_TEST(Block64Modes, WidthOutsideOneToSixtyFourDoesNothing) {
  const Bytes m = this->message(16);
  for (int width : {65, 0, -8}) {
    for (auto kind : {Mode::kCfb, Mode::kOfb}) {
      Bytes iv = this->iv_;
      const Bytes out = this->run(Mode{kind, width}, true, iv, m);
      EXPECT_EQ(out, Bytes(16, 0xa5)) << width;
      EXPECT_EQ(iv, this->iv_) << width;
    }
  }
}

// CFB and OFB for widths that are whole bytes against a model written from
// the definition: n = width / 8 bytes per step; the register shifts left by
// n bytes and takes the n ciphertext bytes (CFB) or key-stream bytes (OFB,
// register kind); the whole-block OFB kind takes the whole encrypted block.
TYPED_TEST(Block64Modes, WholeByteWidthsFollowTheDefinition) {
  const Bytes m = this->message(40);
  for (int width : {8, 16, 32, 40, 64}) {
    const std::size_t n = static_cast<std::size_t>(width) / 8;
    for (auto kind : {Mode::kCfb, Mode::kOfb}) {
      Bytes reg = this->iv_;
      Bytes expected;
      for (std::size_t pos = 0; pos + n <= m.size(); pos += n) {
        const Bytes k = this->block(true, reg);
        Bytes step(m.begin() + static_cast<std::ptrdiff_t>(pos),
                   m.begin() + static_cast<std::ptrdiff_t>(pos + n));
        step = this->xor_of(step, k);
        expected.insert(expected.end(), step.begin(), step.end());
        if (kind == Mode::kOfb && TypeParam::kWholeBlockOfb) {
          reg = k;
        } else {
          const Bytes& feed = kind == Mode::kCfb ? step : k;
          reg.erase(reg.begin(), reg.begin() + static_cast<std::ptrdiff_t>(n));
          reg.insert(reg.end(), feed.begin(), feed.begin() + static_cast<std::ptrdiff_t>(n));
        }
      }
      Bytes iv = this->iv_;
      const Bytes out = this->run(Mode{kind, width}, true, iv, m);
      EXPECT_EQ(
          to_hex(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size()))),
          to_hex(expected))
          << (kind == Mode::kCfb ? "cfb" : "ofb") << width;
      EXPECT_EQ(to_hex(iv), to_hex(reg)) << (kind == Mode::kCfb ? "cfb" : "ofb") << width;
    }
  }
}

// Any width 1..64 round-trips; OFB encryption and decryption are one
// operation. A width that is not whole bytes still handles ceil(width / 8)
// bytes per step and moves the register by width bits.
TYPED_TEST(Block64Modes, StreamModesRoundTripForEveryWidth) {
  const Bytes m = this->message(37);
  for (int width = 1; width <= 64; ++width) {
    const Mode cfb{Mode::kCfb, width};
    const Mode ofb{Mode::kOfb, width};
    const std::size_t done = cfb.output_length(37);

    Bytes ivEncrypt = this->iv_, ivDecrypt = this->iv_;
    Bytes c = this->run(cfb, true, ivEncrypt, m);
    c.resize(done);
    Bytes p = this->run(cfb, false, ivDecrypt, c);
    EXPECT_EQ(to_hex(Bytes(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(done))),
              to_hex(Bytes(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(done))))
        << width;
    EXPECT_EQ(ivEncrypt, ivDecrypt) << width;

    ivEncrypt = this->iv_;
    ivDecrypt = this->iv_;
    Bytes iv = this->iv_;
    c = this->run(ofb, true, ivEncrypt, m);
    EXPECT_EQ(c, block64_test::run<TypeParam>(ofb, false, this->ks_, ivDecrypt, m)) << width;
    c.resize(done);
    p = this->run(ofb, false, iv, c);
    EXPECT_EQ(to_hex(Bytes(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(done))),
              to_hex(Bytes(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(done))))
        << width;
  }
}

// Every member may write over its own input.
TYPED_TEST(Block64Modes, OutputMayBeTheInput) {
  const Bytes m = this->message(24);
  for (const Mode mode : {kEcb, kCbc, Mode{Mode::kCfb, 64}, Mode{Mode::kCfb, 8},
                          Mode{Mode::kOfb, 64}, Mode{Mode::kOfb, 16}}) {
    for (bool encrypt : {true, false}) {
      Bytes iv = this->iv_;
      const Bytes apart = this->run(mode, encrypt, iv, m);
      Bytes buffer = m;
      iv = this->iv_;
      const auto& ks = this->ks_;
      const uint8_t* in = buffer.data();
      uint8_t* out = buffer.data();
      switch (mode.kind) {
        case Mode::kEcb:
          (encrypt ? TypeParam::ecbEncrypt : TypeParam::ecbDecrypt)(in, out, &ks, 24);
          break;
        case Mode::kCbc:
          (encrypt ? TypeParam::cbcEncrypt : TypeParam::cbcDecrypt)(in, out, &ks, 24, iv.data());
          break;
        case Mode::kCfb:
          (encrypt ? TypeParam::cfbEncrypt : TypeParam::cfbDecrypt)(in, out, &ks, mode.width, 24,
                                                                    iv.data());
          break;
        case Mode::kOfb:
          TypeParam::ofbEncrypt(in, out, &ks, mode.width, 24, iv.data(), nullptr);
          break;
      }
      EXPECT_EQ(buffer, apart) << mode.kind << " " << mode.width << " " << encrypt;
    }
  }
}

// The whole-block OFB kind leaves its last output step in the caller's OFB
// area; the register-shift kind (DES, triple DES) does not touch it.
TYPED_TEST(Block64Modes, OfbAreaReceivesTheLastOutputStep) {
  const Bytes m = this->message(20);
  for (int width : {64, 32}) {
    Bytes iv = this->iv_;
    Bytes out(20, 0);
    Bytes area(16, 0xee);
    TypeParam::ofbEncrypt(m.data(), out.data(), &this->ks_, width, 20, iv.data(), area.data());
    Bytes expected(16, 0xee);
    if (TypeParam::kWholeBlockOfb) {
      // Width 64: the second 8-byte step; width 32: the fifth 4-byte step,
      // followed by zeros rather than key-stream bytes.
      const std::size_t n = static_cast<std::size_t>(width) / 8;
      const std::size_t last = 20 / n * n - n;
      std::fill(expected.begin(), expected.begin() + 8, 0);
      std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(last), n, expected.begin());
    }
    EXPECT_EQ(to_hex(area), to_hex(expected)) << width;
  }
}

}  // namespace
