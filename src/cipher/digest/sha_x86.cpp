// The SHA extensions take the message schedule and four rounds (SHA-1) or
// two rounds (SHA-256) per instruction. Each group of four rounds below is
// one template instance; the four message registers rotate by group index,
// so every index is a compile-time constant and they stay in registers.
#include "cipher/digest/sha_x86_internal.h"

#if TK_X86_FAST_PATHS

#include <immintrin.h>

#include <utility>

#define TK_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace cipher::detail {
namespace {

// --- SHA-1 -------------------------------------------------------------------

struct Sha1State {
  __m128i abcd;
  __m128i e[2];  // group g adds e[g % 2] into its rounds and keeps abcd in the other
  __m128i msg[4];
};

// Rounds 4g to 4g + 3, with the schedule work that can run beside them:
// sha1msg1 starts the words of group g + 3, the XOR adds in those of g + 2,
// sha1msg2 finishes those of group g + 1.
template <int G>
TK_SHA_TARGET inline void sha1_group(Sha1State& s) {
  __m128i& e = s.e[G % 2];
  const __m128i& w = s.msg[G % 4];
  if constexpr (G == 0) {
    e = _mm_add_epi32(e, w);
  } else {
    e = _mm_sha1nexte_epu32(e, w);
  }
  s.e[(G + 1) % 2] = s.abcd;
  if constexpr (G >= 3 && G <= 18) s.msg[(G + 1) % 4] = _mm_sha1msg2_epu32(s.msg[(G + 1) % 4], w);
  s.abcd = _mm_sha1rnds4_epu32(s.abcd, e, G / 5);
  if constexpr (G >= 1 && G <= 16) s.msg[(G + 3) % 4] = _mm_sha1msg1_epu32(s.msg[(G + 3) % 4], w);
  if constexpr (G >= 2 && G <= 17) s.msg[(G + 2) % 4] = _mm_xor_si128(s.msg[(G + 2) % 4], w);
}

template <int... G>
TK_SHA_TARGET inline void sha1_groups(Sha1State& s, std::integer_sequence<int, G...>) {
  (sha1_group<G>(s), ...);
}

// --- SHA-256 -----------------------------------------------------------------

struct Sha256State {
  __m128i abef;
  __m128i cdgh;
  __m128i msg[4];
};

// Rounds 4g to 4g + 3: two sha256rnds2 over the words plus constants, with
// sha256msg2 finishing the words of group g + 1 and sha256msg1 starting
// those of group g + 3.
template <int G>
TK_SHA_TARGET inline void sha256_group(Sha256State& s) {
  const __m128i& w = s.msg[G % 4];
  __m128i wk =
      _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256Constants + 4 * G)));
  s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, wk);
  if constexpr (G >= 3 && G <= 14) {
    __m128i& next = s.msg[(G + 1) % 4];
    next = _mm_add_epi32(next, _mm_alignr_epi8(w, s.msg[(G + 3) % 4], 4));
    next = _mm_sha256msg2_epu32(next, w);
  }
  wk = _mm_shuffle_epi32(wk, 0x0e);
  s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, wk);
  if constexpr (G >= 1 && G <= 12) s.msg[(G + 3) % 4] = _mm_sha256msg1_epu32(s.msg[(G + 3) % 4], w);
}

template <int... G>
TK_SHA_TARGET inline void sha256_groups(Sha256State& s, std::integer_sequence<int, G...>) {
  (sha256_group<G>(s), ...);
}

TK_SHA_TARGET inline __m128i load_block_part(const uint8_t* p, __m128i order) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order);
}

}  // namespace

TK_SHA_TARGET void sha1_compress_x86(uint32_t h[5], const uint8_t* p, std::size_t blocks) {
  // The words as the instructions want them: A in the top lane, each word's
  // bytes reversed (the whole 16 bytes reversed does both).
  const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  Sha1State s;
  s.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1b);
  __m128i e = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
  for (; blocks != 0; --blocks, p += 64) {
    const __m128i abcd_in = s.abcd;
    const __m128i e_in = e;
    s.e[0] = e;
    for (int i = 0; i < 4; ++i) s.msg[i] = load_block_part(p + 16 * i, order);
    sha1_groups(s, std::make_integer_sequence<int, 20>{});
    e = _mm_sha1nexte_epu32(s.e[0], e_in);
    s.abcd = _mm_add_epi32(s.abcd, abcd_in);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(s.abcd, 0x1b));
  h[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

TK_SHA_TARGET void sha256_compress_x86(uint32_t h[8], const uint8_t* p, std::size_t blocks) {
  const __m128i order = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The instructions keep the state as ABEF and CDGH.
  const __m128i dcba =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xb1);
  const __m128i efgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1b);
  Sha256State s;
  s.abef = _mm_alignr_epi8(dcba, efgh, 8);
  s.cdgh = _mm_blend_epi16(efgh, dcba, 0xf0);
  for (; blocks != 0; --blocks, p += 64) {
    const __m128i abef_in = s.abef;
    const __m128i cdgh_in = s.cdgh;
    for (int i = 0; i < 4; ++i) s.msg[i] = load_block_part(p + 16 * i, order);
    sha256_groups(s, std::make_integer_sequence<int, 16>{});
    s.abef = _mm_add_epi32(s.abef, abef_in);
    s.cdgh = _mm_add_epi32(s.cdgh, cdgh_in);
  }
  const __m128i feba = _mm_shuffle_epi32(s.abef, 0x1b);
  const __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace cipher::detail

#endif
