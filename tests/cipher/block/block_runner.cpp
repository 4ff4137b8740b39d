/*
 * Gives four block ciphers one calling form for the tests: key, IV and input go in, an output
 * vector comes back. The SEED, ARIA and HIGHT runners build a key schedule, size the output with
 * output_size, pick the direction and process the whole input in one call. AES differs by working
 * in place on a copy of the input with the raw key. A mode that a cipher's runner does not handle
 * fails the running test.
 */
#include "block_runner.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cipher/block/aes.h"
#include "cipher/block/aria.h"
#include "cipher/block/hight.h"
#include "cipher/block/seed.h"

namespace block_test {

namespace {

// Encryption in ECB or CBC rounds up: 20 bytes with 16-byte blocks give (20 + 15) / 16 * 16 = 32.
// In the other cases 20 stays 20.
std::size_t output_size(Mode mode, Dir dir, std::size_t length, std::size_t block) {
  const bool pads = dir == Dir::kEncrypt && (mode == Mode::kEcb || mode == Mode::kCbc);
  return pads ? (length + block - 1) / block * block : length;
}

}  // namespace

Mode mode_named(const std::string& word) {
  if (word == "ecb") return Mode::kEcb;
  if (word == "cbc") return Mode::kCbc;
  if (word == "cfb128") return Mode::kCfb;
  if (word == "ofb128") return Mode::kOfb;
  throw std::invalid_argument("unknown mode " + word);
}

// 16 bytes give 12 rounds, 24 give 14 and 32 give 16; shorter keys are outside its range.
int aria_rounds(std::size_t key_length) { return 12 + static_cast<int>(key_length - 16) / 4; }

Bytes seed(Mode mode, Dir dir, const Bytes& key, const Bytes& iv, const Bytes& in) {
  SEED_KEY_SCHEDULE ks;
  SEED_SetKey(&ks, key.data());
  Bytes out(output_size(mode, dir, in.size(), 16));
  // A local copy leaves the caller's IV alone; a missing or short IV is filled up with zeros to 16
  // bytes.
  Bytes reg = iv;
  reg.resize(16);
  const auto n = static_cast<uint32_t>(in.size());
  const bool enc = dir == Dir::kEncrypt;
  switch (mode) {
    case Mode::kEcb:
      (enc ? SEED_ECBEncrypt : SEED_ECBDecrypt)(in.data(), out.data(), &ks, n);
      break;
    case Mode::kCbc:
      (enc ? SEED_CBCEncrypt : SEED_CBCDecrypt)(in.data(), out.data(), &ks, n, reg.data());
      break;
    case Mode::kCfb:
      (enc ? SEED_CFBEncrypt : SEED_CFBDecrypt)(in.data(), out.data(), &ks, 128, n, reg.data());
      break;
    case Mode::kOfb:
      (enc ? SEED_OFBEncrypt : SEED_OFBDecrypt)(in.data(), out.data(), &ks, 128, n, reg.data(),
                                                nullptr);
      break;
  }
  return out;
}

Bytes aria(Mode mode, Dir dir, const Bytes& key, const Bytes& iv, const Bytes& in) {
  const int rounds = aria_rounds(key.size());
  uint8_t rk[ARIA_ROUND_KEYS_SIZE];
  const bool enc = dir == Dir::kEncrypt;
  (enc ? ARIA_SetEncryptKey : ARIA_SetDecryptKey)(key.data(), rk, rounds);
  Bytes out(output_size(mode, dir, in.size(), 16));
  const auto n = static_cast<int32_t>(in.size());
  // Stays -1 for CFB and OFB, which call nothing here, so the check below fails for them.
  int rc = -1;
  if (mode == Mode::kEcb) {
    rc = (enc ? ARIA_ECBEncrypt : ARIA_ECBDecrypt)(in.data(), out.data(), rk, n, nullptr, rounds);
  } else if (mode == Mode::kCbc) {
    rc = (enc ? ARIA_CBCEncrypt : ARIA_CBCDecrypt)(in.data(), out.data(), rk, n, iv.data(), rounds);
  }
  EXPECT_EQ(rc, 0);
  return out;
}

Bytes aes(Mode mode, Dir dir, const Bytes& key, const Bytes& iv, const Bytes& in) {
  Bytes data = in;
  const auto k = static_cast<uint32_t>(key.size());
  const auto n = static_cast<int32_t>(data.size());
  const bool enc = dir == Dir::kEncrypt;
  int rc = -1;
  if (mode == Mode::kEcb) {
    rc = (enc ? AES_ECBEncrypt : AES_ECBDecrypt)(key.data(), k, data.data(), n);
  } else if (mode == Mode::kCbc) {
    rc = (enc ? AES_CBCEncrypt : AES_CBCDecrypt)(key.data(), k, iv.data(), data.data(), n);
  }
  EXPECT_EQ(rc, 0);
  return data;
}

Bytes hight(Mode mode, Dir dir, const Bytes& key, const Bytes& iv, const Bytes& in) {
  uint8_t ks[HIGHT_KEY_SCHEDULE_SIZE];
  HIGHT_SetKey(key.data(), ks);
  Bytes out(output_size(mode, dir, in.size(), 8));
  const uint32_t enc = dir == Dir::kEncrypt ? 1 : 0;
  if (mode == Mode::kEcb) {
    HIGHT_ECBProcess(ks, enc, nullptr, in.data(), static_cast<uint32_t>(in.size()), out.data());
  } else if (mode == Mode::kCbc) {
    // HIGHT_CBCProcess writes the last ciphertext block back into its IV, and the caller's is
    // const.
    Bytes chain = iv;
    HIGHT_CBCProcess(ks, enc, chain.data(), in.data(), static_cast<uint32_t>(in.size()),
                     out.data());
  } else {
    ADD_FAILURE() << "HIGHT has no such mode";
  }
  return out;
}

}  // namespace block_test
