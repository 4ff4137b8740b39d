// Hex text of serial numbers, key identifiers and digests: lower case, two
// digits per byte, no separators.
#pragma once

#include <cstdint>

#include "env/context.h"

// The hex text of length bytes in a new block (*out). 0, or 20006; stored.
// A negative length is taken as no data.
int T_BytesToHex(T_CONTEXT* ctx, const uint8_t* data, int32_t length, char** out);

// The bytes of a hex text in a new block. A text of odd length reads as if
// it began with "0"; a pair that does not start with a hex digit repeats the
// previous byte (0 for the first). 0, or 20006; stored. A null text does
// nothing.
int T_HexToBytes(T_CONTEXT* ctx, const char* hex, uint8_t** out, int* outLength);

// The number a hex text writes, either case; 0 for an empty text or one with
// any other character. Longer texts than 8 digits keep the low 32 bits.
uint32_t T_HexToUInt32(T_CONTEXT* ctx, const char* hex);

// The decimal text of a hex serial number taken as a 64-bit two's-complement
// value (longer serials keep the low 64 bits), as CA-certificate file names
// and CMP messages write it. An empty text does nothing.
int T_HexSerialToDecimal(T_CONTEXT* ctx, const char* hexSerial, char** out);

#include <span>

namespace tk::text {

// The value of one hex digit of either case, or -1.
int hex_digit_value(char c);

// Writes the lower-case hex of the bytes at out (two characters per byte,
// no terminator).
void write_hex(std::span<const uint8_t> bytes, char* out);

}  // namespace tk::text
