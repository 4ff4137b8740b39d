/*
 * Reads the policy OIDs of a certificatePolicies extension into a linked list owned by the caller,
 * and frees such lists. Every node owns a separate ObjectID, which in turn owns its value bytes,
 * so building and freeing handle three blocks for each policy.
 */
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/verify_context.h"
#include "foundation/x509/x509_internal.h"

namespace {

// A new node holding a copy of the OID, or null when memory runs out.
T_OID_LIST* new_node(T_CONTEXT* ctx, const asn1::Oid& oid) {
  // The node's next pointer is not set in this code, so the end of the list rests on T_Alloc
  // returning zeroed memory.
  auto* node = static_cast<T_OID_LIST*>(T_Alloc(ctx, 1, sizeof(T_OID_LIST)));
  auto* copy = static_cast<ObjectID*>(T_Alloc(ctx, 1, sizeof(ObjectID)));
  const ObjectID source = TI_OidView(oid);
  if (node != nullptr && copy != nullptr) T_CopyOid(ctx, copy, &source);
  // The result of T_CopyOid is not looked at; a missing value for a non-empty source is what shows
  // that the copy failed. Both blocks are then released, so no half-built node gets out.
  if (node == nullptr || copy == nullptr || (copy->value == nullptr && source.length != 0)) {
    T_Free(ctx, copy);
    T_Free(ctx, node);
    return nullptr;
  }
  node->oid = copy;
  return node;
}

}  // namespace

void TI_FreeOidNodes(T_CONTEXT* ctx, T_OID_LIST* list) {
  while (list != nullptr) {
    // Read before the node is freed, since the node cannot be touched afterwards.
    T_OID_LIST* next = list->next;
    if (list->oid != nullptr) T_Free(ctx, list->oid->value);
    T_Free(ctx, list->oid);
    T_Free(ctx, list);
    list = next;
  }
}

// With a null context nothing is freed and -1 is returned; a null list is accepted.
int T_FreeOidList(T_CONTEXT* ctx, T_OID_LIST* list) {
  if (ctx == nullptr) return -1;
  TI_FreeOidNodes(ctx, list);
  return 0;
}

// Replaces the content of out, so out->list must be null or a valid list on entry. Qualifiers are
// ignored.
int T_GetCertPolicies(T_VERIFY_CONTEXT* vctx, const asn1::Extension* extension, T_POLICY_SET* out) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (extension == nullptr || out == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  tk::x509::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  tk::x509::PduValue<asn1::CertificatePolicies> policies(ctx, world.get(),
                                                         asn1::pdu::kCertificatePolicies);
  if (!policies.decode(extension->extnValue.data(), extension->extnValue.size()))
    return TI_SetResult(ctx, T_ERR_ASN1_DECODE);

  // Done only after a successful decode, so a bad extension leaves the caller's previous set
  // intact.
  T_FreeOidList(ctx, out->list);
  *out = T_POLICY_SET{0, 0, nullptr};
  // Points at the link to fill next, which keeps the certificate's order and needs no special case
  // for the first node.
  T_OID_LIST** tail = &out->list;
  for (const asn1::PolicyInformation& p : *policies.get()) {
    T_OID_LIST* node = new_node(ctx, p.policyIdentifier);
    // Nodes linked so far stay in out with a matching count, and the caller still has to free
    // them.
    if (node == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
    *tail = node;
    tail = &node->next;
    ++out->count;
    // The any-policy OID is flagged and also stays in the list and the count.
    if (p.policyIdentifier == asn1::oids::kAnyPolicy) out->anyPolicy = 1;
  }
  return TI_SetResult(ctx, T_OK);
}
