// The window-table read of the exponentiation with 256-bit vectors: every
// entry read whole, as pk::ct::select_entry does, four words an
// instruction. Used when the processor has AVX2; callers check
// avx2_usable() first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plat/cpu.h"

namespace mp::detail {

#if TK_X86_FAST_PATHS
inline bool avx2_usable() { return plat::cpu_has(plat::kCpuAvx2); }

// r = entry `index` of a table of `entries` entries of n words.
void select_entry_avx2(uint64_t* r, const uint64_t* table, std::size_t entries, std::size_t n,
                       std::size_t index);
#endif

}  // namespace mp::detail
