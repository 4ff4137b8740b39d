// AES with 32-bit T-tables: each table entry is one S-box output already
// multiplied by a column of MixColumns (encryption) or of InvMixColumns
// (decryption, the equivalent inverse cipher of FIPS 197).
#include "cipher/block/aes.h"

#include <array>
#include <cstring>
#include <utility>

#include "cipher/block/block_modes.h"
#include "cipher/block/gf256.h"
#include "plat/bytes.h"
#include "plat/secure.h"

namespace {

namespace gf = cipher::gf256;
using cipher::modes::Tail;
using WordTable = std::array<uint32_t, 256>;
using RoundKeys = std::array<uint32_t, AES_MAX_ROUND_KEY_WORDS>;

constexpr gf::Table kS = gf::aes_sbox();
constexpr gf::Table kSi = gf::inverse(kS);

constexpr uint32_t column(uint8_t s, unsigned c0, unsigned c1, unsigned c2, unsigned c3) {
  return (uint32_t{gf::mul(s, c0, gf::kAesPolynomial)} << 24) | (uint32_t{gf::mul(s, c1, gf::kAesPolynomial)} << 16) |
         (uint32_t{gf::mul(s, c2, gf::kAesPolynomial)} << 8) | gf::mul(s, c3, gf::kAesPolynomial);
}

// Table r is table 0 rotated right by 8r bits.
constexpr std::array<WordTable, 4> make_tables(const gf::Table& s, unsigned c0, unsigned c1, unsigned c2,
                                               unsigned c3) {
  std::array<WordTable, 4> t{};
  for (unsigned x = 0; x < 256; ++x) {
    const uint32_t w = column(s[x], c0, c1, c2, c3);
    for (int r = 0; r < 4; ++r) t[r][x] = plat::rotr(w, 8 * r);
  }
  return t;
}
constexpr std::array<WordTable, 4> kTe = make_tables(kS, 2, 1, 1, 3);
constexpr std::array<WordTable, 4> kTd = make_tables(kSi, 14, 9, 13, 11);

constexpr unsigned byte_at(uint32_t w, int shift) { return (w >> shift) & 0xff; }

constexpr int rounds_for(int32_t key_bits) {
  return key_bits == 128 ? 10 : key_bits == 192 ? 12 : key_bits == 256 ? 14 : 0;
}

uint32_t sub_word(uint32_t w) {
  return (uint32_t{kS[byte_at(w, 24)]} << 24) | (uint32_t{kS[byte_at(w, 16)]} << 16) |
         (uint32_t{kS[byte_at(w, 8)]} << 8) | kS[byte_at(w, 0)];
}

// One column of a round: table lookups over the bytes of the four state
// words taken diagonally (a, b, c, d give the top to bottom rows).
inline uint32_t round_column(const std::array<WordTable, 4>& t, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                             uint32_t k) {
  return t[0][byte_at(a, 24)] ^ t[1][byte_at(b, 16)] ^ t[2][byte_at(c, 8)] ^ t[3][byte_at(d, 0)] ^ k;
}

inline uint32_t last_column(const gf::Table& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
  return ((uint32_t{s[byte_at(a, 24)]} << 24) | (uint32_t{s[byte_at(b, 16)]} << 16) |
          (uint32_t{s[byte_at(c, 8)]} << 8) | s[byte_at(d, 0)]) ^
         k;
}

// ShiftRows takes column i's rows from columns i, i+1, i+2, i+3 when
// encrypting and i, i-1, i-2, i-3 when decrypting: shift is 1 or 3.
template <int kShift>
void crypt(const std::array<WordTable, 4>& t, const gf::Table& s, const uint32_t* rk, int rounds,
           const uint8_t* in, uint8_t* out) {
  uint32_t st[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) st[i] = plat::load_be32(in + 4 * i) ^ rk[i];
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    uint32_t n[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      n[i] = round_column(t, st[i], st[(i + kShift) % 4], st[(i + 2 * kShift) % 4], st[(i + 3 * kShift) % 4], rk[i]);
    }
    std::memcpy(st, n, sizeof st);
  }
  rk += 4;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    plat::store_be32(out + 4 * i,
                     last_column(s, st[i], st[(i + kShift) % 4], st[(i + 2 * kShift) % 4], st[(i + 3 * kShift) % 4], rk[i]));
  }
}

void expand(uint32_t* w, const uint8_t* key, int rounds) {
  const int nk = rounds - 6;
  for (int i = 0; i < nk; ++i) w[i] = plat::load_be32(key + 4 * i);
  uint32_t rcon = 1;
  for (int i = nk; i < 4 * (rounds + 1); ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = sub_word(plat::rotl(temp, 8)) ^ (rcon << 24);
      rcon = gf::mul(rcon, 2, gf::kAesPolynomial);
    } else if (nk > 6 && i % nk == 4) {
      temp = sub_word(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
}

// InvMixColumns of a round-key word: the decryption tables undo the S-box,
// so the word goes through the S-box first.
uint32_t inv_mix_column(uint32_t w) {
  return kTd[0][kS[byte_at(w, 24)]] ^ kTd[1][kS[byte_at(w, 16)]] ^ kTd[2][kS[byte_at(w, 8)]] ^ kTd[3][kS[byte_at(w, 0)]];
}

constexpr bool valid_key_length(uint32_t length) { return length == 16 || length == 24 || length == 32; }

// Runs a mode over the whole blocks of data with round keys on the stack,
// wiped afterwards.
template <class Mode>
int run_mode(const uint8_t* key, uint32_t key_length, uint8_t* data, int32_t length, bool decrypt, Mode mode) {
  if (key == nullptr || data == nullptr || !valid_key_length(key_length)) return -1;
  if (length <= 0) return 0;
  RoundKeys rk;
  plat::WipeOnExit wipe(rk.data(), sizeof rk);
  const auto bits = static_cast<int32_t>(key_length * 8);
  if (decrypt) {
    AES_SetDecryptKey(rk.data(), key, bits);
    mode(data, static_cast<std::size_t>(length), [&rk, bits](const uint8_t* in, uint8_t* out) {
      AES_DecryptBlock(rk.data(), bits, in, out);
    });
  } else {
    AES_SetEncryptKey(rk.data(), key, bits);
    mode(data, static_cast<std::size_t>(length), [&rk, bits](const uint8_t* in, uint8_t* out) {
      AES_EncryptBlock(rk.data(), bits, in, out);
    });
  }
  return 0;
}

}  // namespace

int AES_SetEncryptKey(uint32_t* roundKeys, const uint8_t* key, int32_t keyBits) {
  const int rounds = rounds_for(keyBits);
  if (rounds != 0) expand(roundKeys, key, rounds);
  return rounds;
}

int AES_SetDecryptKey(uint32_t* roundKeys, const uint8_t* key, int32_t keyBits) {
  const int rounds = rounds_for(keyBits);
  if (rounds == 0) return 0;
  expand(roundKeys, key, rounds);
  // Reverse the order of the round keys, four words at a time.
  for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) std::swap(roundKeys[i + k], roundKeys[j + k]);
  }
  for (int i = 4; i < 4 * rounds; ++i) roundKeys[i] = inv_mix_column(roundKeys[i]);
  return rounds;
}

void AES_EncryptBlock(const uint32_t* roundKeys, int32_t keyBits, const uint8_t in[16], uint8_t out[16]) {
  if (const int rounds = rounds_for(keyBits); rounds != 0) crypt<1>(kTe, kS, roundKeys, rounds, in, out);
}

void AES_DecryptBlock(const uint32_t* roundKeys, int32_t keyBits, const uint8_t in[16], uint8_t out[16]) {
  if (const int rounds = rounds_for(keyBits); rounds != 0) crypt<3>(kTd, kSi, roundKeys, rounds, in, out);
}

int AES_CBCEncrypt(const uint8_t* key, uint32_t keyLength, const uint8_t iv[16], uint8_t* data, int32_t length) {
  if (iv == nullptr) return -1;
  return run_mode(key, keyLength, data, length, false, [iv](uint8_t* d, std::size_t n, auto block) {
    cipher::modes::Block<16> chain;
    std::memcpy(chain.data(), iv, chain.size());
    cipher::modes::cbc_encrypt<16>(d, d, n, chain, Tail::kSkip, block);
  });
}

int AES_CBCDecrypt(const uint8_t* key, uint32_t keyLength, const uint8_t iv[16], uint8_t* data, int32_t length) {
  if (iv == nullptr) return -1;
  return run_mode(key, keyLength, data, length, true, [iv](uint8_t* d, std::size_t n, auto block) {
    cipher::modes::Block<16> chain;
    std::memcpy(chain.data(), iv, chain.size());
    cipher::modes::cbc_decrypt<16>(d, d, n, chain, Tail::kSkip, block);
  });
}

int AES_ECBEncrypt(const uint8_t* key, uint32_t keyLength, uint8_t* data, int32_t length) {
  return run_mode(key, keyLength, data, length, false, [](uint8_t* d, std::size_t n, auto block) {
    cipher::modes::ecb<16>(d, d, n, Tail::kSkip, block);
  });
}

int AES_ECBDecrypt(const uint8_t* key, uint32_t keyLength, uint8_t* data, int32_t length) {
  return run_mode(key, keyLength, data, length, true, [](uint8_t* d, std::size_t n, auto block) {
    cipher::modes::ecb<16>(d, d, n, Tail::kSkip, block);
  });
}
