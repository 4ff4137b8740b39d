/*
 * Turns CSSM_DATA input into spans and copies results into T_Alloc blocks that pass to the caller.
 */
#include "foundation/facade/result_block_internal.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"

namespace facade {

std::span<const uint8_t> view(const CSSM_DATA& data) {
  if (data.Data == nullptr) return {};
  return {data.Data, data.Length};
}

int deliver(T_CONTEXT* ctx, std::span<const uint8_t> bytes, CSSM_DATA* out) {
  clear(out);
  const auto length = static_cast<uint32_t>(bytes.size());
  // The cast keeps only the low 32 bits: 4294967297 bytes would become 1, so a changed size is
  // refused before anything is allocated.
  if (length != bytes.size()) return T_ERR_MEMORY;
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, 1, length));
  if (block == nullptr) return T_ERR_MEMORY;
  if (length != 0) std::memcpy(block, bytes.data(), length);
  out->Data = block;
  out->Length = length;
  return T_OK;
}

}  // namespace facade
