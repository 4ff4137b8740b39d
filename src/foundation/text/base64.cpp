/*
 * Turns bytes into Base64 text and back, using one constant alphabet and a reverse table derived
 * from it at compile time. The encoder takes whole three-byte groups, then pads what is left. The
 * decoding functions meet in T_Base64DecodeData, which gathers sextets in four slots and writes a
 * quartet's bytes when the next character arrives or the text ends. Strict decoding first checks
 * the whole text and then runs the same lenient decoder. Results go into newly allocated blocks.
 */
#include "foundation/text/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"

namespace {

constexpr int kDecodeFailed = 20010;  // the text is not Base64

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;

constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> t{};
  t.fill(kInvalid);
  // Stops at 64 because the array also holds the terminating NUL, which has to stay invalid.
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDecode = make_decode_table();

// Emits the first n bytes (1 to 3) that four sextets make.
uint8_t* emit(uint8_t* out, const std::array<uint8_t, 4>& s, int n) {
  *out++ = static_cast<uint8_t>((s[0] << 2) | (s[1] >> 4));
  // The casts drop the bits that already went into the byte before. "TWFu" gives the sextets 19,
  // 22, 5, 46: the second byte is 0x161 cut to 0x61, "a".
  if (n > 1) *out++ = static_cast<uint8_t>((s[1] << 4) | (s[2] >> 2));
  if (n > 2) *out++ = static_cast<uint8_t>((s[2] << 6) | s[3]);
  return out;
}

}  // namespace

int T_Base64Encode(T_CONTEXT* ctx, const CSSM_DATA* in, CSSM_DATA* out) {
  const uint32_t n = (in != nullptr && in->Data != nullptr) ? in->Length : 0;
  // Rounds up to whole quartets, so 4 bytes need 8 characters. The sum is done in 64 bits because
  // a large 32-bit length would wrap and yield too small a block.
  const uint64_t chars = (uint64_t{n} + 2) / 3 * 4;
  auto* text = chars < UINT32_MAX
                   ? static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(chars)))
                   : nullptr;
  if (text == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);

  const uint8_t* p = n != 0 ? in->Data : nullptr;
  uint8_t* o = text;
  uint32_t i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    o[0] = static_cast<uint8_t>(kAlphabet[v >> 18]);
    o[1] = static_cast<uint8_t>(kAlphabet[(v >> 12) & 63]);
    o[2] = static_cast<uint8_t>(kAlphabet[(v >> 6) & 63]);
    o[3] = static_cast<uint8_t>(kAlphabet[v & 63]);
  }
  // One or two bytes are left. The single byte 0x4D gives v = 0x4D0000, sextets 19 and 16, and so
  // "TQ==".
  if (const uint32_t rest = n - i; rest != 0) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    o[0] = static_cast<uint8_t>(kAlphabet[v >> 18]);
    o[1] = static_cast<uint8_t>(kAlphabet[(v >> 12) & 63]);
    o[2] = rest == 2 ? static_cast<uint8_t>(kAlphabet[(v >> 6) & 63]) : '=';
    o[3] = '=';
  }
  out->Data = text;
  out->Length = static_cast<uint32_t>(chars);
  return T_OK;
}

int T_Base64Decode(T_CONTEXT* ctx, const char* text, CSSM_DATA* out) {
  const std::size_t len = text != nullptr ? std::strlen(text) : 0;
  if (len >= UINT32_MAX) return TI_SetResult(ctx, T_ERR_MEMORY);
  CSSM_DATA in{static_cast<uint32_t>(len), reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
  return T_Base64DecodeData(ctx, &in, out);
}

int T_Base64DecodeData(T_CONTEXT* ctx, const CSSM_DATA* in, CSSM_DATA* out) {
  const uint8_t* text = in != nullptr ? in->Data : nullptr;
  const uint32_t len = text != nullptr ? in->Length : 0;
  auto* bytes = static_cast<uint8_t*>(T_Alloc(ctx, 1, len));
  if (bytes == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);

  std::array<uint8_t, 4> slots{};  // kept across quartets, as stored data expects
  uint8_t* o = bytes;
  uint32_t pos = 0;
  for (uint32_t i = 0; i < len && text[i] != '\0'; ++i) {
    // "=" ends the text. It must not clear a slot: right after a whole
    // quartet that would corrupt the quartet still to be emitted.
    if (text[i] == '=') break;
    // A full quartet waits until a further character arrives; the switch below writes the last
    // one. Emitting before the slot is overwritten keeps the earlier quartet intact.
    if (pos != 0 && pos % 4 == 0) o = emit(o, slots, 3);
    // An invalid character leaves the slot as the previous quartet set it, or 0 in the first one:
    // "TWFuT-Fu" decodes to "ManMan".
    if (const int8_t v = kDecode[text[i]]; v != kInvalid) slots[pos % 4] = static_cast<uint8_t>(v);
    ++pos;
  }
  switch (pos % 4) {
    case 0:
      if (pos != 0) o = emit(o, slots, 3);
      break;
    case 2:
      o = emit(o, slots, 1);
      break;
    case 3:
      o = emit(o, slots, 2);
      break;
    default:
      break;  // a lone sextet makes no byte
  }
  out->Data = bytes;
  out->Length = static_cast<uint32_t>(o - bytes);
  return T_OK;
}

int T_Base64DecodeStrict(T_CONTEXT* ctx, const char* text, CSSM_DATA* out) {
  if (text == nullptr || !tk::text::is_strict_base64(text))
    return TI_SetResult(ctx, kDecodeFailed);
  return T_Base64Decode(ctx, text, out);
}

namespace tk::text {

bool is_base64_char(uint8_t c) { return kDecode[c] != kInvalid; }

bool is_strict_base64(const char* text) {
  if (text == nullptr) return false;
  const std::size_t len = std::strlen(text);
  std::size_t chars = 0;
  while (chars < len && is_base64_char(static_cast<uint8_t>(text[chars]))) ++chars;
  const std::size_t pad = len - chars;
  if (pad > 2 || std::strspn(text + chars, "=") != pad) return false;
  // "TWE=" passes with length 4, while "TWE==" fails with 5. The empty text has no padding and
  // passes below.
  if (pad != 0) return len % 4 == 0;
  return chars % 4 != 1;
}

}  // namespace tk::text
