#include "foundation/x509/x509_internal.h"

#include <algorithm>
#include <cstring>

namespace tk::x509 {

namespace {

template <std::size_t N>
void copy_cut(char (&area)[N], std::string_view text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(area, text.data(), n);
  area[n] = '\0';
}

}  // namespace

void set_world_diag(T_ASN1_WORLD* world, std::string_view text) {
  if (world != nullptr) copy_cut(world->diagText, text);
}

void set_detail_text(T_CONTEXT* ctx, std::string_view text) {
  if (ctx != nullptr) copy_cut(ctx->detailText, text);
}

}  // namespace tk::x509
