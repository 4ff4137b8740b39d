/*
 * Moves text between the toolkit's C interfaces and std::string. The two converters wrap their
 * input in the C structs, call the toolkit and pass its block to take_block, which copies and
 * frees it, so no caller of theirs holds toolkit memory. The diagnostic setters cut text to a
 * fixed array through copy_cut.
 */
#include "foundation/x509/x509_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "env/alloc.h"
#include "foundation/text/cp949.h"

namespace tk::x509 {

namespace {

// N comes from the array type, so the cut follows the field's size. One byte is kept for the
// terminator: an 8-byte array takes at most 7 characters.
template <std::size_t N>
void copy_cut(char (&area)[N], std::string_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(area, text.data(), n);
  area[n] = '\0';
}

}  // namespace

std::string take_block(T_CONTEXT* ctx, char* block) {
  std::string s(block);
  T_Free(ctx, block);
  return s;
}

int utf8_to_cp949(T_CONTEXT* ctx, std::string_view utf8, std::string& out) {
  CSSM_DATA in{static_cast<uint32_t>(utf8.size()),
               reinterpret_cast<uint8_t*>(const_cast<char*>(utf8.data()))};
  char* text = nullptr;
  if (T_Utf8ToCp949(ctx, &in, &text) != T_OK) return T_ERR_MEMORY;
  out = take_block(ctx, text);
  return T_OK;
}

int bmp_to_cp949(T_CONTEXT* ctx, std::string_view bytes, std::string& out) {
  // Two octets make one unit, so an odd last octet is dropped. The cap keeps the count within the
  // struct's int16_t length.
  std::vector<uint16_t> units(std::min<std::size_t>(bytes.size() / 2, INT16_MAX));
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) << 8 |
                                     static_cast<uint8_t>(bytes[2 * i + 1]));
  const T_BMP_STRING bmp{static_cast<int16_t>(units.size()), units.data()};
  char* text = nullptr;
  if (T_BmpStringToCp949(ctx, &bmp, &text) != T_OK) return T_ERR_MEMORY;
  out = take_block(ctx, text);
  return T_OK;
}

void set_world_diag(T_ASN1_WORLD* world, std::string_view text) {
  if (world != nullptr) copy_cut(world->diagText, text);
}

void set_detail_text(T_CONTEXT* ctx, std::string_view text) {
  if (ctx != nullptr) copy_cut(ctx->detailText, text);
}

}  // namespace tk::x509
