/*
 * Keeps singly linked lists of certificates, where each node owns its own copy of the certificate
 * bytes and of an optional name. Appending builds the copies first and links a new node only once
 * they are complete, so a failed append leaves the list as it was. Searching hands out a pointer
 * into the list, which stays valid only until the list is freed.
 */
#include "services/cms/named_cert.h"

#include <cstring>

#include "services/cms/cms_work_internal.h"

namespace {

using tk::cms::bytes_of;
using tk::cms::copy_block;
using tk::cms::has_bytes;

// Fills an empty node with copies; on failure the node stays empty.
int fill(T_CONTEXT* ctx, T_NAMED_CERT_ENTRY* node, const char* name, const CSSM_DATA& cert) {
  char* copy = nullptr;
  if (name != nullptr && name[0] != '\0') {
    const std::size_t n = std::strlen(name);
    // The allocator takes a 32-bit size, so a longer name would be cut by the cast and the copy
    // would overrun the block.
    if (n >= UINT32_MAX) return T_ERR_MEMORY;
    copy = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(n)));
    if (copy == nullptr) return T_ERR_MEMORY;
    std::memcpy(copy, name, n);
  }
  if (copy_block(ctx, bytes_of(cert), &node->cert) != T_OK) {
    T_Free(ctx, copy);
    return T_ERR_MEMORY;
  }
  // The name is attached last, after the certificate copy has succeeded, so a failure never leaves
  // a name on a node without a certificate.
  node->name = copy;
  return T_OK;
}

T_NAMED_CERT_ENTRY* new_node(T_CONTEXT* ctx) {
  return static_cast<T_NAMED_CERT_ENTRY*>(T_Alloc(ctx, 1, sizeof(T_NAMED_CERT_ENTRY)));
}

}  // namespace

int T_AppendNamedCert(T_CONTEXT* ctx, const char* name, const CSSM_DATA* cert,
                      T_NAMED_CERT_ENTRY** list) {
  if (ctx == nullptr) return tk::cms::kNoContext;
  if (!has_bytes(cert) || list == nullptr) return TI_SetResult(ctx, tk::cms::kNoInput);
  // The placeholder is filled in place and keeps its next link, so nodes behind it stay reachable.
  if (*list != nullptr && (*list)->cert.Data == nullptr)
    return TI_SetResult(ctx, fill(ctx, *list, name, *cert));
  T_NAMED_CERT_ENTRY* node = new_node(ctx);
  if (node == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  if (fill(ctx, node, name, *cert) != T_OK) {
    T_Free(ctx, node);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  // Walking the links rather than the nodes makes the empty list no special case: tail then still
  // equals list, and the head itself is set.
  T_NAMED_CERT_ENTRY** tail = list;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return TI_SetResult(ctx, T_OK);
}

T_NAMED_CERT_ENTRY* T_FindNamedCert(T_CONTEXT*, const char* name, T_NAMED_CERT_ENTRY* list) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (T_NAMED_CERT_ENTRY* node = list; node != nullptr; node = node->next)
    if (node->name != nullptr && std::strcmp(node->name, name) == 0) return node;
  return nullptr;
}

void T_FreeNamedCertList(T_CONTEXT* ctx, T_NAMED_CERT_ENTRY* list) {
  while (list != nullptr) {
    // The link must be read before the node that holds it is freed.
    T_NAMED_CERT_ENTRY* next = list->next;
    T_Free(ctx, list->name);
    T_Free(ctx, list->cert.Data);
    T_Free(ctx, list);
    list = next;
  }
}
