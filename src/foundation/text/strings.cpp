/*
 * Edits and compares NUL-terminated text byte by byte, and makes upper-cased or allocated copies
 * of text views. The two blank-cleaning functions run a read and a write pointer over the same
 * buffer; the writer never passes the reader, so they need no second buffer. Both upper-casing
 * functions share one loop that steps over double-byte pairs.
 */
#include "foundation/text/strings.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"

namespace {

bool is_lead_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xfe;
}

char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Upper-cases n bytes in place. A lead byte takes the next byte with it: the
// trail bytes of the extended Hangul syllables include 'a' to 'z'.
void upper_in_place(char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // A lead byte that ends the range or stands before a NUL has no partner and is handled as a
    // single byte, which keeps the loop from reading past n.
    if (is_lead_byte(p[i]) && i + 1 < n && p[i + 1] != '\0') {
      ++i;
      continue;
    }
    p[i] = to_upper(p[i]);
  }
}

}  // namespace

namespace tk::text {

char* alloc_text(std::string_view text) {
  // The size is narrowed to 32 bits for T_Alloc; without this test a longer text would be copied
  // into a block that is too small.
  if (text.size() >= UINT32_MAX) return nullptr;
  auto* block = static_cast<char*>(T_Alloc(nullptr, 1, static_cast<uint32_t>(text.size())));
  if (block != nullptr) std::memcpy(block, text.data(), text.size());
  return block;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  upper_in_place(out.data(), out.size());
  return out;
}

int leading_int(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Only one sign is taken, so "+-5" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at each digit keeps the 64-bit value from overflowing. The limit is INT_MAX + 1 so
    // that "-2147483648" comes out exactly, while "2147483648" is cut to 2147483647 below.
    if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

}  // namespace tk::text

char* T_StrTok(char* text, const char* delimiters, char** save) {
  if (save == nullptr) return nullptr;
  char* p = text != nullptr ? text : *save;
  if (p == nullptr) return nullptr;
  const char* delims = delimiters != nullptr ? delimiters : "";
  // Skipping leading delimiters means that empty tokens never appear: "a,,b" split at "," gives
  // "a", then "b".
  p += std::strspn(p, delims);
  if (*p == '\0') {
    *save = p;
    return nullptr;
  }
  char* end = p + std::strcspn(p, delims);
  // When the text itself ends the token, the saved pointer stays on the final NUL, so the next
  // call finds no token instead of reading beyond it.
  if (*end != '\0') *end++ = '\0';
  *save = end;
  return p;
}

int T_ToUpperAscii(T_CONTEXT* ctx, char* text) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (text == nullptr || *text == '\0') return T_ERR_INPUT;
  upper_in_place(text, std::strlen(text));
  return T_OK;
}

int T_TrimSpaces(T_CONTEXT* ctx, char* text) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (text == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  if (*text == '\0') return T_OK;
  const char* r = text;
  char* w = text;
  while (*r == ' ') ++r;
  while (*r != '\0') {
    if (*r != ' ') {
      *w++ = *r++;
      continue;
    }
    while (*r == ' ') ++r;
    // The blank is written only once a further character is known to follow, which is how a
    // trailing run disappears.
    if (*r != '\0') *w++ = ' ';
  }
  *w = '\0';
  return TI_SetResult(ctx, T_OK);
}

int T_NormalizeDnSpaces(T_CONTEXT*, char* text) {
  constexpr std::size_t kMaxDnText = 300;
  if (text == nullptr || std::strlen(text) > kMaxDnText) return -1;
  const auto is_separator = [](char c) { return c == ',' || c == '='; };
  const char* r = text;
  char* w = text;
  while (*r != '\0') {
    if (*r != ' ') {
      *w++ = *r++;
      continue;
    }
    while (*r == ' ') ++r;
    const bool at_start = w == text;
    // Looks at the last character kept and the next one to come: "CN = A B" becomes "CN=A B". The
    // start test comes first because w[-1] would lie before the buffer.
    if (!at_start && !is_separator(w[-1]) && !is_separator(*r)) *w++ = ' ';
  }
  *w = '\0';
  return 0;
}

int T_StrICmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  for (;; ++a, ++b) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto ca = static_cast<unsigned char>(to_lower(*a));
    const auto cb = static_cast<unsigned char>(to_lower(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}
