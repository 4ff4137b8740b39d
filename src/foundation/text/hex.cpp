/*
 * Converts between bytes, hex text and numbers. Both directions of the byte conversion put their
 * result in a T_Alloc block that passes to the caller. The serial conversion builds on
 * T_HexToBytes, folds the bytes into 64 bits and prints them as a signed decimal.
 */
#include "foundation/text/hex.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"

namespace tk::text {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void write_hex(std::span<const uint8_t> bytes, char* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const uint8_t b : bytes) {
    *out++ = kDigits[b >> 4];
    *out++ = kDigits[b & 15];
  }
}

}  // namespace tk::text

using tk::text::hex_digit_value;

int T_BytesToHex(T_CONTEXT* ctx, const uint8_t* data, int32_t length, char** out) {
  const uint32_t n = (data != nullptr && length > 0) ? static_cast<uint32_t>(length) : 0;
  auto* text = static_cast<char*>(T_Alloc(ctx, 2, n));  // 2n + 2 bytes: room for the NUL
  if (text == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  // write_hex adds no terminator, so the text relies on the zeroed spare bytes of the block.
  tk::text::write_hex({data, n}, text);
  *out = text;
  return TI_SetResult(ctx, T_OK);
}

int T_HexToBytes(T_CONTEXT* ctx, const char* hex, uint8_t** out, int* outLength) {
  if (hex == nullptr) return T_OK;
  const std::size_t len = std::strlen(hex);
  // Keeps the byte count within int, since it is handed out through outLength.
  if (len / 2 >= INT32_MAX) return TI_SetResult(ctx, T_ERR_MEMORY);
  const uint32_t n = static_cast<uint32_t>((len + 1) / 2);
  auto* bytes = static_cast<uint8_t*>(T_Alloc(ctx, 1, n));
  if (bytes == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);

  // An odd text is read as if a "0" came first: its first "pair" is one digit.
  const char* p = hex;
  std::size_t pair_len = len % 2 == 1 ? 1 : 2;
  uint8_t prev = 0;
  // The step uses the old pair_len before setting it to 2, so only the first pair can be short:
  // "123" gives 01 23.
  for (uint32_t i = 0; i < n; ++i, p += pair_len, pair_len = 2) {
    const int hi = hex_digit_value(p[0]);
    if (hi >= 0) {
      const int lo = pair_len == 2 ? hex_digit_value(p[1]) : -1;
      // A bad second digit leaves the first one as the whole value: "4G" gives 04. A bad first
      // digit keeps prev, so "12G4" gives 12 12.
      prev = static_cast<uint8_t>(lo >= 0 ? hi * 16 + lo : hi);
    }
    bytes[i] = prev;
  }
  *out = bytes;
  *outLength = static_cast<int>(n);
  return TI_SetResult(ctx, T_OK);
}

uint32_t T_HexToUInt32(T_CONTEXT*, const char* hex) {
  if (hex == nullptr) return 0;
  uint32_t value = 0;
  for (const char* p = hex; *p != '\0'; ++p) {
    const int d = hex_digit_value(*p);
    if (d < 0) return 0;
    // Each digit shifts the earlier ones up four bits: "1F" goes 1, then 31. A ninth digit pushes
    // the first one out.
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return value;
}

int T_HexSerialToDecimal(T_CONTEXT* ctx, const char* hexSerial, char** out) {
  if (hexSerial == nullptr || hexSerial[0] == '\0') return T_OK;
  uint8_t* bytes = nullptr;
  int n = 0;
  if (const int rc = T_HexToBytes(ctx, hexSerial, &bytes, &n); rc != T_OK) return rc;

  uint64_t value = 0;
  // Big-endian: "0100" gives 256. From the ninth byte on, the top byte drops out with each shift.
  for (int i = 0; i < n; ++i) value = (value << 8) | bytes[i];
  T_Free(ctx, bytes);

  // 4 characters per serial byte always hold the 20 of the longest value
  // once the serial has 5 bytes, and the shorter values below that.
  const uint32_t size = static_cast<uint32_t>(n) * 4;
  auto* text = static_cast<char*>(T_Alloc(ctx, 1, size));
  if (text == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  // The cast makes a set top bit a minus sign: sixteen "F" digits print as -1.
  std::snprintf(text, size + 1, "%" PRId64, static_cast<int64_t>(value));
  *out = text;
  return TI_SetResult(ctx, T_OK);
}
