#include "plat/cpu.h"

#include <atomic>

#if TK_X86_FAST_PATHS
#include <cpuid.h>
#endif

namespace plat {
namespace {

uint32_t read_features() {
  uint32_t found = 0;
#if TK_X86_FAST_PATHS
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return 0;
  if ((c & bit_SSSE3) != 0) found |= kCpuSsse3;
  if ((c & bit_SSE4_1) != 0) found |= kCpuSse41;
  if ((c & bit_AES) != 0) found |= kCpuAesNi;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
    if ((b & bit_SHA) != 0) found |= kCpuSha;
    if ((b & bit_BMI2) != 0) found |= kCpuBmi2;
    if ((b & bit_ADX) != 0) found |= kCpuAdx;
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
