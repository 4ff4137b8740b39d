// Certificate lists as the storage layer hands them to the certificate
// choice (nodes and texts in toolkit blocks, freed with T_FreeCertList),
// built from a few texts per certificate.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "storage/media/cert_node.h"

namespace tk_test {

struct CertEntry {
  const char* name;
  const char* dn;
  const char* folder;
  const char* policy;
  const char* validTo;
};

inline char* block_text(const std::string& text) {
  auto* out = static_cast<char*>(T_Alloc(nullptr, static_cast<uint32_t>(text.size() + 1), 1));
  std::memcpy(out, text.data(), text.size());
  return out;
}

// The list of the entries in order, each an own certificate of "yessign".
inline T_CERT_NODE* make_cert_list(const std::vector<CertEntry>& entries, T_MEDIA_NODE* medium) {
  T_CERT_NODE* head = nullptr;
  T_CERT_NODE** tail = &head;
  for (const CertEntry& e : entries) {
    auto* n = static_cast<T_CERT_NODE*>(T_Alloc(nullptr, 1, sizeof(T_CERT_NODE)));
    n->name = block_text(e.name);
    n->subjectDn = block_text(e.dn);
    n->caOrg = block_text("yessign");
    n->folder = block_text(e.folder);
    n->fileName = block_text("");
    std::strncpy(n->policyOids, e.policy, sizeof n->policyOids - 1);
    std::strncpy(n->validTo, e.validTo, sizeof n->validTo - 1);
    n->storeClass = 1;
    n->medium = medium;
    *tail = n;
    tail = &n->next;
  }
  return head;
}

}  // namespace tk_test
