/*
 * Feeds given values to the library's range draws by pointing g_rangeSource at replay() while a
 * ScopedRangeValues lives. The constructor loads the list and rewinds the position, each draw
 * takes one value, and the destructor clears the pointer. List and position are file-wide, so two
 * live objects would share them.
 */
#include "support/range_injection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pubkey/mp/mp_int.h"

// The library's source of drawn values, which no library header declares.
namespace prime::detail {
extern int (*g_rangeSource)(uint32_t* out, int32_t words, const MP_INT* n);
}  // namespace prime::detail

namespace tk_test {

namespace {

std::vector<Bytes> g_values;
std::size_t g_next = 0;

// The next value as `words` little-endian words.
int replay(uint32_t* out, int32_t words, const MP_INT*) {
  if (g_next == g_values.size()) {
    ADD_FAILURE() << "a draw beyond the " << g_values.size() << " values given";
    return 0;
  }
  const Bytes& v = g_values[g_next++];
  // Leading zeros are dropped first, so that a padded value is not refused for its length.
  std::size_t first = 0;
  while (first < v.size() && v[first] == 0) ++first;
  if (v.size() - first > 4 * static_cast<std::size_t>(words)) {
    ADD_FAILURE() << "a value longer than the " << words << " words drawn";
    return 0;
  }
  std::fill(out, out + words, 0u);
  for (std::size_t i = first; i < v.size(); ++i) {
    // Counts bytes from the low end: in 01 02 03 04 05, 05 has place 0 and 01 place 4, the low
    // byte of out[1].
    const std::size_t place = v.size() - 1 - i;
    out[place / 4] |= static_cast<uint32_t>(v[i]) << (8 * (place % 4));
  }
  return 1;
}

}  // namespace

ScopedRangeValues::ScopedRangeValues(std::vector<Bytes> values) {
  g_values = std::move(values);
  g_next = 0;
  prime::detail::g_rangeSource = replay;
}

ScopedRangeValues::~ScopedRangeValues() { prime::detail::g_rangeSource = nullptr; }

std::size_t ScopedRangeValues::remaining() const { return g_values.size() - g_next; }

}  // namespace tk_test
