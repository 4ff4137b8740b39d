/*
 * Works on finished encodings for the templates: puts the items of a DER SET OF in order, and
 * swaps the identifier or takes the content of a single element.
 */
#include "foundation/asn1/schema.h"

#include "foundation/asn1/secret.h"

namespace asn1 {

void sort_encoded_items(std::span<uint8_t> out, ItemSpans& spans) {
  if (spans.size() < 2) return;
  const std::size_t begin = spans.front().first;
  // Writing the items back overwrites places that others still occupy, so they are read from a
  // copy. The spans must follow each other without gaps up to the end of out.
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

Bytes retag_encoding(ByteView whole, Tag tag) {
  DecodeState st(whole, nullptr);
  Reader r(whole, st);
  Element e;
  if (!r.next(e) || !r.empty()) return {};
  // The identifier ends where the length octets start: after the first
  // octet, or after the last octet of a long tag number.
  std::size_t id_length = 1;
  if ((whole[0] & 0x1F) == 0x1F)
    while (whole[id_length++] & 0x80) {}
  Writer w(false);
  // Only the identifier changes: A0 03 retagged with kTagSet starts 31 03.
  w.identifier((tag & ~kConstructed) | (e.tag & kConstructed));
  w.raw(whole.subspan(id_length));
  return Bytes(w.bytes().begin(), w.bytes().end());
}

ByteView content_octets_of(ByteView whole) {
  DecodeState st(whole, nullptr);
  Reader r(whole, st);
  Element e;
  if (!r.next(e) || !r.empty()) return {};
  // Points into the caller's bytes, not into the local state, and is valid as long as they are.
  return e.content;
}

}  // namespace asn1
