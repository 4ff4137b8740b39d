// The three-word carry-less product with PCLMULQDQ. Only this function is
// compiled for the instruction; callers check x86_clmul_usable() first.
#include "pubkey/ec/gf2m_clmul_internal.h"

#if TK_X86_CLMUL_PATH

#include <emmintrin.h>
#include <wmmintrin.h>

namespace ec::detail {

// The Karatsuba split of karatsuba3, with each word product one
// instruction: a and b are loaded as the pairs (a0, a1) and (a2, a0 ^ a1)
// and so on, and the instruction's immediate picks the halves.
__attribute__((target("pclmul,sse2"))) void X86Clmul::mul(uint64_t r[6], const uint64_t a[3],
                                                          const uint64_t b[3]) {
  // (A lambda would be compiled without the instruction set.)
#define TK_WORDS(lo, hi) _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo))
  const __m128i a01 = TK_WORDS(a[0], a[1]);
  const __m128i b01 = TK_WORDS(b[0], b[1]);
  const __m128i a2s = TK_WORDS(a[2], a[0] ^ a[1]);
  const __m128i b2s = TK_WORDS(b[2], b[0] ^ b[1]);
  const __m128i a02 = TK_WORDS(a[0] ^ a[2], a[1] ^ a[2]);
  const __m128i b02 = TK_WORDS(b[0] ^ b[2], b[1] ^ b[2]);
#undef TK_WORDS
  const __m128i p00 = _mm_clmulepi64_si128(a01, b01, 0x00);
  const __m128i p11 = _mm_clmulepi64_si128(a01, b01, 0x11);
  const __m128i p22 = _mm_clmulepi64_si128(a2s, b2s, 0x00);
  const __m128i p01 = _mm_clmulepi64_si128(a2s, b2s, 0x11);
  const __m128i p02 = _mm_clmulepi64_si128(a02, b02, 0x00);
  const __m128i p12 = _mm_clmulepi64_si128(a02, b02, 0x11);
  const __m128i c1 = _mm_xor_si128(p01, _mm_xor_si128(p00, p11));
  const __m128i c2 = _mm_xor_si128(_mm_xor_si128(p02, p00), _mm_xor_si128(p22, p11));
  const __m128i c3 = _mm_xor_si128(p12, _mm_xor_si128(p11, p22));
  // r = p00 + c1 z^64 + c2 z^128 + c3 z^192 + p22 z^256: the even terms
  // and the odd ones, each pair of words stored whole.
  uint64_t even[6], odd[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(even), p00);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(even + 2), c2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(even + 4), p22);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(odd), c1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + 2), c3);
  r[0] = even[0];
  r[1] = even[1] ^ odd[0];
  r[2] = even[2] ^ odd[1];
  r[3] = even[3] ^ odd[2];
  r[4] = even[4] ^ odd[3];
  r[5] = even[5];
}

}  // namespace ec::detail

#endif
