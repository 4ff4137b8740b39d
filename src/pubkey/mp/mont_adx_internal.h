// Row steps on 64-bit limbs with mulx, adcx and adox: two carry chains (one
// through CF, one through OF) run side by side, so a limb costs one
// multiply and two additions with no carry held back between them. Used by
// the Montgomery kernel when the processor has BMI2 and ADX; otherwise the
// portable rows of limbs.h run (the reference these must match).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plat/cpu.h"

namespace mp::detail {

#if TK_X86_FAST_PATHS

inline bool adx_usable() { return plat::cpu_has(plat::kCpuBmi2 | plat::kCpuAdx); }

struct AdxRow {
  // r[0..n-1] += a[0..n-1] x w for n >= 1; returns the carry limb. The low
  // halves go into r through CF, each high half into the next limb through
  // OF. Four limbs a turn; a first partial turn enters the loop body at
  // its second, third or fourth step, with the pointers moved back to
  // match. The loop counts down in rcx with lea and jrcxz, which leave
  // both flags alone.
  static uint64_t mul_add(uint64_t* r, const uint64_t* a, std::size_t n, uint64_t w) {
    uint64_t carry;
    std::size_t turns = (n + 3) >> 2;
    const std::size_t skip = (0 - n) & 3;
    __asm__ volatile(
        "lea (,%[skip],8), %%rax\n\t"
        "sub %%rax, %[a]\n\t"
        "sub %%rax, %[r]\n\t"
        "cmp $2, %[skip]\n\t"
        "ja 13f\n\t"
        "je 12f\n\t"
        "cmp $1, %[skip]\n\t"
        "je 11f\n\t"
        "xor %%r8d, %%r8d\n\t"  // the high half carried in; clears CF and OF
        "jmp 0f\n"
        "11:\n\t"
        "xor %%r9d, %%r9d\n\t"
        "jmp 1f\n"
        "12:\n\t"
        "xor %%r8d, %%r8d\n\t"
        "jmp 2f\n"
        "13:\n\t"
        "xor %%r9d, %%r9d\n\t"
        "jmp 3f\n"
        "0:\n\t"
        "mulx (%[a]), %%rax, %%r9\n\t"
        "adox %%r8, %%rax\n\t"
        "adcx (%[r]), %%rax\n\t"
        "mov %%rax, (%[r])\n"
        "1:\n\t"
        "mulx 8(%[a]), %%rax, %%r8\n\t"
        "adox %%r9, %%rax\n\t"
        "adcx 8(%[r]), %%rax\n\t"
        "mov %%rax, 8(%[r])\n"
        "2:\n\t"
        "mulx 16(%[a]), %%rax, %%r9\n\t"
        "adox %%r8, %%rax\n\t"
        "adcx 16(%[r]), %%rax\n\t"
        "mov %%rax, 16(%[r])\n"
        "3:\n\t"
        "mulx 24(%[a]), %%rax, %%r8\n\t"
        "adox %%r9, %%rax\n\t"
        "adcx 24(%[r]), %%rax\n\t"
        "mov %%rax, 24(%[r])\n\t"
        "lea 32(%[a]), %[a]\n\t"
        "lea 32(%[r]), %[r]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 4f\n\t"
        "jmp 0b\n"
        "4:\n\t"
        "mov $0, %%eax\n\t"  // mov leaves the flags
        "adox %%rax, %%r8\n\t"
        "adcx %%rax, %%r8\n\t"
        "mov %%r8, %[carry]\n\t"
        : [carry] "=r"(carry), [r] "+r"(r), [a] "+r"(a), "+c"(turns)
        : [skip] "r"(skip), "d"(w)
        : "rax", "r8", "r9", "cc", "memory");
    return carry;
  }

  // Montgomery reduction of t[0..2n-1] by the odd m[0..n-1] (minv =
  // -m^-1 mod 2^64) for n a multiple of four: mont_reduce of limbs.h with
  // its rows and the carries between them in one loop. Returns the limb
  // above t[n..2n-1].
  static uint64_t reduce4(uint64_t* t, const uint64_t* m, std::size_t n, uint64_t minv) {
    uint64_t top = 0;
    std::size_t rows = n;
    const std::size_t turns = n >> 2;
    __asm__ volatile(
        "1:\n\t"
        "mov (%[t]), %%rdx\n\t"
        "imul %[minv], %%rdx\n\t"  // the multiplier that clears t[i]
        "mov %[turns], %%rcx\n\t"
        "mov %[m], %%rsi\n\t"
        "mov %[t], %%rdi\n\t"
        "xor %%r8d, %%r8d\n"  // clears CF and OF
        "2:\n\t"
        "mulx (%%rsi), %%rax, %%r9\n\t"
        "adox %%r8, %%rax\n\t"
        "adcx (%%rdi), %%rax\n\t"
        "mov %%rax, (%%rdi)\n\t"
        "mulx 8(%%rsi), %%rax, %%r8\n\t"
        "adox %%r9, %%rax\n\t"
        "adcx 8(%%rdi), %%rax\n\t"
        "mov %%rax, 8(%%rdi)\n\t"
        "mulx 16(%%rsi), %%rax, %%r9\n\t"
        "adox %%r8, %%rax\n\t"
        "adcx 16(%%rdi), %%rax\n\t"
        "mov %%rax, 16(%%rdi)\n\t"
        "mulx 24(%%rsi), %%rax, %%r8\n\t"
        "adox %%r9, %%rax\n\t"
        "adcx 24(%%rdi), %%rax\n\t"
        "mov %%rax, 24(%%rdi)\n\t"
        "lea 32(%%rsi), %%rsi\n\t"
        "lea 32(%%rdi), %%rdi\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 3f\n\t"
        "jmp 2b\n"
        "3:\n\t"
        "mov $0, %%eax\n\t"
        "adox %%rax, %%r8\n\t"
        "adcx %%rax, %%r8\n\t"  // the row's carry limb
        "add %[top], %%r8\n\t"  // t[i + n] += carry + top; top = the carry out
        "mov $0, %[top]\n\t"
        "adc $0, %[top]\n\t"
        "add %%r8, (%%rdi)\n\t"
        "adc $0, %[top]\n\t"
        "lea 8(%[t]), %[t]\n\t"
        "dec %[rows]\n\t"
        "jnz 1b\n\t"
        : [t] "+r"(t), [top] "+r"(top), [rows] "+r"(rows)
        : [m] "r"(m), [minv] "r"(minv), [turns] "r"(turns)
        : "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "cc", "memory");
    return top;
  }

  // r[0..2n-1] = 2 r + the squares a[i]^2 at limb 2i, for a sum below
  // 2^(128n): the doubling runs through CF, the squares through OF.
  static void double_add_squares(uint64_t* r, const uint64_t* a, std::size_t n) {
    __asm__ volatile(
        "xor %%eax, %%eax\n"
        "1:\n\t"
        "mov (%[a]), %%rdx\n\t"
        "mulx %%rdx, %%rax, %%rdx\n\t"
        "mov (%[r]), %%r8\n\t"
        "mov 8(%[r]), %%r9\n\t"
        "adcx %%r8, %%r8\n\t"
        "adcx %%r9, %%r9\n\t"
        "adox %%rax, %%r8\n\t"
        "adox %%rdx, %%r9\n\t"
        "mov %%r8, (%[r])\n\t"
        "mov %%r9, 8(%[r])\n\t"
        "lea 8(%[a]), %[a]\n\t"
        "lea 16(%[r]), %[r]\n\t"
        "lea -1(%%rcx), %%rcx\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n"
        "2:\n\t"
        : [r] "+r"(r), [a] "+r"(a), "+c"(n)
        :
        : "rax", "rdx", "r8", "r9", "cc", "memory");
  }
};

#endif

}  // namespace mp::detail
