// The nonces of the signature checks, through the library's test-only
// source of drawn values.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "leak_check.h"
#include "pubkey/mp/mp_int.h"

// The library's source of drawn values, which no library header declares.
namespace prime::detail {
extern int (*g_rangeSource)(uint32_t* out, int32_t words, const MP_INT* n);
}  // namespace prime::detail

namespace tk_leak {

namespace {

Bytes g_nonce;

// The chosen nonce as `words` words, every octet moved the same way
// whatever its value, so that the source adds nothing of its own to the
// timing.
int chosen(uint32_t* out, int32_t words, const MP_INT*) {
  std::fill(out, out + words, 0u);
  const std::size_t n = std::min(g_nonce.size(), 4 * static_cast<std::size_t>(words));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t place = n - 1 - i;
    out[place / 4] |= static_cast<uint32_t>(g_nonce[g_nonce.size() - n + i]) << (8 * (place % 4));
  }
  return 1;
}

}  // namespace

void require_chosen_nonce(const std::string& name, const Bytes& k,
                          const std::function<Bytes()>& sign) {
  use_nonce(&k);
  const Bytes first = sign();
  const Bytes second = sign();
  use_nonce(nullptr);
  if (first.empty() || first != second) {
    std::fprintf(stderr, "%s: the chosen nonce does not reach the signer\n", name.c_str());
    std::exit(2);
  }
}

void use_nonce(const Bytes* k) {
  if (k == nullptr) {
    prime::detail::g_rangeSource = nullptr;
    return;
  }
  g_nonce = *k;
  prime::detail::g_rangeSource = chosen;
}

}  // namespace tk_leak
