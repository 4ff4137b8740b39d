// The table read of select_avx2_internal.h. Only these functions are
// compiled for AVX2.
#include "pubkey/mp/select_avx2_internal.h"

#if TK_X86_FAST_PATHS

#include <immintrin.h>

#include "pubkey/common/constant_time_internal.h"

namespace mp::detail {

namespace {

#define TK_AVX2_TARGET __attribute__((target("avx2")))

// Words [j, j + 4 k) of the entry, gathered in k vector registers over all
// the entries, each entry kept where its number equals the index.
template <int K>
TK_AVX2_TARGET inline void gather(uint64_t* r, const uint64_t* table, std::size_t entries,
                                  std::size_t n, std::size_t j, std::size_t index) {
  __m256i acc[K];
  for (int k = 0; k < K; ++k) acc[k] = _mm256_setzero_si256();
  const __m256i wanted = _mm256_set1_epi64x(static_cast<long long>(index));
  const __m256i one = _mm256_set1_epi64x(1);
  __m256i number = _mm256_setzero_si256();
  for (std::size_t i = 0; i < entries; ++i) {
    const __m256i keep = _mm256_cmpeq_epi64(number, wanted);
    number = _mm256_add_epi64(number, one);
    const uint64_t* t = table + i * n + j;
    for (int k = 0; k < K; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 4 * k));
      acc[k] = _mm256_or_si256(acc[k], _mm256_and_si256(keep, v));
    }
  }
  for (int k = 0; k < K; ++k)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + j + 4 * k), acc[k]);
}

}  // namespace

TK_AVX2_TARGET void select_entry_avx2(uint64_t* r, const uint64_t* table, std::size_t entries,
                                      std::size_t n, std::size_t index) {
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) gather<4>(r, table, entries, n, j, index);
  for (; j + 4 <= n; j += 4) gather<1>(r, table, entries, n, j, index);
  for (; j < n; ++j) {
    uint64_t a = 0;
    for (std::size_t i = 0; i < entries; ++i)
      a |= table[i * n + j] & pk::ct::eq<uint64_t>(i, index);
    r[j] = a;
  }
}

}  // namespace mp::detail

#endif
