#include "env/alloc.h"

#include <cstdint>
#include <cstdlib>

void* T_Alloc(T_CONTEXT*, uint32_t count, uint32_t size) {
  // In 64 bits the product cannot wrap: both factors are below 2^32 + 1.
  const uint64_t total = uint64_t{count} * (uint64_t{size} + 1);
  if (total > PTRDIFF_MAX) return nullptr;
  return std::calloc(total == 0 ? 1 : static_cast<std::size_t>(total), 1);
}

void T_Free(T_CONTEXT*, void* block) { std::free(block); }
