// What the cipher slots and descriptors know of each algorithm: the key
// data it keeps in a CSSM_KEY, how that key data is made from raw key
// bytes, how a slot reaches the schedule in it, and its mode functions.
// Internal to the symmetric service.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "cipher/base/key_data.h"
#include "cipher/base/last_error.h"
#include "cipher/block/seed.h"
#include "cipher/block64/blowfish.h"
#include "cipher/block64/des.h"
#include "cipher/block64/idea.h"
#include "cipher/block64/rc2.h"
#include "cipher/block64/rc4.h"
#include "cipher/block64/rc5.h"
#include "cipher/csp/cipher_descriptor.h"
#include "plat/secure.h"

namespace csp::ciphers {

using KeyBytes = std::span<const uint8_t>;

// Key data that is the core's own schedule or state, used where it lies.
template <class Schedule>
struct StoredAsIs {
  using KeyData = Schedule;
  template <class F>
  static void with_schedule(uint8_t* data, F&& f) {
    with_key_data<Schedule>(data, f);
  }
};

#define TK_CSP_CIPHER_MODES(PREFIX)                        \
  static constexpr auto ecbEncrypt = &PREFIX##_ECBEncrypt; \
  static constexpr auto ecbDecrypt = &PREFIX##_ECBDecrypt; \
  static constexpr auto cbcEncrypt = &PREFIX##_CBCEncrypt; \
  static constexpr auto cbcDecrypt = &PREFIX##_CBCDecrypt; \
  static constexpr auto cfbEncrypt = &PREFIX##_CFBEncrypt; \
  static constexpr auto cfbDecrypt = &PREFIX##_CFBDecrypt; \
  static constexpr auto ofbEncrypt = &PREFIX##_OFBEncrypt; \
  static constexpr auto ofbDecrypt = &PREFIX##_OFBDecrypt

// Each `make` builds the key data from the raw key bytes (at least
// kKeyLength of them) and returns 0 or a last-error code.

// A key of fixed length, whose schedule function reads that many bytes.
template <class Schedule, uint32_t KeyLength, uint32_t Block, auto SetKey>
struct FixedKey : StoredAsIs<Schedule> {
  static constexpr uint32_t kKeyLength = KeyLength;
  static constexpr uint32_t kBlock = Block;
  static uint32_t make(Schedule* ks, KeyBytes key) {
    SetKey(ks, key.data());
    return 0;
  }
};

// A key of any length from one byte, whose schedule function refuses the
// empty key.
template <class Schedule, uint32_t Block, auto SetKey>
struct AnyKey : StoredAsIs<Schedule> {
  static constexpr uint32_t kKeyLength = 0;
  static constexpr uint32_t kBlock = Block;
  static uint32_t make(Schedule* ks, KeyBytes key) {
    const int rc = SetKey(ks, key.data(), static_cast<uint32_t>(key.size()));
    return rc == 0 ? 0 : CSP_ERR_BAD_DATA;
  }
};

struct Des : FixedKey<DES_KEY_SCHEDULE, 8, 8, DES_SetKey> {
  TK_CSP_CIPHER_MODES(DES);
};

struct Des3 : FixedKey<DES3_KEY_SCHEDULE2, 16, 8, DES3_SetKey2> {
  TK_CSP_CIPHER_MODES(DES3);
};

struct Idea : FixedKey<IDEA_KEY_RECORD, 16, 8, IDEA_SetKey> {
  TK_CSP_CIPHER_MODES(IDEA);
};

struct Seed : FixedKey<SEED_KEY_SCHEDULE, SEED_KEY_SIZE, SEED_BLOCK_SIZE, SEED_SetKey> {
  TK_CSP_CIPHER_MODES(SEED);
};

struct Blowfish : AnyKey<BLOWFISH_KEY_STATE, 8, Blowfish_SetKey> {
  TK_CSP_CIPHER_MODES(Blowfish);
};

// A stream cipher: no block, no modes.
struct Rc4 : AnyKey<RC4_KEY_STATE, 0, RC4_SetKey> {};

struct Rc2 : StoredAsIs<RC2_KEY_SCHEDULE> {
  static constexpr uint32_t kKeyLength = 0;
  static constexpr uint32_t kBlock = 8;
  static constexpr uint32_t kExportKeyBytes = 5;
  static constexpr uint32_t kExportBits = 40;
  static constexpr uint32_t kDefaultBits = 1024;
  // A 5-byte key always runs 40 effective bits.
  static uint32_t make_bits(KeyData* ks, KeyBytes key, uint32_t effectiveBits) {
    const uint32_t bits = key.size() == kExportKeyBytes ? kExportBits : effectiveBits;
    const auto signedBits = static_cast<int32_t>(std::min<uint32_t>(bits, kDefaultBits));
    const int rc = RC2_SetKey(ks, static_cast<uint32_t>(key.size()), key.data(), signedBits);
    return rc == 0 ? 0 : CSP_ERR_BAD_DATA;
  }
  static uint32_t make(KeyData* ks, KeyBytes key) { return make_bits(ks, key, kDefaultBits); }
  TK_CSP_CIPHER_MODES(RC2);
};

// The RC5 key data is the whole key record, the rounds count with the table:
// every operation on the key runs the rounds its table was expanded for,
// whatever other keys were made since.
struct Rc5 : StoredAsIs<RC5_KEY_RECORD> {
  static constexpr uint32_t kKeyLength = 0;
  static constexpr uint32_t kBlock = 8;
  static constexpr uint32_t kDefaultRounds = 12;
  // The cores run at most 16 rounds; a larger count means 16.
  static uint32_t make_rounds(KeyData* record, KeyBytes key, uint32_t rounds) {
    const auto r = static_cast<int32_t>(std::min<uint32_t>(rounds, kRC5MaxRounds));
    if (RC5_SetKey(record, key.data(), static_cast<uint32_t>(key.size()), r) != 0) {
      return CSP_ERR_MEMORY;
    }
    return 0;
  }
  static uint32_t make(KeyData* record, KeyBytes key) {
    return make_rounds(record, key, kDefaultRounds);
  }
  TK_CSP_CIPHER_MODES(RC5);
};
static_assert(sizeof(Rc5::KeyData) == 140);

#undef TK_CSP_CIPHER_MODES

}  // namespace csp::ciphers
