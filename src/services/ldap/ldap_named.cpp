/*
 * Keeps singly linked lists of decoded certificates and CRLs in which each node owns a copy of its
 * name and of its value. Two templates do the work for both kinds; the public functions only
 * supply a PDU number and the pointer to the member that holds the value. These two must agree,
 * since the codec handles the value by PDU number and the result comes back as an untyped pointer.
 * A list starts as a null head and grows at its tail, so it keeps the order of adding.
 */
#include "services/ldap/ldap_named.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "storage/config/text_copy.h"
#include "storage/config/verify_context.h"

namespace {

template <class Node>
bool has_name(const Node* list, const char* name) {
  // An empty name never counts as a duplicate, so a list can hold several nameless nodes.
  if (name == nullptr || *name == '\0') return false;
  for (const Node* n = list; n != nullptr; n = n->next)
    if (n->name != nullptr && std::strcmp(n->name, name) == 0) return true;
  return false;
}

// Appends a node holding a copy of the name and of the value.
template <class Node, class Value>
int add_named(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int pdu, const char* name,
              const Value* value, Value* Node::*field, Node** list) {
  T_CONTEXT* ctx = vctx != nullptr ? vctx->owner : nullptr;
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (value == nullptr || list == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // This test precedes the one for the world, so a name already listed gives 0 even with a null
  // world. The stored result is left as it was.
  if (has_name(*list, name)) return T_OK;
  if (world == nullptr) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  auto* node = static_cast<Node*>(T_Alloc(ctx, 1, sizeof(Node)));
  char* copy = name != nullptr && *name != '\0' ? TI_CopyText(ctx, name) : nullptr;
  void* value_copy = nullptr;
  // The value is copied last in this chain: if any step fails there is no finished value copy to
  // release, only the node and the text. A null text copy is a failure only when there was a name
  // to copy.
  if (node == nullptr || (name != nullptr && *name != '\0' && copy == nullptr) ||
      T_CopyAsn1Value(ctx, world, pdu, value, &value_copy) != 0) {
    T_Free(ctx, node);
    T_Free(ctx, copy);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  node->name = copy;
  node->*field = static_cast<Value*>(value_copy);
  // Walking the links rather than the nodes lets an empty list need no special case: the slot is
  // then the caller's head pointer itself.
  Node** slot = list;
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = node;
  return TI_SetResult(ctx, T_OK);
}

template <class Node, class Value>
void free_named(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int pdu, Value* Node::*field,
                Node* list) {
  T_CONTEXT* ctx = vctx != nullptr ? vctx->owner : nullptr;
  tk::WorkingWorld own(ctx);  // values are freed through a world: the caller's or this one
  T_ASN1_WORLD* used = world != nullptr ? world : own.get();
  while (list != nullptr) {
    // The link must be read before its node is freed.
    Node* next = list->next;
    T_FreeAsn1Value(ctx, used, pdu, list->*field);
    T_Free(ctx, list->name);
    T_Free(ctx, list);
    list = next;
  }
}

}  // namespace

int TI_AddNamedCert(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* name,
                    const asn1::Certificate* cert, T_DIR_CERT_ENTRY** list) {
  return add_named(vctx, world, asn1::pdu::kCertificate, name, cert, &T_DIR_CERT_ENTRY::cert, list);
}

int TI_AddNamedCrl(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* name,
                   const asn1::CertificateList* crl, T_DIR_CRL_ENTRY** list) {
  return add_named(vctx, world, asn1::pdu::kCertificateList, name, crl, &T_DIR_CRL_ENTRY::crl,
                   list);
}

void TI_FreeNamedCrls(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, T_DIR_CRL_ENTRY* list) {
  free_named(vctx, world, asn1::pdu::kCertificateList, &T_DIR_CRL_ENTRY::crl, list);
}

void TI_FreeNamedCerts(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, T_DIR_CERT_ENTRY* list) {
  free_named(vctx, world, asn1::pdu::kCertificate, &T_DIR_CERT_ENTRY::cert, list);
}
