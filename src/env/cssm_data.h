// The byte buffer of the whole toolkit. The function that fills one
// allocates Data (with T_Alloc in the toolkit, with the C heap in the crypto
// library when the caller passed an empty buffer); the caller frees it.
#pragma once

#include <cstdint>

struct CSSM_DATA {
  uint32_t Length;
  uint8_t* Data;
};
