// The row step r += a x w on 64-bit limbs with mulx, adcx and adox: two
// carry chains (the low halves into r through CF, the high halves into the
// next limb through OF) run side by side, so a limb costs one multiply and
// two additions with no carry held back between them. Used by the
// Montgomery kernel when the processor has BMI2 and ADX; otherwise the
// portable row of limbs.h runs (the reference this must match).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plat/cpu.h"

namespace mp::detail {

#if TK_X86_FAST_PATHS

inline bool adx_usable() { return plat::cpu_has(plat::kCpuBmi2 | plat::kCpuAdx); }

struct AdxRow {
  // r[0..n-1] += a[0..n-1] x w; returns the carry limb. n & 3 single limbs
  // first, then four at a time; the loops count down in rcx with lea and
  // jrcxz, which leave both carry flags alone.
  static uint64_t mul_add(uint64_t* r, const uint64_t* a, std::size_t n, uint64_t w) {
    uint64_t carry;
    std::size_t singles = n & 3;
    const std::size_t quads = n >> 2;
    __asm__ volatile(
        "xor %%r8d, %%r8d\n\t"  // high half carried in; clears CF and OF
        "jrcxz 2f\n"
        "1:\n\t"
        "mulx (%[a]), %%rax, %%r9\n\t"
        "adox %%r8, %%rax\n\t"
        "adcx (%[r]), %%rax\n\t"
        "mov %%rax, (%[r])\n\t"
        "mov %%r9, %%r8\n\t"
        "lea 8(%[a]), %[a]\n\t"
        "lea 8(%[r]), %[r]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "mov %[quads], %%rcx\n\t"
        "jrcxz 4f\n"
        "3:\n\t"
        "mulx (%[a]), %%rax, %%r9\n\t"
        "adox %%r8, %%rax\n\t"
        "adcx (%[r]), %%rax\n\t"
        "mov %%rax, (%[r])\n\t"
        "mulx 8(%[a]), %%rax, %%r8\n\t"
        "adox %%r9, %%rax\n\t"
        "adcx 8(%[r]), %%rax\n\t"
        "mov %%rax, 8(%[r])\n\t"
        "mulx 16(%[a]), %%rax, %%r9\n\t"
        "adox %%r8, %%rax\n\t"
        "adcx 16(%[r]), %%rax\n\t"
        "mov %%rax, 16(%[r])\n\t"
        "mulx 24(%[a]), %%rax, %%r8\n\t"
        "adox %%r9, %%rax\n\t"
        "adcx 24(%[r]), %%rax\n\t"
        "mov %%rax, 24(%[r])\n\t"
        "lea 32(%[a]), %[a]\n\t"
        "lea 32(%[r]), %[r]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 4f\n\t"
        "jmp 3b\n"
        "4:\n\t"
        "mov $0, %%eax\n\t"  // mov leaves the flags
        "adox %%rax, %%r8\n\t"
        "adcx %%rax, %%r8\n\t"
        "mov %%r8, %[carry]\n\t"
        : [carry] "=r"(carry), [r] "+r"(r), [a] "+r"(a), "+c"(singles)
        : [quads] "r"(quads), "d"(w)
        : "rax", "r8", "r9", "cc", "memory");
    return carry;
  }
};

#endif

}  // namespace mp::detail
