/*
 * Decodes in one forward pass into a block allocated for the input's length, which is enough
 * because each step reads one or three bytes and writes one.
 */
#include "foundation/text/url_decode.h"

#include <cstdint>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/hex.h"

int T_UrlDecode(T_CONTEXT* ctx, const char* text, char** out) {
  if (text == nullptr || out == nullptr) {
    TI_SetResult(ctx, T_ERR_INPUT);
    return -1;
  }
  const std::string_view in(text);
  auto* decoded = in.size() < UINT32_MAX
                      ? static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(in.size())))
                      : nullptr;
  if (decoded == nullptr) {
    TI_SetResult(ctx, T_ERR_MEMORY);
    return -1;
  }
  char* o = decoded;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives "A", but "%4" is copied as it stands. A
    // failed first digit skips the second lookup.
    const int hi = (in[i] == '%' && i + 2 < in.size()) ? tk::text::hex_digit_value(in[i + 1]) : -1;
    const int lo = hi >= 0 ? tk::text::hex_digit_value(in[i + 2]) : -1;
    if (lo >= 0) {
      *o++ = static_cast<char>(hi << 4 | lo);
      i += 2;
    } else {
      *o++ = in[i] == '+' ? ' ' : in[i];
    }
  }
  *out = decoded;
  return TI_SetResult(ctx, T_OK);
}
