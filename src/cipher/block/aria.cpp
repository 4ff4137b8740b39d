// ARIA with 32-bit combined tables. The state is four big-endian words. A
// round is one table step per word (S-boxes plus a mixing of the bytes
// within the word), then word XORs W and byte permutations P that complete
// the involutive diffusion layer A of RFC 5794. In odd rounds the table
// step is SL1 followed by M1, "every byte becomes the XOR of the other
// three", and
//   A(SL1(x)) = W(P_odd(W(M1(SL1(x))))).
// Even rounds use the same four tables on other byte positions (SL2 starts
// with SB3), and their permutation P_even makes up for the difference.
#include "cipher/block/aria.h"

#include <array>
#include <cstring>

#include "cipher/block/block_modes_internal.h"
#include "cipher/block/gf256_internal.h"
#include "plat/bytes.h"
#include "plat/secure.h"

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

// s(x) in three bytes of a word, the zero byte of the pattern marking the
// fourth: used on the byte at that position, the S-box and M1 at once.
constexpr WordTable spread(const gf::Table& s, uint32_t pattern) {
  WordTable t{};
  for (unsigned x = 0; x < 256; ++x) t[x] = s[x] * pattern;
  return t;
}
constexpr WordTable kT1 = spread(kSB1, 0x00010101);
constexpr WordTable kT2 = spread(kSB2, 0x01000101);
constexpr WordTable kT3 = spread(kSB3, 0x01010001);
constexpr WordTable kT4 = spread(kSB4, 0x01010100);

using State = cipher::modes::Words128;

constexpr unsigned byte_at(uint32_t t, int shift) { return (t >> shift) & 0xff; }

// Byte permutations of a word a|b|c|d (a most significant).
constexpr uint32_t badc(uint32_t t) { return ((t << 8) & 0xff00ff00) | ((t >> 8) & 0x00ff00ff); }
constexpr uint32_t cdab(uint32_t t) { return plat::rotl(t, 16); }
constexpr uint32_t dcba(uint32_t t) { return badc(cdab(t)); }

// The word mixing W.
inline void mix_words(State& s) {
  s.w1 ^= s.w2;
  s.w2 ^= s.w3;
  s.w0 ^= s.w1;
  s.w3 ^= s.w1;
  s.w2 ^= s.w0;
  s.w1 ^= s.w2;
}

// The permutation P of odd rounds; even rounds permute other words.
inline void permute_odd(State& s) {
  s.w1 = badc(s.w1);
  s.w2 = cdab(s.w2);
  s.w3 = dcba(s.w3);
}
inline void permute_even(State& s) {
  s.w0 = cdab(s.w0);
  s.w1 = dcba(s.w1);
  s.w3 = badc(s.w3);
}

inline void add_key(State& s, const uint8_t* k) {
  s.w0 ^= plat::load_be32(k);
  s.w1 ^= plat::load_be32(k + 4);
  s.w2 ^= plat::load_be32(k + 8);
  s.w3 ^= plat::load_be32(k + 12);
}

// Substitution layer SL1 (SB1 SB2 SB3 SB4) with M1.
inline uint32_t sub_odd(uint32_t t) {
  return kT1[byte_at(t, 24)] ^ kT2[byte_at(t, 16)] ^ kT3[byte_at(t, 8)] ^ kT4[byte_at(t, 0)];
}
// Substitution layer SL2 (SB3 SB4 SB1 SB2) with M1.
inline uint32_t sub_even(uint32_t t) {
  return kT3[byte_at(t, 24)] ^ kT4[byte_at(t, 16)] ^ kT1[byte_at(t, 8)] ^ kT2[byte_at(t, 0)];
}

// One round: key, substitution with M1, then W, P and W.
template <uint32_t (*kSub)(uint32_t), void (*kPermute)(State&)>
inline void round(State& s, const uint8_t* k) {
  add_key(s, k);
  s = {kSub(s.w0), kSub(s.w1), kSub(s.w2), kSub(s.w3)};
  mix_words(s);
  kPermute(s);
  mix_words(s);
}

// FO and FE of RFC 5794.
inline void round_odd(State& s, const uint8_t* k) { round<sub_odd, permute_odd>(s, k); }
inline void round_even(State& s, const uint8_t* k) { round<sub_even, permute_even>(s, k); }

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
  s = {m1(s.w0), m1(s.w1), m1(s.w2), m1(s.w3)};
  mix_words(s);
  permute_odd(s);
  mix_words(s);
}

constexpr bool valid_rounds(int32_t rounds) { return rounds == 12 || rounds == 14 || rounds == 16; }

// 128-bit value (w[0] most significant) rotated right by n bits.
State rotate_right(const State& s, int n) {
  const uint32_t w[4] = {s.w0, s.w1, s.w2, s.w3};
  const int q = n / 32, r = n % 32;
  uint32_t o[4];
  for (int i = 0; i < 4; ++i) {
    const uint32_t hi = w[(i - q + 8) % 4];
    const uint32_t lo = w[(i - q + 7) % 4];
    o[i] = r == 0 ? hi : (hi >> r) | (lo << (32 - r));
  }
  return {o[0], o[1], o[2], o[3]};
}

// The 128-bit constants from the fractional part of 1/pi.
constexpr uint8_t kCK[3][16] = {
    {0x51, 0x7c, 0xc1, 0xb7, 0x27, 0x22, 0x0a, 0x94, 0xfe, 0x13, 0xab, 0xe8, 0xfa, 0x9a, 0x6e,
     0xe0},
    {0x6d, 0xb1, 0x4a, 0xcc, 0x9e, 0x21, 0xc8, 0x20, 0xff, 0x28, 0xb1, 0xd5, 0xef, 0x5d, 0xe2,
     0xb0},
    {0xdb, 0x92, 0x37, 0x1d, 0x21, 0x26, 0xe9, 0x70, 0x03, 0x24, 0x97, 0x75, 0x04, 0xe8, 0xc9,
     0x0e},
};

void encrypt_keys(const uint8_t* key, uint8_t* round_keys, int32_t rounds) {
  const int key_bytes = 16 + (rounds - 12) * 4;
  const int first_ck = (rounds - 12) / 2;  // CK1, CK2, CK3 rotated by the key size
  // Everything here derives from the key; wiped when done.
  struct {
    uint8_t kr[16];
    State w[4];
    State t;
  } k{};
  plat::WipeOnExit wipe(&k, sizeof k);
  std::memcpy(k.kr, key + 16, static_cast<std::size_t>(key_bytes - 16));

  k.w[0] = State::load(key);
  k.t = k.w[0];
  round_odd(k.t, kCK[first_ck]);
  k.w[1] = k.t ^ State::load(k.kr);
  k.t = k.w[1];
  round_even(k.t, kCK[(first_ck + 1) % 3]);
  k.w[2] = k.t ^ k.w[0];
  k.t = k.w[2];
  round_odd(k.t, kCK[(first_ck + 2) % 3]);
  k.w[3] = k.t ^ k.w[1];

  // ek(i+1) = W(i mod 4) ^ (W(i+1 mod 4) >>> n), n stepping every four keys.
  constexpr int kShifts[5] = {19, 31, 67, 97, 109};
  for (int i = 0; i <= rounds; ++i) {
    State::store(round_keys + 16 * i, k.w[i % 4] ^ rotate_right(k.w[(i + 1) % 4], kShifts[i / 4]));
  }
}

inline void last_round(State& s, const uint8_t* k) {
  add_key(s, k);
  s = {sub_last(s.w0), sub_last(s.w1), sub_last(s.w2), sub_last(s.w3)};
  add_key(s, k + 16);
}

// ARIA over round keys made for R rounds; encryption or decryption by the
// keys. The rounds go odd, even, ..., odd, then the last round.
class Core : public cipher::modes::Core128 {
 public:
  Core(const uint8_t* round_keys, int32_t rounds) : round_keys_(round_keys), rounds_(rounds) {}

  TK_CIPHER_INLINE State operator()(State s) const {
    const uint8_t* k = round_keys_;
    for (int i = 0; i < rounds_ - 2; i += 2, k += 32) {
      round_odd(s, k);
      round_even(s, k + 16);
    }
    round_odd(s, k);
    last_round(s, k + 16);
    return s;
  }

  // Two independent blocks, interleaved.
  TK_CIPHER_INLINE void pair(State& a, State& b) const {
    const uint8_t* k = round_keys_;
    for (int i = 0; i < rounds_ - 2; i += 2, k += 32) {
      round_odd(a, k);
      round_odd(b, k);
      round_even(a, k + 16);
      round_even(b, k + 16);
    }
    round_odd(a, k);
    round_odd(b, k);
    last_round(a, k + 16);
    last_round(b, k + 16);
  }

 private:
  const uint8_t* round_keys_;
  int32_t rounds_;
};

bool usable(const uint8_t* in, const uint8_t* out, const uint8_t* round_keys, int32_t length,
            int32_t rounds) {
  return in != nullptr && out != nullptr && round_keys != nullptr && length > 0 &&
         valid_rounds(rounds);
}

int ecb(const uint8_t* in, uint8_t* out, const uint8_t* round_keys, int32_t length, int32_t rounds,
        Tail tail) {
  if (!usable(in, out, round_keys, length, rounds)) return -1;
  cipher::modes::ecb(Core(round_keys, rounds), in, out, static_cast<std::size_t>(length), tail);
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
    State a = State::load(roundKeys + 16 * i);
    State b = State::load(roundKeys + 16 * j);
    if (i != 0) {
      diffuse(a);
      if (i != j) diffuse(b);
    }
    State::store(roundKeys + 16 * i, b);
    State::store(roundKeys + 16 * j, a);
  }
}

void ARIA_Crypt(const uint8_t in[16], const uint8_t* roundKeys, uint8_t out[16], int32_t rounds) {
  if (!valid_rounds(rounds)) return;
  Core::store(out, Core(roundKeys, rounds)(Core::load(in)));
}

int ARIA_CBCEncrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t iv[16], int32_t rounds) {
  if (!usable(in, out, roundKeys, length, rounds) || iv == nullptr) return -1;
  State chain = State::load(iv);
  cipher::modes::cbc_encrypt(Core(roundKeys, rounds), in, out, static_cast<std::size_t>(length),
                             chain, Tail::kWhole);
  return 0;
}

int ARIA_CBCDecrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t iv[16], int32_t rounds) {
  if (!usable(in, out, roundKeys, length, rounds) || iv == nullptr) return -1;
  State chain = State::load(iv);
  cipher::modes::cbc_decrypt(Core(roundKeys, rounds), in, out, static_cast<std::size_t>(length),
                             chain, Tail::kTruncate);
  return 0;
}

int ARIA_ECBEncrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t*, int32_t rounds) {
  return ecb(in, out, roundKeys, length, rounds, Tail::kWhole);
}

int ARIA_ECBDecrypt(const uint8_t* in, uint8_t* out, const uint8_t* roundKeys, int32_t length,
                    const uint8_t*, int32_t rounds) {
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
