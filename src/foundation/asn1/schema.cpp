#include "foundation/asn1/schema.h"

namespace asn1 {

void sort_encoded_items(SecretBytes& out, std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  if (spans.size() < 2) return;
  const std::size_t begin = spans.front().first;
  const SecretBytes items(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end());
  auto view = [&](const std::pair<std::size_t, std::size_t>& s) {
    return std::span<const uint8_t>(items.data() + (s.first - begin), s.second - s.first);
  };
  std::stable_sort(spans.begin(), spans.end(), [&](const auto& a, const auto& b) {
    const auto x = view(a), y = view(b);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
  });
  std::size_t pos = begin;
  for (const auto& s : spans) {
    const auto v = view(s);
    std::copy(v.begin(), v.end(), out.begin() + static_cast<std::ptrdiff_t>(pos));
    pos += v.size();
  }
}

}  // namespace asn1
