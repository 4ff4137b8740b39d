/*
 * Converts text between code page 949, UTF-8 and BMPString with two lookup tables, one for each
 * direction. Each conversion allocates for the worst case up front, so its loop writes without
 * checking space, and hands the block out only after the whole input has been read. Towards UTF-8
 * the table covers double-byte codes in general; towards CP949 only ASCII and Hangul syllables are
 * carried over, and the rest turns into question marks. The two directions also report failure
 * differently, as fail_with shows.
 */
#include "foundation/text/cp949.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"

namespace {

#include "foundation/text/cp949_tables.inc"

constexpr uint16_t kHangulLast = 0xD7A3;
// What an unmapped code turns into: the code page's historic marker, which
// readers of the converted names expect.
constexpr std::array<uint8_t, 2> kNoMapping = {0xC0, 0xA0};

// A block of n * per_byte bytes (plus the spare zero byte), or null when
// that size does not fit the allocator's 32-bit count.
void* alloc_scaled(T_CONTEXT* ctx, std::size_t n, std::size_t per_byte) {
  // Dividing avoids an overflow in the product, and the 1 taken off leaves room for the spare
  // byte. With 3 per byte the longest input is 1431655764 bytes.
  if (n > (UINT32_MAX - 1) / per_byte) return nullptr;
  return T_Alloc(ctx, 1, static_cast<uint32_t>(n * per_byte));
}

// Zero stands for "no mapping", as in the table's unmapped entries. Other 16-bit values need at
// most three bytes: U+AC00 becomes EA B0 80.
uint8_t* put_utf8(uint8_t* o, uint16_t u) {
  if (u == 0) {
    std::memcpy(o, kNoMapping.data(), kNoMapping.size());
    return o + kNoMapping.size();
  }
  if (u < 0x80) {
    *o++ = static_cast<uint8_t>(u);
  } else if (u < 0x800) {
    *o++ = static_cast<uint8_t>(0xC0 | (u >> 6));
    *o++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
  } else {
    *o++ = static_cast<uint8_t>(0xE0 | (u >> 12));
    *o++ = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
    *o++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
  }
  return o;
}

bool is_hangul_syllable(uint32_t u) { return u >= kHangulFirst && u <= kHangulLast; }

// Does no range check of its own: u must have passed is_hangul_syllable, or the index leaves the
// table. The high byte goes first, as the lead byte.
char* put_hangul(char* o, uint32_t u) {
  const uint16_t code = kHangulToCp949[u - kHangulFirst];
  *o++ = static_cast<char>(code >> 8);
  *o++ = static_cast<char>(code & 0xFF);
  return o;
}

// For the conversions to CP949, which return -1 and leave the actual reason in the context.
int fail_with(T_CONTEXT* ctx, int code) {
  TI_SetResult(ctx, code);
  return -1;
}

}  // namespace

int T_Cp949ToUtf8(T_CONTEXT* ctx, const char* text, CSSM_DATA* out) {
  if (text == nullptr || out == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  const std::string_view in(text);
  // Three bytes for each input byte is ample: ASCII gives one, a pair at most three, and a cut-off
  // lead byte two.
  auto* utf8 = static_cast<uint8_t*>(alloc_scaled(ctx, in.size(), 3));
  if (utf8 == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);

  uint8_t* o = utf8;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto lead = static_cast<uint8_t>(in[i]);
    if (lead < 0x80) {
      *o++ = lead;
      continue;
    }
    if (i + 1 == in.size()) {  // the text ends inside a character
      o = put_utf8(o, 0);
      break;
    }
    const auto trail = static_cast<uint8_t>(in[++i]);
    // The table is one flat run of codes from the first, gaps included: 0xB0A1 - 0x8141 is index
    // 12128. A pair such as 0x80FF gives -66, hence the test for negative values.
    const int index = (lead << 8 | trail) - kCp949FirstCode;
    if (index < 0 || index >= static_cast<int>(kCp949ToUnicode.size())) {
      std::printf("%d ERROR\n", index);
      T_Free(ctx, utf8);
      return TI_SetResult(ctx, -1);
    }
    o = put_utf8(o, kCp949ToUnicode[static_cast<std::size_t>(index)]);
  }
  out->Data = utf8;
  out->Length = static_cast<uint32_t>(o - utf8);
  return TI_SetResult(ctx, T_OK);
}

int T_Utf8ToCp949(T_CONTEXT* ctx, const CSSM_DATA* utf8, char** out) {
  if (out == nullptr || utf8 == nullptr || (utf8->Data == nullptr && utf8->Length != 0))
    return fail_with(ctx, T_ERR_INPUT);
  const uint8_t* in = utf8->Data;
  const std::size_t n = utf8->Length;
  auto* text = static_cast<char*>(alloc_scaled(ctx, n, 2));
  if (text == nullptr) return fail_with(ctx, T_ERR_MEMORY);

  char* o = text;
  for (std::size_t i = 0; i < n; ++i) {
    if (in[i] < 0x80) {
      *o++ = static_cast<char>(in[i]);
      continue;
    }
    // The length test comes before the two continuation bytes are read, so a sequence cut off at
    // the end stays inside the input.
    if ((in[i] & 0xF0) == 0xE0 && i + 2 < n && (in[i + 1] & 0xC0) == 0x80 &&
        (in[i + 2] & 0xC0) == 0x80) {
      const uint32_t u = (in[i] & 0x0Fu) << 12 | (in[i + 1] & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu);
      if (is_hangul_syllable(u)) {
        o = put_hangul(o, u);
        i += 2;
        continue;
      }
    }
    *o++ = '?';
  }
  *out = text;
  return TI_SetResult(ctx, T_OK);
}

int T_BmpStringToCp949(T_CONTEXT* ctx, const T_BMP_STRING* bmp, char** out) {
  if (out == nullptr || bmp == nullptr || (bmp->value == nullptr && bmp->length > 0))
    return fail_with(ctx, T_ERR_INPUT);
  // A negative length counts as empty and yields an empty text.
  const std::size_t n = bmp->length > 0 ? static_cast<std::size_t>(bmp->length) : 0;
  auto* text = static_cast<char*>(alloc_scaled(ctx, n, 2));
  if (text == nullptr) return fail_with(ctx, T_ERR_MEMORY);

  char* o = text;
  for (std::size_t i = 0; i < n; ++i) {
    const uint16_t unit = bmp->value[i];
    const auto high = static_cast<uint8_t>(unit >> 8);
    const auto low = static_cast<uint8_t>(unit & 0xFF);
    // The swapped test cannot catch a syllable: U+AC00 also has a zero low byte, but its high byte
    // 0xAC is not below 0x80.
    if (unit < 0x80) {
      *o++ = static_cast<char>(unit);
    } else if (low == 0 && high < 0x80) {  // an ASCII unit with its bytes swapped
      *o++ = static_cast<char>(high);
    } else if (is_hangul_syllable(unit)) {
      o = put_hangul(o, unit);
    } else {
      // Any other byte would start a double-byte character and swallow the next.
      *o++ = '?';
    }
  }
  *out = text;
  return TI_SetResult(ctx, T_OK);
}
