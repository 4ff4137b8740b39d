// Encryption in CBC mode is one chain of dependent blocks, so it runs at
// the instructions' latency; everything else runs eight independent blocks
// at a time to fill the pipeline.
#include "cipher/block/aes_x86_internal.h"

#if TK_X86_FAST_PATHS

#include <immintrin.h>

#include "plat/secure.h"

#define TK_AES_TARGET __attribute__((target("aes,ssse3")))

namespace cipher::detail {
namespace {

constexpr std::size_t kLanes = 8;

// The round keys as the instructions read them: the table code keeps each
// word big-endian, the instructions want the key's bytes in order.
class Keys {
 public:
  TK_AES_TARGET Keys(const uint32_t* words, int rounds) : rounds_(rounds) {
    const __m128i order = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    for (int r = 0; r <= rounds; ++r) {
      k_[r] =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * r)), order);
    }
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

template <bool Decrypt>
TK_AES_TARGET void ecb(const Keys& keys, const uint8_t* in, uint8_t* out, std::size_t blocks) {
  std::size_t b = 0;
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

}  // namespace

TK_AES_TARGET void aes_ecb_x86(const uint32_t* roundKeys, int rounds, bool decrypt,
                               const uint8_t* in, uint8_t* out, std::size_t blocks) {
  const Keys keys(roundKeys, rounds);
  if (decrypt) {
    ecb<true>(keys, in, out, blocks);
  } else {
    ecb<false>(keys, in, out, blocks);
  }
}

TK_AES_TARGET void aes_cbc_encrypt_x86(const uint32_t* roundKeys, int rounds, uint8_t chain[16],
                                       const uint8_t* in, uint8_t* out, std::size_t blocks) {
  const Keys keys(roundKeys, rounds);
  __m128i v[1] = {load(chain)};
  for (std::size_t b = 0; b < blocks; ++b) {
    v[0] = _mm_xor_si128(v[0], load(in + 16 * b));
    keys.run<false>(v);
    store(out + 16 * b, v[0]);
  }
  store(chain, v[0]);
}

TK_AES_TARGET void aes_cbc_decrypt_x86(const uint32_t* roundKeys, int rounds, uint8_t chain[16],
                                       const uint8_t* in, uint8_t* out, std::size_t blocks) {
  const Keys keys(roundKeys, rounds);
  __m128i v = load(chain);
  std::size_t b = 0;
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

}  // namespace cipher::detail

#endif
