// The 8-byte MAC of the service's MAC algorithms (DES and triple-DES
// CBC-MAC, MD5-MAC): where it is written, and how a given MAC is compared.
#pragma once

#include <cstdint>

#include "env/cssm_data.h"

namespace cipher::mac {

inline constexpr uint32_t kServiceMacLength = 8;
// A caller's output buffer must offer at least this many bytes, although
// only 8 are written: callers size their buffers by it.
inline constexpr uint32_t kLeastOutputLength = 128;

// Makes `mac` ready to receive the MAC: with null Data, a new 8-byte C-heap
// block (1010 when there is no memory), which the caller frees; else Length
// must be at least 128 (1011). 0, or -1 with the code in the last-error word.
int prepare_output(CSSM_DATA* mac);

// Writes the 8 bytes into a buffer made ready by prepare_output; Length 8.
void write_output(CSSM_DATA* mac, const uint8_t* value);

// True when the given MAC holds at least 8 bytes and the first 8 equal the
// value (bytes after the eighth are not compared). Constant time.
bool matches(const CSSM_DATA* given, const uint8_t* value);

}  // namespace cipher::mac
