/*
 * Expands a key into 64 subkeys and runs RC2 on 8-byte blocks: singly, through the shared block
 * modes, or as padded CBC. The block functions work on four 16-bit words that split takes out and
 * join puts back; one pattern of rounds serves both directions, with a subkey index running up
 * from 0 or down from 63. The padded calls build a temporary schedule from the raw key and hand a
 * CBC function over it to the shared padding helpers. A schedule must have been filled by
 * RC2_SetKey before a block function reads it.
 */
#include "cipher/block64/rc2.h"

#include <algorithm>
#include <bit>

#include "cipher/block64/padded.h"
#include "plat/bytes.h"
#include "plat/secure.h"

namespace {

// PITABLE of RFC 2268: a permutation of 0..255 from the digits of pi.
constexpr uint8_t kPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d,
    0xc6, 0x7e, 0x37, 0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2,
    0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3, 0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32,
    0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0, 0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82,
    0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14, 0xa7, 0x8c, 0xf1, 0xdc,
    0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6, 0x26,
    0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03,
    0xf8, 0x11, 0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7,
    0x08, 0xe8, 0xea, 0xde, 0x80, 0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a,
    0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74, 0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec,
    0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf, 0x50, 0xa1, 0xf4, 0x70, 0x39,
    0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55, 0x97, 0x31,
    0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9,
    0xd3, 0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9,
    0x0d, 0x38, 0x34, 0x1b, 0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e,
    0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c, 0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};

constexpr uint32_t kMaxKeyBytes = 128;
constexpr int32_t kMaxEffectiveBits = 1024;
constexpr int kRotations[4] = {1, 2, 3, 5};

using Words = uint16_t[4];

void split(const uint32_t block[2], Words r) {
  r[0] = static_cast<uint16_t>(block[0]);
  r[1] = static_cast<uint16_t>(block[0] >> 16);
  r[2] = static_cast<uint16_t>(block[1]);
  r[3] = static_cast<uint16_t>(block[1] >> 16);
}

void join(const Words r, uint32_t block[2]) {
  block[0] = r[0] | (uint32_t{r[1]} << 16);
  block[1] = r[2] | (uint32_t{r[3]} << 16);
}

// A bitwise choice: where a has a 1 bit the result takes b, elsewhere c. The two halves share no
// set bit, so the sum cannot carry. With a = 0xff00, b = 0x1234 and c = 0x5678 it gives 0x1278.
uint16_t mix_term(const Words r, int i) {
  const uint16_t a = r[(i + 3) % 4], b = r[(i + 2) % 4], c = r[(i + 1) % 4];
  return static_cast<uint16_t>((a & b) + (~a & c));
}

// Each step reads words already changed in this round, so the order of i matters. j belongs to the
// whole block operation: 16 rounds of 4 steps use each of the 64 subkeys once.
void mix(Words r, const uint16_t* k, int& j) {
  for (int i = 0; i < 4; ++i) {
    r[i] = static_cast<uint16_t>(r[i] + k[j++] + mix_term(r, i));
    r[i] = std::rotl(r[i], kRotations[i]);
  }
}

// Takes mix back step by step, last word first and rotation before subtraction, so that mix_term
// sees the same words as in encryption. j is signed because it ends at -1 after the last round.
void unmix(Words r, const uint16_t* k, int& j) {
  for (int i = 3; i >= 0; --i) {
    r[i] = std::rotr(r[i], kRotations[i]);
    r[i] = static_cast<uint16_t>(r[i] - k[j--] - mix_term(r, i));
  }
}

void mash(Words r, const uint16_t* k) {
  for (int i = 0; i < 4; ++i) r[i] = static_cast<uint16_t>(r[i] + k[r[(i + 3) % 4] & 63]);
}

// Going down from 3 leaves r[(i + 3) % 4] with the value that mash used to pick the subkey for
// r[i].
void unmash(Words r, const uint16_t* k) {
  for (int i = 3; i >= 0; --i) r[i] = static_cast<uint16_t>(r[i] - k[r[(i + 3) % 4] & 63]);
}

// Five mixing rounds, a mashing round, six mixing rounds, a mashing round,
// five mixing rounds: the same pattern forwards and backwards.
template <typename Mix, typename Mash>
void rounds(const Mix& mix, const Mash& mash) {
  for (int i = 0; i < 5; ++i) mix();
  mash();
  for (int i = 0; i < 6; ++i) mix();
  mash();
  for (int i = 0; i < 5; ++i) mix();
}

}  // namespace

int RC2_SetKey(RC2_KEY_SCHEDULE* ks, uint32_t keyLength, const uint8_t* key,
               int32_t effectiveBits) {
  if (keyLength == 0 || key == nullptr) return -1;
  const uint32_t length = std::min(keyLength, kMaxKeyBytes);
  const uint32_t bits =
      effectiveBits <= 0 || effectiveBits > kMaxEffectiveBits ? kMaxEffectiveBits : effectiveBits;

  uint8_t l[kMaxKeyBytes];
  plat::WipeOnExit wipe(l, sizeof l);
  std::copy_n(key, length, l);
  for (uint32_t i = length; i < kMaxKeyBytes; ++i)
    l[i] = kPiTable[(l[i - 1] + l[i - length]) & 255];
  // t8 counts the bytes that hold the effective bits, and tm clears the unused high bits of the
  // first of them. 40 bits give t8 = 5 and tm = 255; 37 bits give t8 = 5 and tm = 31.
  const uint32_t t8 = (bits + 7) / 8;
  const uint32_t tm = 255u >> (8 * t8 - bits);
  l[kMaxKeyBytes - t8] = kPiTable[l[kMaxKeyBytes - t8] & tm];
  // Works downwards because each byte needs the one above it, and makes the whole buffer depend on
  // its last t8 bytes alone. For 40 bits i runs from 122 to 0; for 1024 bits t8 is 128 and the
  // loop does not run.
  for (uint32_t i = kMaxKeyBytes - t8; i-- > 0;) l[i] = kPiTable[l[i + 1] ^ l[i + t8]];
  for (int i = 0; i < 64; ++i) ks->k[i] = plat::load_le16(l + 2 * i);
  return 0;
}

void RC2_EncryptBlock(uint32_t block[2], const RC2_KEY_SCHEDULE* ks) {
  Words r;
  split(block, r);
  int j = 0;
  rounds([&] { mix(r, ks->k, j); }, [&] { mash(r, ks->k); });
  join(r, block);
}

void RC2_DecryptBlock(uint32_t block[2], const RC2_KEY_SCHEDULE* ks) {
  Words r;
  split(block, r);
  int j = 63;
  rounds([&] { unmix(r, ks->k, j); }, [&] { unmash(r, ks->k); });
  join(r, block);
}

TK_BLOCK64_DEFINE_MODES(RC2, RC2_KEY_SCHEDULE, RC2_EncryptBlock, RC2_DecryptBlock, kLsbFirst,
                        kWholeBlock);

void RC2_CBCCrypt(const uint8_t* in, uint8_t* out, uint32_t length, const RC2_KEY_SCHEDULE* ks,
                  uint8_t* iv, int encrypt) {
  // The padding helpers call this with length 0 when the data before the last block is empty, so
  // the value stored back must then be the incoming chain.
  const uint64_t last = encrypt != 0
                            ? cipher::block64::cbc_encrypt(in, out, length, iv, RC2_encryptor(ks))
                            : cipher::block64::cbc_decrypt(in, out, length, iv, RC2_decryptor(ks));
  plat::store_be64(iv, last);
}

namespace {

// The schedule of a padded call: effective bits = 8 x key length, clamped.
class PaddedKey {
 public:
  PaddedKey(const uint8_t* key, uint32_t keyLength) {
    // Counted in 64 bits because a key length of 2^29 or more would wrap in 32. 5 bytes give 40
    // bits; 200 bytes give 1600, clamped to 1024.
    const uint64_t bits = uint64_t{keyLength} * 8;
    ok_ =
        RC2_SetKey(&ks_, keyLength, key,
                   bits > kMaxEffectiveBits ? kMaxEffectiveBits : static_cast<int32_t>(bits)) == 0;
  }
  PaddedKey(const PaddedKey&) = delete;
  PaddedKey& operator=(const PaddedKey&) = delete;
  ~PaddedKey() { plat::secure_wipe(&ks_, sizeof ks_); }

  bool ok() const { return ok_; }

  auto cbc(int encrypt) const {
    // The returned function points at this object's schedule, so it must not outlive the
    // PaddedKey.
    return [this, encrypt](const uint8_t* in, uint8_t* out, uint32_t length, uint8_t* chain) {
      RC2_CBCCrypt(in, out, length, &ks_, chain, encrypt);
    };
  }

 private:
  RC2_KEY_SCHEDULE ks_;
  bool ok_ = false;
};

}  // namespace

int RC2_CBCEncryptPad(T_ASN1_SESSION* /*context*/, const uint8_t* key, uint32_t keyLength,
                      uint8_t* iv, const uint8_t* in, uint32_t length, uint8_t* out,
                      uint32_t* outLength) {
  // A null input is accepted with length 0, which encrypts to one block of eight 08 padding bytes.
  if (iv == nullptr || (in == nullptr && length != 0) || out == nullptr || outLength == nullptr ||
      length > UINT32_MAX - cipher::block64::kBlockBytes)
    return -1;
  PaddedKey ks(key, keyLength);
  if (!ks.ok()) return -1;
  *outLength = cipher::block64::pad_and_encrypt(in, length, out, iv, ks.cbc(1));
  return 0;
}

int RC2_CBCDecryptPad(T_ASN1_SESSION* /*context*/, const uint8_t* key, uint32_t keyLength,
                      uint8_t* iv, const uint8_t* in, uint32_t length, uint8_t* out,
                      uint32_t* outLength) {
  // The length is not checked here: decrypt_and_unpad refuses 0 and partial blocks before it
  // writes anything.
  if (iv == nullptr || in == nullptr || out == nullptr || outLength == nullptr) return -1;
  PaddedKey ks(key, keyLength);
  if (!ks.ok()) return -1;
  return cipher::block64::decrypt_and_unpad(in, length, out, outLength, iv, ks.cbc(0)) ? 0 : -1;
}
