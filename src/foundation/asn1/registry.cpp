/*
 * Merges the module tables into one list of pointers ordered by number, which find_pdu() searches
 * and all_pdus() hands out whole.
 */
#include "foundation/asn1/registry.h"

#include <algorithm>
#include <vector>

namespace asn1 {

namespace {

const std::vector<const PduEntry*>& sorted_entries() {
  // Built once, on the first call, even if threads race for it. It points into the tables, so
  // their entries must stay in place.
  static const std::vector<const PduEntry*> entries = [] {
    std::vector<const PduEntry*> v;
    const std::span<const PduEntry> tables[] = {x509_pdus(),   cms_pdus(), ocsp_pdus(),
                                                pkcs12_pdus(), cmp_pdus(), vid_pdus()};
    for (std::span<const PduEntry> table : tables)
      for (const PduEntry& e : table) v.push_back(&e);
    std::sort(v.begin(), v.end(),
              [](const PduEntry* a, const PduEntry* b) { return a->number < b->number; });
    return v;
  }();
  return entries;
}

}  // namespace

const PduEntry* find_pdu(int number) {
  const auto& v = sorted_entries();
  auto it = std::lower_bound(v.begin(), v.end(), number,
                             [](const PduEntry* e, int n) { return e->number < n; });
  // lower_bound() stops at the first number not below the wanted one: with entries 3 and 7, a
  // search for 5 lands on 7 and must give null.
  return it != v.end() && (*it)->number == number ? *it : nullptr;
}

std::span<const PduEntry* const> all_pdus() { return sorted_entries(); }

}  // namespace asn1
