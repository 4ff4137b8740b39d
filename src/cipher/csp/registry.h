// The registry's common part: algorithm id to descriptor. Every family of
// descriptors (digests, random generators, ciphers, MACs, key pairs,
// signatures) keeps its own static table beside its descriptors and answers
// its own look-up over these helpers, so a new family adds a table and a
// look-up without touching the others:
//
//   constexpr csp::DescriptorRow<CSP_FOO_DESCRIPTOR> kFooTable[] = {
//       {CSSM_ALGID_FOO, CSP_GetFooDescriptor}, ...};
//   int CSP_LookupFooDescriptor(uint32_t id, const CSP_FOO_DESCRIPTOR** out) {
//     return csp::lookup_descriptor(kFooTable, id, out);
//   }
//
// A family whose rows need more than a getter (the ciphers choose by mode)
// uses its own row type with an `algorithmId` member and find_algorithm.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/base/last_error.h"

namespace csp {

template <class Descriptor>
struct DescriptorRow {
  uint32_t algorithmId;
  const Descriptor* (*get)();
};

// The row of the id; none: last error 1023 and null.
template <class Row, std::size_t N>
const Row* find_algorithm(const Row (&table)[N], uint32_t algorithmId) {
  for (const Row& row : table) {
    if (row.algorithmId == algorithmId) return &row;
  }
  CSP_SetLastError(CSP_ERR_UNKNOWN_ALGORITHM);
  return nullptr;
}

// 0 and *out = the id's descriptor; -1 with 1023 for an unknown id (1029 for
// a null out), *out untouched.
template <class Descriptor, std::size_t N>
int lookup_descriptor(const DescriptorRow<Descriptor> (&table)[N], uint32_t algorithmId,
                      const Descriptor** out) {
  if (out == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  const DescriptorRow<Descriptor>* row = find_algorithm(table, algorithmId);
  if (row == nullptr) return -1;
  *out = row->get();
  return 0;
}

}  // namespace csp
