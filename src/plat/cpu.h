// The processor's instruction-set extensions that the cipher and arithmetic
// cores have fast paths for, read once with cpuid on x86. On x86_64 every
// fast path is compiled in; the 32-bit build has only the carry-less
// multiplication of the binary fields, and reports only that. Elsewhere
// none is reported and the portable code runs.
//
// The portable code stays the reference: tests narrow the features the fast
// paths may use, down to none, to run the same known answers through every
// path the processor has and to compare the paths with each other.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
// The fast paths are compiled in (each function with its own target
// attribute, so the rest of the build keeps the base instruction set).
#define TK_X86_FAST_PATHS 1
#else
#define TK_X86_FAST_PATHS 0
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// The carry-less multiplication path (PCLMULQDQ), in both x86 builds.
#define TK_X86_CLMUL_PATH 1
#else
#define TK_X86_CLMUL_PATH 0
#endif

namespace plat {

// Bits of a feature mask.
enum CpuFeature : uint32_t {
  kCpuSsse3 = 1u << 0,
  kCpuSse41 = 1u << 1,
  kCpuAesNi = 1u << 2,
  kCpuSha = 1u << 3,     // SHA-1 and SHA-256 instructions
  kCpuBmi2 = 1u << 4,    // mulx
  kCpuAdx = 1u << 5,     // adcx, adox
  kCpuPclmul = 1u << 6,  // carry-less multiplication
  kCpuAvx2 = 1u << 7,    // 256-bit integer vectors, with the system saving their registers
};

// What the processor offers (0 where the fast paths are not compiled in).
uint32_t cpu_detected();

// True when the processor has every feature of `mask` and none of them is
// held back by cpu_limit.
bool cpu_has(uint32_t mask);

// Lets the fast paths use only the features of `mask` from now on (all of
// them to undo); returns the previous limit. For tests: the setting is
// process-wide and not meant to change while other threads run cores.
uint32_t cpu_limit(uint32_t mask);

}  // namespace plat
