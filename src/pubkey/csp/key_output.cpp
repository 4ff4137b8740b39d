/*
 * Moves key octets between the slots and the caller's CSSM structures: results are copied out into
 * a given or newly allocated buffer, and input keys are viewed in place without a copy.
 */
#include "pubkey/csp/key_output_internal.h"

#include <cstdlib>
#include <cstring>

namespace csp::detail {

int place(CSSM_DATA* out, std::span<const uint8_t> bytes, uint32_t needed) {
  if (out == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  uint8_t* target = out->Data;
  if (target == nullptr) {
    // At least one octet is requested, since calloc may answer null for size 0 and that would pass
    // for lack of memory.
    target = static_cast<uint8_t*>(std::calloc(needed != 0 ? needed : 1, 1));
    if (target == nullptr) return CSP_SetLastError(CSP_ERR_MEMORY);
  } else if (out->Length < needed) {
    return CSP_SetLastError(CSP_ERR_BUFFER_TOO_SMALL);
  }
  if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
  out->Data = target;
  out->Length = static_cast<uint32_t>(bytes.size());
  return 0;
}

std::span<const uint8_t> key_der(const CSSM_KEY* key) {
  if (key == nullptr || key->KeyData.Data == nullptr) return {};
  return {key->KeyData.Data, key->KeyData.Length};
}

}  // namespace csp::detail
