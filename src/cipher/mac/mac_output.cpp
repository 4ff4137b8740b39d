/*
 * Handles the caller's side of an 8-byte MAC: prepare_output checks or allocates the buffer,
 * write_output fills it, and matches compares a given MAC. Preparing must come before writing,
 * which checks nothing.
 */
#include "cipher/mac/mac_output_internal.h"

#include <cstdlib>
#include <cstring>
#include <span>

#include "cipher/base/last_error.h"
#include "plat/secure.h"

namespace cipher::mac {

int prepare_output(CSSM_DATA* mac) {
  if (mac->Data == nullptr) {
    mac->Data = static_cast<uint8_t*>(std::calloc(kServiceMacLength, 1));
    if (mac->Data == nullptr) return CSP_SetLastError(CSP_ERR_MEMORY);
    mac->Length = kServiceMacLength;
    return 0;
  }
  // A successful write leaves Length at 8, so a structure used again with its buffer needs Length
  // set back to the buffer's size, or it is refused here.
  if (mac->Length < kLeastOutputLength) return CSP_SetLastError(CSP_ERR_BUFFER_TOO_SMALL);
  return 0;
}

void write_output(CSSM_DATA* mac, const uint8_t* value) {
  std::memcpy(mac->Data, value, kServiceMacLength);
  mac->Length = kServiceMacLength;
}

bool matches(const CSSM_DATA* given, const uint8_t* value) {
  if (given == nullptr || given->Data == nullptr || given->Length < kServiceMacLength) return false;
  return plat::ct_equal(std::span(given->Data, kServiceMacLength),
                        std::span(value, kServiceMacLength));
}

}  // namespace cipher::mac
