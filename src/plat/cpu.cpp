#include "plat/cpu.h"

#include <atomic>

#if TK_X86_CLMUL_PATH
#include <cpuid.h>
#endif

namespace plat {
namespace {

#if TK_X86_FAST_PATHS
// The register state the system saves (XCR0): bits 1 and 2 for the XMM
// and YMM registers. Only read when the processor says the system set it.
uint64_t xcr0() {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t{hi} << 32) | lo;
}
#endif

uint32_t read_features() {
  uint32_t found = 0;
#if TK_X86_CLMUL_PATH
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return 0;
  if ((c & bit_PCLMUL) != 0) found |= kCpuPclmul;
#endif
#if TK_X86_FAST_PATHS
  if ((c & bit_SSSE3) != 0) found |= kCpuSsse3;
  if ((c & bit_SSE4_1) != 0) found |= kCpuSse41;
  if ((c & bit_AES) != 0) found |= kCpuAesNi;
  const bool ymm_saved = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0 && (xcr0() & 6) == 6;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
    if ((b & bit_SHA) != 0) found |= kCpuSha;
    if ((b & bit_BMI2) != 0) found |= kCpuBmi2;
    if ((b & bit_ADX) != 0) found |= kCpuAdx;
    if ((b & bit_AVX2) != 0 && ymm_saved) found |= kCpuAvx2;
  }
#endif
  return found;
}

std::atomic<uint32_t> g_limit{~0u};

}  // namespace

uint32_t cpu_detected() {
  static const uint32_t features = read_features();
  return features;
}

bool cpu_has(uint32_t mask) {
  return (cpu_detected() & g_limit.load(std::memory_order_relaxed) & mask) == mask;
}

uint32_t cpu_limit(uint32_t mask) { return g_limit.exchange(mask, std::memory_order_relaxed); }

}  // namespace plat
