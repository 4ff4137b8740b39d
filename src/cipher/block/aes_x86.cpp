// Encryption in CBC mode is one chain of dependent blocks, so it runs at
// the instructions' latency; everything else runs many independent blocks
// at a time to fill the pipeline: eight in 128-bit registers, or sixteen
// in 256-bit registers (two blocks each) where the processor has the AES
// instructions on those (VAES).
#include "cipher/block/aes_x86_internal.h"

#if TK_X86_FAST_PATHS

#include <immintrin.h>

#include "plat/secure.h"

#define TK_AES_TARGET __attribute__((target("aes,ssse3")))
#define TK_VAES_TARGET __attribute__((target("vaes,avx2,aes,ssse3")))

namespace cipher::detail {
namespace {

constexpr std::size_t kLanes = 8;
constexpr std::size_t kWideLanes = 8;  // 256-bit registers: sixteen blocks
constexpr std::size_t kWideBlocks = 2 * kWideLanes;

constexpr int rounds_for(int key_bits) {
  return key_bits == 128 ? 10 : key_bits == 192 ? 12 : key_bits == 256 ? 14 : 0;
}

// SubWord of FIPS 197 on a word in memory order: AESKEYGENASSIST puts the
// S-box image of its second word into its first. Unlike a table, it reads
// nothing that depends on the key.
TK_AES_TARGET inline uint32_t sub_word(uint32_t w) {
  const __m128i x = _mm_aeskeygenassist_si128(_mm_set_epi32(0, 0, static_cast<int>(w), 0), 0);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(x));
}

inline uint32_t load_le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The key expansion of FIPS 197 with words in memory order (little-endian
// here), so RotWord is a right rotation and Rcon goes into the low byte.
TK_AES_TARGET void expand_words(uint32_t* w, const uint8_t* key, int rounds) {
  const int nk = rounds - 6;
  for (int i = 0; i < nk; ++i) w[i] = load_le32(key + 4 * i);
  uint32_t rcon = 1;
  for (int i = nk; i < 4 * (rounds + 1); ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      const uint32_t s = sub_word(temp);
      temp = ((s >> 8) | (s << 24)) ^ rcon;
      rcon = (rcon << 1) ^ ((rcon & 0x80) != 0 ? 0x11b : 0);
    } else if (nk > 6 && i % nk == 4) {
      temp = sub_word(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
}

// The round keys as the instructions read them.
class Keys {
 public:
  // From the table code's round keys, each word big-endian.
  TK_AES_TARGET Keys(const uint32_t* words, int rounds) : rounds_(rounds) {
    const __m128i order = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    for (int r = 0; r <= rounds; ++r) {
      k_[r] =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * r)), order);
    }
  }
  // Expanded from the key itself; for decryption, those of the equivalent
  // inverse cipher (InvMixColumns of the inner keys, in reverse order).
  TK_AES_TARGET Keys(const uint8_t* key, int rounds, bool decrypt) : rounds_(rounds) {
    uint32_t w[4 * 15];
    expand_words(w, key, rounds);
    for (int r = 0; r <= rounds; ++r)
      k_[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * r));
    plat::secure_wipe(w, sizeof w);
    if (!decrypt) return;
    for (int i = 0, j = rounds; i < j; ++i, --j) {
      const __m128i t = k_[i];
      k_[i] = k_[j];
      k_[j] = t;
    }
    for (int r = 1; r < rounds; ++r) k_[r] = _mm_aesimc_si128(k_[r]);
  }
  ~Keys() { plat::secure_wipe(k_, sizeof k_); }
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  // N blocks through every round, interleaved.
  template <bool Decrypt, std::size_t N>
  TK_AES_TARGET void run(__m128i (&x)[N]) const {
    for (std::size_t i = 0; i < N; ++i) x[i] = _mm_xor_si128(x[i], k_[0]);
    for (int r = 1; r < rounds_; ++r) {
      for (std::size_t i = 0; i < N; ++i)
        x[i] = Decrypt ? _mm_aesdec_si128(x[i], k_[r]) : _mm_aesenc_si128(x[i], k_[r]);
    }
    for (std::size_t i = 0; i < N; ++i) {
      x[i] = Decrypt ? _mm_aesdeclast_si128(x[i], k_[rounds_])
                     : _mm_aesenclast_si128(x[i], k_[rounds_]);
    }
  }

  // The same on pairs of blocks in 256-bit registers. The round key is
  // broadcast where it is used, from memory, so that no 256-bit value has
  // to live on the stack.
  template <bool Decrypt, std::size_t N>
  TK_VAES_TARGET void run_wide(__m256i (&x)[N]) const {
    __m256i k = _mm256_broadcastsi128_si256(k_[0]);
    for (std::size_t i = 0; i < N; ++i) x[i] = _mm256_xor_si256(x[i], k);
    for (int r = 1; r < rounds_; ++r) {
      k = _mm256_broadcastsi128_si256(k_[r]);
      for (std::size_t i = 0; i < N; ++i)
        x[i] = Decrypt ? _mm256_aesdec_epi128(x[i], k) : _mm256_aesenc_epi128(x[i], k);
    }
    k = _mm256_broadcastsi128_si256(k_[rounds_]);
    for (std::size_t i = 0; i < N; ++i)
      x[i] = Decrypt ? _mm256_aesdeclast_epi128(x[i], k) : _mm256_aesenclast_epi128(x[i], k);
  }

 private:
  __m128i k_[15];
  int rounds_;
};

TK_AES_TARGET inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
TK_AES_TARGET inline void store(uint8_t* p, __m128i x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}
TK_VAES_TARGET inline __m256i load2(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TK_VAES_TARGET inline void store2(uint8_t* p, __m256i x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

bool wide() { return plat::cpu_has(plat::kCpuVaes | plat::kCpuAvx2); }

// Sixteen blocks at a time on 256-bit registers; returns the blocks done.
template <bool Decrypt>
TK_VAES_TARGET std::size_t ecb_wide(const Keys& keys, const uint8_t* in, uint8_t* out,
                                    std::size_t blocks) {
  std::size_t b = 0;
  for (; b + kWideBlocks <= blocks; b += kWideBlocks) {
    __m256i x[kWideLanes];
    for (std::size_t i = 0; i < kWideLanes; ++i) x[i] = load2(in + 16 * (b + 2 * i));
    keys.run_wide<Decrypt>(x);
    for (std::size_t i = 0; i < kWideLanes; ++i) store2(out + 16 * (b + 2 * i), x[i]);
  }
  _mm256_zeroupper();
  return b;
}

template <bool Decrypt>
TK_AES_TARGET void ecb(const Keys& keys, const uint8_t* in, uint8_t* out, std::size_t blocks) {
  std::size_t b = wide() ? ecb_wide<Decrypt>(keys, in, out, blocks) : 0;
  for (; b + kLanes <= blocks; b += kLanes) {
    __m128i x[kLanes];
    for (std::size_t i = 0; i < kLanes; ++i) x[i] = load(in + 16 * (b + i));
    keys.run<Decrypt>(x);
    for (std::size_t i = 0; i < kLanes; ++i) store(out + 16 * (b + i), x[i]);
  }
  for (; b < blocks; ++b) {
    __m128i x[1] = {load(in + 16 * b)};
    keys.run<Decrypt>(x);
    store(out + 16 * b, x[0]);
  }
}

TK_AES_TARGET void cbc_encrypt(const Keys& keys, uint8_t chain[16], const uint8_t* in, uint8_t* out,
                               std::size_t blocks) {
  __m128i v[1] = {load(chain)};
  for (std::size_t b = 0; b < blocks; ++b) {
    v[0] = _mm_xor_si128(v[0], load(in + 16 * b));
    keys.run<false>(v);
    store(out + 16 * b, v[0]);
  }
  store(chain, v[0]);
}

// Sixteen blocks at a time: each plaintext block is the decrypted block
// XOR the ciphertext block before it. The pairs are written from the last
// to the first, so that in place every ciphertext block a pair needs is
// still there when it is read; the block before the first pair comes from
// *chain. Returns the blocks done.
TK_VAES_TARGET std::size_t cbc_decrypt_wide(const Keys& keys, __m128i* chain, const uint8_t* in,
                                            uint8_t* out, std::size_t blocks) {
  std::size_t b = 0;
  __m128i v = *chain;
  for (; b + kWideBlocks <= blocks; b += kWideBlocks) {
    const uint8_t* c = in + 16 * b;
    uint8_t* p = out + 16 * b;
    __m256i x[kWideLanes];
    for (std::size_t i = 0; i < kWideLanes; ++i) x[i] = load2(c + 32 * i);
    keys.run_wide<true>(x);
    const __m128i last = load(c + 16 * (kWideBlocks - 1));
    for (std::size_t i = kWideLanes - 1; i > 0; --i)
      store2(p + 32 * i, _mm256_xor_si256(x[i], load2(c + 32 * i - 16)));
    const __m256i first = _mm256_inserti128_si256(_mm256_castsi128_si256(v), load(c), 1);
    store2(p, _mm256_xor_si256(x[0], first));
    v = last;
  }
  _mm256_zeroupper();
  *chain = v;
  return b;
}

TK_AES_TARGET void cbc_decrypt(const Keys& keys, uint8_t chain[16], const uint8_t* in, uint8_t* out,
                               std::size_t blocks) {
  __m128i v = load(chain);
  std::size_t b = wide() ? cbc_decrypt_wide(keys, &v, in, out, blocks) : 0;
  for (; b + kLanes <= blocks; b += kLanes) {
    __m128i c[kLanes], x[kLanes];
    for (std::size_t i = 0; i < kLanes; ++i) x[i] = c[i] = load(in + 16 * (b + i));
    keys.run<true>(x);
    store(out + 16 * b, _mm_xor_si128(x[0], v));
    for (std::size_t i = 1; i < kLanes; ++i)
      store(out + 16 * (b + i), _mm_xor_si128(x[i], c[i - 1]));
    v = c[kLanes - 1];
  }
  for (; b < blocks; ++b) {
    const __m128i c = load(in + 16 * b);
    __m128i x[1] = {c};
    keys.run<true>(x);
    store(out + 16 * b, _mm_xor_si128(x[0], v));
    v = c;
  }
  store(chain, v);
}

}  // namespace

void aes_ecb_x86(const uint32_t* roundKeys, int rounds, bool decrypt, const uint8_t* in,
                 uint8_t* out, std::size_t blocks) {
  const Keys keys(roundKeys, rounds);
  if (decrypt) {
    ecb<true>(keys, in, out, blocks);
  } else {
    ecb<false>(keys, in, out, blocks);
  }
}

bool aes_ecb_x86_key(const uint8_t* key, int keyBits, bool decrypt, const uint8_t* in, uint8_t* out,
                     std::size_t blocks) {
  const int rounds = rounds_for(keyBits);
  if (rounds == 0) return false;
  const Keys keys(key, rounds, decrypt);
  if (decrypt) {
    ecb<true>(keys, in, out, blocks);
  } else {
    ecb<false>(keys, in, out, blocks);
  }
  return true;
}

bool aes_cbc_x86_key(const uint8_t* key, int keyBits, bool decrypt, uint8_t chain[16],
                     const uint8_t* in, uint8_t* out, std::size_t blocks) {
  const int rounds = rounds_for(keyBits);
  if (rounds == 0) return false;
  const Keys keys(key, rounds, decrypt);
  if (decrypt) {
    cbc_decrypt(keys, chain, in, out, blocks);
  } else {
    cbc_encrypt(keys, chain, in, out, blocks);
  }
  return true;
}

}  // namespace cipher::detail

#endif
