#include "cipher/block/seed.h"

#include <array>
#include <cstring>

#include "cipher/block/block_modes.h"
#include "cipher/block/gf256.h"
#include "cipher/block/seed_core.h"
#include "plat/bytes.h"

namespace {

namespace gf = cipher::gf256;
using cipher::modes::Tail;
using Block = cipher::modes::Block<16>;
using WordTable = std::array<uint32_t, 256>;

// S1(x) = A1 * x^247 + 169 and S2(x) = A2 * x^251 + 56 in GF(2^8) modulo
// x^8 + x^6 + x^5 + x + 1; the matrices as the images of 1, 2, 4, ... 128.
constexpr gf::Table kS1 =
    gf::power_sbox(247, gf::kSeedPolynomial, {0x2c, 0xd0, 0x69, 0xc2, 0x41, 0x44, 0x58, 0xe2}, 169);
constexpr gf::Table kS2 =
    gf::power_sbox(251, gf::kSeedPolynomial, {0xd0, 0x2a, 0xe1, 0x2c, 0x21, 0x30, 0xa2, 0x6c}, 56);

// The G function's S-box and mask step folded into four word tables, one
// per input byte (SS0 for the least significant): byte j of SSk[x] is
// S(x) & m[(j + k) mod 4], with S1 for even k and S2 for odd k.
constexpr std::array<WordTable, 4> make_ss() {
  constexpr uint8_t kMasks[4] = {0xfc, 0xf3, 0xcf, 0x3f};
  std::array<WordTable, 4> ss{};
  for (int k = 0; k < 4; ++k) {
    for (unsigned x = 0; x < 256; ++x) {
      const uint8_t s = (k % 2 == 0 ? kS1 : kS2)[x];
      uint32_t w = 0;
      for (int j = 0; j < 4; ++j) w |= uint32_t{static_cast<uint8_t>(s & kMasks[(j + k) % 4])} << (8 * j);
      ss[k][x] = w;
    }
  }
  return ss;
}
constexpr std::array<WordTable, 4> kSS = make_ss();

inline uint32_t g(uint32_t x) {
  return kSS[0][x & 0xff] ^ kSS[1][(x >> 8) & 0xff] ^ kSS[2][(x >> 16) & 0xff] ^ kSS[3][x >> 24];
}

// One Feistel round: (l0, l1) ^= F(r0, r1) under the round keys k[0], k[1].
inline void round(uint32_t& l0, uint32_t& l1, uint32_t r0, uint32_t r1, const uint32_t* k) {
  uint32_t c = r0 ^ k[0];
  uint32_t d = r1 ^ k[1];
  d = g(d ^ c);
  c = g(c + d);
  d = g(d + c);
  c += d;
  l0 ^= c;
  l1 ^= d;
}

// Sixteen rounds; step is +2 words for encryption and -2 for decryption,
// starting from the first or the last pair of round keys.
inline void crypt(const uint32_t* k, int step, const uint8_t in[16], uint8_t out[16]) {
  uint32_t l0 = plat::load_be32(in), l1 = plat::load_be32(in + 4);
  uint32_t r0 = plat::load_be32(in + 8), r1 = plat::load_be32(in + 12);
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    round(l0, l1, r0, r1, k);
    round(r0, r1, l0, l1, k + step);
    k += 2 * step;
  }
  plat::store_be32(out, r0);
  plat::store_be32(out + 4, r1);
  plat::store_be32(out + 8, l0);
  plat::store_be32(out + 12, l1);
}

// The block functions' words are little-endian loads; the cores take bytes.
template <class Core>
void crypt_words(uint32_t block[4], Core core) {
  uint8_t bytes[16];
  for (int i = 0; i < 4; ++i) plat::store_le32(bytes + 4 * i, block[i]);
  core(bytes, bytes);
  for (int i = 0; i < 4; ++i) block[i] = plat::load_le32(bytes + 4 * i);
}

auto encryptor(const SEED_KEY_SCHEDULE* schedule) {
  return [schedule](const uint8_t* in, uint8_t* out) { cipher::seed::encrypt_block(*schedule, in, out); };
}
auto decryptor(const SEED_KEY_SCHEDULE* schedule) {
  return [schedule](const uint8_t* in, uint8_t* out) { cipher::seed::decrypt_block(*schedule, in, out); };
}

Block iv_block(const uint8_t iv[16]) {
  Block b;
  std::memcpy(b.data(), iv, b.size());
  return b;
}

// The residual r < 16 bytes at in, XORed with E(chain); encryption writes
// the whole zero-extended block, decryption the r bytes.
void residue(const uint8_t* in, uint8_t* out, std::size_t r, const Block& chain,
             const SEED_KEY_SCHEDULE* schedule, Tail tail) {
  Block key_stream;
  cipher::seed::encrypt_block(*schedule, chain.data(), key_stream.data());
  Block b{};
  std::memcpy(b.data(), in, r);
  cipher::modes::xor_into<16>(b.data(), b.data(), key_stream.data());
  std::memcpy(out, b.data(), tail == Tail::kWhole ? b.size() : r);
}

}  // namespace

namespace cipher::seed {

void encrypt_block(const SEED_KEY_SCHEDULE& schedule, const uint8_t in[16], uint8_t out[16]) {
  crypt(schedule.roundKeys, 2, in, out);
}

void decrypt_block(const SEED_KEY_SCHEDULE& schedule, const uint8_t in[16], uint8_t out[16]) {
  crypt(schedule.roundKeys + 30, -2, in, out);
}

}  // namespace cipher::seed

void SEED_SetKey(SEED_KEY_SCHEDULE* schedule, const uint8_t key[16]) {
  uint32_t a = plat::load_be32(key), b = plat::load_be32(key + 4);
  uint32_t c = plat::load_be32(key + 8), d = plat::load_be32(key + 12);
  uint32_t kc = 0x9e3779b9;  // KC0, the golden ratio; KCi is KC0 rotated left by i
  uint32_t* k = schedule->roundKeys;
  for (int i = 0; i < 16; ++i, kc = plat::rotl(kc, 1)) {
    k[2 * i] = g(a + c - kc);
    k[2 * i + 1] = g(b - d + kc);
    if (i % 2 == 0) {  // A||B rotated right by 8 bits
      const uint32_t t = a;
      a = (a >> 8) | (b << 24);
      b = (b >> 8) | (t << 24);
    } else {  // C||D rotated left by 8 bits
      const uint32_t t = c;
      c = (c << 8) | (d >> 24);
      d = (d << 8) | (t >> 24);
    }
  }
}

void SEED_EncryptBlock(uint32_t block[4], const SEED_KEY_SCHEDULE* schedule) {
  crypt_words(block, encryptor(schedule));
}

void SEED_DecryptBlock(uint32_t block[4], const SEED_KEY_SCHEDULE* schedule) {
  crypt_words(block, decryptor(schedule));
}

void SEED_ECBEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule, uint32_t length) {
  cipher::modes::ecb<16>(in, out, length, Tail::kWhole, encryptor(schedule));
}

void SEED_ECBDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule, uint32_t length) {
  cipher::modes::ecb<16>(in, out, length, Tail::kTruncate, decryptor(schedule));
}

void SEED_CBCEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule, uint32_t length,
                     const uint8_t iv[16]) {
  Block chain = iv_block(iv);
  cipher::modes::cbc_encrypt<16>(in, out, length, chain, Tail::kWhole, encryptor(schedule));
}

void SEED_CBCDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule, uint32_t length,
                     const uint8_t iv[16]) {
  Block chain = iv_block(iv);
  cipher::modes::cbc_decrypt<16>(in, out, length, chain, Tail::kTruncate, decryptor(schedule));
}

void SEED_CBCResidueEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                            uint32_t length, const uint8_t iv[16]) {
  Block chain = iv_block(iv);
  const uint32_t whole = length - length % 16;
  cipher::modes::cbc_encrypt<16>(in, out, whole, chain, Tail::kSkip, encryptor(schedule));
  if (whole != length) residue(in + whole, out + whole, length - whole, chain, schedule, Tail::kWhole);
}

void SEED_CBCResidueDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                            uint32_t length, const uint8_t iv[16]) {
  Block chain = iv_block(iv);
  const uint32_t whole = length - length % 16;
  cipher::modes::cbc_decrypt<16>(in, out, whole, chain, Tail::kSkip, decryptor(schedule));
  if (whole != length) residue(in + whole, out + whole, length - whole, chain, schedule, Tail::kTruncate);
}
