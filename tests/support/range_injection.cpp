#include "support/range_injection.h"

#include <gtest/gtest.h>

#include "pubkey/mp/mp_int.h"

// The library's hook, which no library header declares.
namespace prime::detail {
extern int (*g_rangeHook)(MP_INT* r, const MP_INT* n);
}  // namespace prime::detail

namespace tk_test {

namespace {

std::vector<Bytes> g_values;
std::size_t g_next = 0;

int replay(MP_INT* r, const MP_INT*) {
  if (g_next == g_values.size()) {
    ADD_FAILURE() << "a draw beyond the " << g_values.size() << " values given";
    return 0;
  }
  const Bytes& v = g_values[g_next++];
  return MP_FromOctets(r, v.data(), static_cast<int32_t>(v.size()));
}

}  // namespace

ScopedRangeValues::ScopedRangeValues(std::vector<Bytes> values) {
  g_values = std::move(values);
  g_next = 0;
  prime::detail::g_rangeHook = replay;
}

ScopedRangeValues::~ScopedRangeValues() { prime::detail::g_rangeHook = nullptr; }

std::size_t ScopedRangeValues::remaining() const { return g_values.size() - g_next; }

}  // namespace tk_test
