// ARIA with 32-bit combined tables. The state is four big-endian words; one
// round is a table step that applies the S-boxes and, within each word, the
// map "every byte becomes the XOR of the other three" (M1), followed by
// word XORs and byte permutations that complete the involutive diffusion
// layer A of RFC 5794:
//   A(SL(x)) = W(P(W(M1(SL(x))))),
// with W the word mixing below and P a byte permutation of three words that
// differs between odd and even rounds.
#include "cipher/block/aria.h"

#include <array>
#include <cstring>

#include "cipher/block/block_modes.h"
#include "cipher/block/gf256.h"
#include "plat/bytes.h"

namespace {

namespace gf = cipher::gf256;
using cipher::modes::Tail;
using WordTable = std::array<uint32_t, 256>;

// SB1 is the AES S-box and SB3 its inverse; SB2(x) = B * x^247 + 0xe2 in the
// AES field, and SB4 its inverse.
constexpr gf::Table kSB1 = gf::aes_sbox();
constexpr gf::Table kSB2 =
    gf::power_sbox(247, gf::kAesPolynomial, {0xac, 0xc5, 0x12, 0xcf, 0x5b, 0x5f, 0x85, 0xee}, 0xe2);
constexpr gf::Table kSB3 = gf::inverse(kSB1);
constexpr gf::Table kSB4 = gf::inverse(kSB2);

// s(x) placed in every byte but the one the input byte came from (its
// position given by the zero byte of the pattern): the S-box and M1 at once.
constexpr WordTable spread(const gf::Table& s, uint32_t pattern) {
  WordTable t{};
  for (unsigned x = 0; x < 256; ++x) t[x] = s[x] * pattern;
  return t;
}
constexpr WordTable kT1 = spread(kSB1, 0x00010101);
constexpr WordTable kT2 = spread(kSB2, 0x01000101);
constexpr WordTable kT3 = spread(kSB3, 0x01010001);
constexpr WordTable kT4 = spread(kSB4, 0x01010100);

struct State {
  uint32_t t0, t1, t2, t3;
};

constexpr unsigned byte_at(uint32_t t, int shift) { return (t >> shift) & 0xff; }

// Byte permutations of a word a|b|c|d (a most significant).
constexpr uint32_t badc(uint32_t t) { return ((t << 8) & 0xff00ff00) | ((t >> 8) & 0x00ff00ff); }
constexpr uint32_t cdab(uint32_t t) { return plat::rotl(t, 16); }
constexpr uint32_t dcba(uint32_t t) { return badc(cdab(t)); }

// The word mixing W.
inline void mix_words(State& s) {
  s.t1 ^= s.t2;
  s.t2 ^= s.t3;
  s.t0 ^= s.t1;
  s.t3 ^= s.t1;
  s.t2 ^= s.t0;
  s.t1 ^= s.t2;
}

// The permutation P of odd rounds; even rounds permute other words.
inline void permute_odd(State& s) {
  s.t1 = badc(s.t1);
  s.t2 = cdab(s.t2);
  s.t3 = dcba(s.t3);
}
inline void permute_even(State& s) {
  s.t0 = cdab(s.t0);
  s.t1 = dcba(s.t1);
  s.t3 = badc(s.t3);
}

inline void add_key(State& s, const uint8_t* k) {
  s.t0 ^= plat::load_be32(k);
  s.t1 ^= plat::load_be32(k + 4);
  s.t2 ^= plat::load_be32(k + 8);
  s.t3 ^= plat::load_be32(k + 12);
}

// Substitution layer SL1 (SB1 SB2 SB3 SB4) with M1.
inline uint32_t sub_odd(uint32_t t) {
  return kT1[byte_at(t, 24)] ^ kT2[byte_at(t, 16)] ^ kT3[byte_at(t, 8)] ^ kT4[byte_at(t, 0)];
}
// Substitution layer SL2 (SB3 SB4 SB1 SB2) with M1.
inline uint32_t sub_even(uint32_t t) {
  return kT3[byte_at(t, 24)] ^ kT4[byte_at(t, 16)] ^ kT1[byte_at(t, 8)] ^ kT2[byte_at(t, 0)];
}

// FO and FE of RFC 5794.
inline void round_odd(State& s, const uint8_t* k) {
  add_key(s, k);
  s = {sub_odd(s.t0), sub_odd(s.t1), sub_odd(s.t2), sub_odd(s.t3)};
  mix_words(s);
  permute_odd(s);
  mix_words(s);
}
inline void round_even(State& s, const uint8_t* k) {
  add_key(s, k);
  s = {sub_even(s.t0), sub_even(s.t1), sub_even(s.t2), sub_even(s.t3)};
  mix_words(s);
  permute_even(s);
  mix_words(s);
}

// The last round: SL2 without diffusion, between two round keys.
inline uint32_t sub_last(uint32_t t) {
  return (uint32_t{kSB3[byte_at(t, 24)]} << 24) | (uint32_t{kSB4[byte_at(t, 16)]} << 16) |
         (uint32_t{kSB1[byte_at(t, 8)]} << 8) | kSB2[byte_at(t, 0)];
}

// The diffusion layer A alone: M1 on each word, then the odd round's steps.
inline uint32_t m1(uint32_t t) {
  uint32_t x = t ^ (t >> 16);
  x ^= x >> 8;
  return t ^ ((x & 0xff) * 0x01010101u);
}
inline void diffuse(State& s) {
  s = {m1(s.t0), m1(s.t1), m1(s.t2), m1(s.t3)};
  mix_words(s);
  permute_odd(s);
  mix_words(s);
}

State load_state(const uint8_t* p) {
  return {plat::load_be32(p), plat::load_be32(p + 4), plat::load_be32(p + 8), plat::load_be32(p + 12)};
}
void store_state(uint8_t* p, const State& s) {
  plat::store_be32(p, s.t0);
  plat::store_be32(p + 4, s.t1);
  plat::store_be32(p + 8, s.t2);
  plat::store_be32(p + 12, s.t3);
}

constexpr bool valid_rounds(int32_t rounds) { return rounds == 12 || rounds == 14 || rounds == 16; }

// 128-bit value (w[0] most significant) rotated right by n bits.
State rotate_right(const State& s, int n) {
  const uint32_t w[4] = {s.t0, s.t1, s.t2, s.t3};
  const int q = n / 32, r = n % 32;
  uint32_t o[4];
  for (int i = 0; i < 4; ++i) {
    const uint32_t hi = w[(i - q + 8) % 4];
    const uint32_t lo = w[(i - q + 7) % 4];
    o[i] = r == 0 ? hi : (hi >> r) | (lo << (32 - r));
  }
  return {o[0], o[1], o[2], o[3]};
}

State operator^(const State& a, const State& b) { return {a.t0 ^ b.t0, a.t1 ^ b.t1, a.t2 ^ b.t2, a.t3 ^ b.t3}; }

// The 128-bit constants from the fractional part of 1/pi.
constexpr uint8_t kCK[3][16] = {
    {0x51, 0x7c, 0xc1, 0xb7, 0x27, 0x22, 0x0a, 0x94, 0xfe, 0x13, 0xab, 0xe8, 0xfa, 0x9a, 0x6e, 0xe0},
    {0x6d, 0xb1, 0x4a, 0xcc, 0x9e, 0x21, 0xc8, 0x20, 0xff, 0x28, 0xb1, 0xd5, 0xef, 0x5d, 0xe2, 0xb0},
    {0xdb, 0x92, 0x37, 0x1d, 0x21, 0x26, 0xe9, 0x70, 0x03, 0x24, 0x97, 0x75, 0x04, 0xe8, 0xc9, 0x0e},
};

void encrypt_keys(const uint8_t* key, uint8_t* round_keys, int32_t rounds) {
  const int key_bytes = 16 + (rounds - 12) * 4;
  const int first_ck = (rounds - 12) / 2;  // CK1, CK2, CK3 rotated by the key size
  uint8_t kr[16] = {};
  std::memcpy(kr, key + 16, static_cast<std::size_t>(key_bytes - 16));

  State w[4];
  w[0] = load_state(key);
  State t = w[0];
  round_odd(t, kCK[first_ck]);
  w[1] = t ^ load_state(kr);
  t = w[1];
  round_even(t, kCK[(first_ck + 1) % 3]);
  w[2] = t ^ w[0];
  t = w[2];
  round_odd(t, kCK[(first_ck + 2) % 3]);
  w[3] = t ^ w[1];

  // ek(i+1) = W(i mod 4) ^ (W(i+1 mod 4) >>> n), n stepping every four keys.
  constexpr int kShifts[5] = {19, 31, 67, 97, 109};
  for (int i = 0; i <= rounds; ++i) {
    store_state(round_keys + 16 * i, w[i % 4] ^ rotate_right(w[(i + 1) % 4], kShifts[i / 4]));
  }
}

void crypt(const uint8_t* in, const uint8_t* round_keys, uint8_t* out, int32_t rounds) {
  State s = load_state(in);
  const uint8_t* k = round_keys;
  for (int i = 0; i < rounds - 2; i += 2, k += 32) {
    round_odd(s, k);
    round_even(s, k + 16);
  }
  round_odd(s, k);
  add_key(s, k + 16);
  s = {sub_last(s.t0), sub_last(s.t1), sub_last(s.t2), sub_last(s.t3)};
  add_key(s, k + 32);
  store_state(out, s);
}

auto block_fn(const uint8_t* round_keys, int32_t rounds) {
  return [round_keys, rounds](const uint8_t* in, uint8_t* out) { crypt(in, round_keys, out, rounds); };
}

bool usable(const uint8_t* in, const uint8_t* out, const uint8_t* round_keys, int32_t length, int32_t rounds) {
  return in != nullptr && out != nullptr && round_keys != nullptr && length > 0 && valid_rounds(rounds);
}

int ecb(const uint8_t* in, uint8_t* out, const uint8_t* round_keys, int32_t length, int32_t rounds, Tail tail) {
  if (!usable(in, out, round_keys, length, rounds)) return -1;
  cipher::modes::ecb<16>(in, out, static_cast<std::size_t>(length), tail, block_fn(round_keys, rounds));
  return 0;
}

}  // namespace

void ARIA_SetEncryptKey(const uint8_t* key, uint8_t* roundKeys, int32_t rounds) {
  if (!valid_rounds(rounds)) return;
  encrypt_keys(key, roundKeys, rounds);
}

void ARIA_SetDecryptKey(const uint8_t* key, uint8_t* roundKeys, int32_t rounds) {
  if (!valid_rounds(rounds)) return;
  encrypt_keys(key, roundKeys, rounds);
  // Reverse the order, applying A to every key but the first and the last.
  for (int i = 0, j = rounds; i <= j; ++i, --j) {
    State a = load_state(roundKeys + 16 * i);
    State b = load_state(roundKeys + 16 * j);
    if (i != 0) {
      diffuse(a);
      if (i != j) diffuse(b);
    }
    store_state(roundKeys + 16 * i, b);
    store_state(roundKeys + 16 * j, a);
  }
}

void ARIA_Crypt(const uint8_t in[16], const uint8_t* roundKeys, uint8_t out[16], int32_t rounds) {
  if (!valid_rounds(rounds)) return;
  crypt(in, roundKeys, out, rounds);
}

int ARIA_CBCEncrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t iv[16], int32_t rounds) {
  if (!usable(in, out, roundKeys, length, rounds) || iv == nullptr) return -1;
  cipher::modes::Block<16> chain;
  std::memcpy(chain.data(), iv, chain.size());
  cipher::modes::cbc_encrypt<16>(in, out, static_cast<std::size_t>(length), chain, Tail::kWhole,
                                 block_fn(roundKeys, rounds));
  return 0;
}

int ARIA_CBCDecrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t iv[16], int32_t rounds) {
  if (!usable(in, out, roundKeys, length, rounds) || iv == nullptr) return -1;
  cipher::modes::Block<16> chain;
  std::memcpy(chain.data(), iv, chain.size());
  cipher::modes::cbc_decrypt<16>(in, out, static_cast<std::size_t>(length), chain, Tail::kTruncate,
                                 block_fn(roundKeys, rounds));
  return 0;
}

int ARIA_ECBEncrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length, const uint8_t*,
                    int32_t rounds) {
  return ecb(in, out, roundKeys, length, rounds, Tail::kWhole);
}

int ARIA_ECBDecrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length, const uint8_t*,
                    int32_t rounds) {
  return ecb(in, out, roundKeys, length, rounds, Tail::kTruncate);
}

int ARIA_ECBEncryptBlocks(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                          int32_t rounds) {
  return ecb(in, out, roundKeys, length, rounds, Tail::kWhole);
}

int ARIA_ECBDecryptBlocks(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                          int32_t rounds) {
  return ecb(in, out, roundKeys, length, rounds, Tail::kTruncate);
}
