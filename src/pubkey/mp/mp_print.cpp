// The diagnostic printout of an integer's words.
#include <algorithm>
#include <cstdio>

#include "pubkey/mp/mp_mod.h"

void MP_PrintWords(const MP_INT* a) {
  const int32_t octets = std::min(20, 4 * std::max(a->capacity, 0));
  for (int32_t i = 0; i < octets; ++i) {
    std::printf("%02X", static_cast<unsigned>((a->words[i / 4] >> (8 * (i % 4))) & 0xFF));
  }
  std::printf("\n");
}
