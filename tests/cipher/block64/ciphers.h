// One description per 8-byte block cipher, so that the vector runner, the
// mode tests and the comparisons with other libraries treat all six alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/block64/blowfish.h"
#include "cipher/block64/des.h"
#include "cipher/block64/idea.h"
#include "cipher/block64/rc2.h"
#include "cipher/block64/rc5.h"
#include "support/vector_file.h"

namespace block64_test {

using tk_test::Bytes;

// What the tests need to know of a cipher besides its functions.
template <typename S, bool MsbFirst, bool WholeBlockOfb, std::size_t KeyBytes>
struct CipherTraits {
  using Schedule = S;
  static constexpr bool kMsbFirst = MsbFirst;            // word order of the block functions
  static constexpr bool kWholeBlockOfb = WholeBlockOfb;  // OFB kind
  static constexpr std::size_t kKeyBytes = KeyBytes;     // a usual key length
};

#define BLOCK64_TEST_FUNCTIONS(PREFIX, EncryptBlock, DecryptBlock) \
  static constexpr auto encryptBlock = &EncryptBlock;              \
  static constexpr auto decryptBlock = &DecryptBlock;              \
  static constexpr auto ecbEncrypt = &PREFIX##_ECBEncrypt;         \
  static constexpr auto ecbDecrypt = &PREFIX##_ECBDecrypt;         \
  static constexpr auto cbcEncrypt = &PREFIX##_CBCEncrypt;         \
  static constexpr auto cbcDecrypt = &PREFIX##_CBCDecrypt;         \
  static constexpr auto cfbEncrypt = &PREFIX##_CFBEncrypt;         \
  static constexpr auto cfbDecrypt = &PREFIX##_CFBDecrypt;         \
  static constexpr auto ofbEncrypt = &PREFIX##_OFBEncrypt;         \
  static constexpr auto ofbDecrypt = &PREFIX##_OFBDecrypt

struct Des : CipherTraits<DES_KEY_SCHEDULE, false, false, 8> {
  static Schedule schedule(const Bytes& key, int = 0) {
    Schedule ks;
    DES_SetKey(&ks, key.data());
    return ks;
  }
  BLOCK64_TEST_FUNCTIONS(DES, DES_EncryptBlock, DES_DecryptBlock);
};

// Two-key triple DES: a 16-byte key.
struct Des3 : CipherTraits<DES3_KEY_SCHEDULE2, false, false, 16> {
  static Schedule schedule(const Bytes& key, int = 0) {
    Schedule ks;
    DES3_SetKey2(&ks, key.data());
    return ks;
  }
  BLOCK64_TEST_FUNCTIONS(DES3, DES3_EncryptBlock2, DES3_DecryptBlock2);
};

// The parameter is the effective key bits (0: 8 per key byte).
struct Rc2 : CipherTraits<RC2_KEY_SCHEDULE, false, true, 16> {
  static Schedule schedule(const Bytes& key, int effectiveBits = 0) {
    Schedule ks;
    const int bits = effectiveBits != 0 ? effectiveBits : static_cast<int>(8 * key.size());
    RC2_SetKey(&ks, static_cast<uint32_t>(key.size()), key.data(), bits);
    return ks;
  }
  BLOCK64_TEST_FUNCTIONS(RC2, RC2_EncryptBlock, RC2_DecryptBlock);
};

// The parameter is the round count (0: 12).
struct Rc5 : CipherTraits<RC5_KEY_RECORD, false, true, 16> {
  static Schedule schedule(const Bytes& key, int rounds = 0) {
    Schedule ks;
    RC5_SetKey(&ks, key.data(), static_cast<uint32_t>(key.size()), rounds != 0 ? rounds : 12);
    return ks;
  }
  BLOCK64_TEST_FUNCTIONS(RC5, RC5_EncryptBlock, RC5_DecryptBlock);
};

struct Idea : CipherTraits<IDEA_KEY_RECORD, true, true, 16> {
  static Schedule schedule(const Bytes& key, int = 0) {
    Schedule ks;
    IDEA_SetKey(&ks, key.data());
    return ks;
  }
  BLOCK64_TEST_FUNCTIONS(IDEA, IDEA_EncryptBlock, IDEA_DecryptBlock);
};

struct Blowfish : CipherTraits<BLOWFISH_KEY_STATE, true, true, 16> {
  static Schedule schedule(const Bytes& key, int = 0) {
    Schedule ks;
    Blowfish_SetKey(&ks, key.data(), static_cast<uint32_t>(key.size()));
    return ks;
  }
  BLOCK64_TEST_FUNCTIONS(Blowfish, Blowfish_EncryptBlock, Blowfish_DecryptBlock);
};

#undef BLOCK64_TEST_FUNCTIONS

// A mode word of the vector files: "ecb", "cbc", "cfb64", "cfb8", "ofb64".
struct Mode {
  enum Kind { kEcb, kCbc, kCfb, kOfb } kind;
  int width;  // feedback bits of CFB and OFB

  static Mode parse(std::string_view word) {
    if (word == "ecb") return {kEcb, 0};
    if (word == "cbc") return {kCbc, 0};
    const int width = std::stoi(std::string(word.substr(3)));
    return {word.substr(0, 3) == "cfb" ? kCfb : kOfb, width};
  }

  // The bytes a member writes for `length` input bytes.
  uint32_t output_length(uint32_t length) const {
    if (kind == kEcb || kind == kCbc) return (length + 7) / 8 * 8;
    const uint32_t n = static_cast<uint32_t>(width + 7) / 8;
    return length / n * n;
  }
};

// Runs one mode member of cipher C over `in`; the output buffer is as long
// as the input rounded up to whole blocks and starts out filled with
// `fill`, so that bytes a member does not write can be seen. `iv` is passed
// as the members receive it (CFB and OFB update it).
template <typename C>
Bytes run(Mode mode, bool encrypt, const typename C::Schedule& ks, Bytes& iv, const Bytes& in,
          uint8_t fill = 0xa5) {
  Bytes out((in.size() + 7) / 8 * 8, fill);
  const auto length = static_cast<uint32_t>(in.size());
  switch (mode.kind) {
    case Mode::kEcb:
      (encrypt ? C::ecbEncrypt : C::ecbDecrypt)(in.data(), out.data(), &ks, length);
      break;
    case Mode::kCbc:
      (encrypt ? C::cbcEncrypt : C::cbcDecrypt)(in.data(), out.data(), &ks, length, iv.data());
      break;
    case Mode::kCfb:
      (encrypt ? C::cfbEncrypt : C::cfbDecrypt)(in.data(), out.data(), &ks, mode.width, length,
                                                iv.data());
      break;
    case Mode::kOfb:
      (encrypt ? C::ofbEncrypt : C::ofbDecrypt)(in.data(), out.data(), &ks, mode.width, length,
                                                iv.data(), nullptr);
      break;
  }
  return out;
}

}  // namespace block64_test
