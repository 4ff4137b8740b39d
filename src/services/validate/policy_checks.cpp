/*
 * Keeps the policy state of a path current as its certificates are processed, and fails when no
 * acceptable policy remains. The state lives in the verification context: the initial set, the
 * acceptable set and two counters. Critical certificatePolicies can narrow the acceptable set,
 * policyMappings can extend both sets, and policyConstraints can lower the counters, so the order
 * in which extensions are processed affects the result. Each set owns its list of copied OIDs.
 */
#include "services/validate/policy_checks.h"

#include <algorithm>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

std::span<const uint8_t> content(const ObjectID* oid) {
  return oid != nullptr && oid->value != nullptr ? std::span<const uint8_t>(oid->value, oid->length)
                                                 : std::span<const uint8_t>();
}

bool same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The certificate's policy set, owned.
struct CertPolicies {
  // The destructor releases the decoded policies on each early return of TI_ProcessCertPolicies.
  T_CONTEXT* ctx;
  T_POLICY_SET set{0, 0, nullptr};
  ~CertPolicies() { TI_PolicySetClear(ctx, &set); }
};

// Compares the lists alone, so callers test the any-policy words first. An empty list shares
// nothing.
bool shares_oid(const T_POLICY_SET* a, const T_POLICY_SET* b) {
  for (const T_OID_LIST* n = a->list; n != nullptr; n = n->next)
    if (TI_PolicySetContains(b, content(n->oid))) return true;
  return false;
}

// Keeps only the OIDs of *set that *other holds too.
int intersect(T_CONTEXT* ctx, T_POLICY_SET* set, const T_POLICY_SET* other) {
  // {A, B, C} with {B, C, D} leaves {B, C}. The result is built aside, so a failure leaves *set as
  // it was; on success *set takes over kept's nodes, and kept must not be cleared.
  T_POLICY_SET kept{0, 0, nullptr};
  for (const T_OID_LIST* n = set->list; n != nullptr; n = n->next)
    if (TI_PolicySetContains(other, content(n->oid)) &&
        TI_PolicySetAppend(ctx, &kept, content(n->oid)) != 0) {
      TI_PolicySetClear(ctx, &kept);
      return T_ERR_MEMORY;
    }
  TI_PolicySetClear(ctx, set);
  *set = kept;
  return 0;
}

// Adds the subject-domain policy of every mapping whose issuer-domain
// policy the set holds (not for an any-policy set).
int map_into(T_CONTEXT* ctx, T_POLICY_SET* set, const asn1::PolicyMappings& mappings) {
  if (set->anyPolicy != 0) return 0;
  for (const asn1::PolicyMapping& m : mappings) {
    // The set grows while the mappings are read, so their order counts: from {A}, A to B followed
    // by B to C gives {A, B, C}, the reverse order only {A, B}.
    if (!TI_PolicySetContains(set, m.issuerDomainPolicy.content())) continue;
    // TI_PolicySetAppend does not look for duplicates, and each one would use up a place under
    // T_POLICY_SET_MAX.
    if (TI_PolicySetContains(set, m.subjectDomainPolicy.content())) continue;
    if (TI_PolicySetAppend(ctx, set, m.subjectDomainPolicy.content()) != 0) return -1;
  }
  return 0;
}

}  // namespace

bool TI_PolicySetContains(const T_POLICY_SET* set, std::span<const uint8_t> oid) {
  for (const T_OID_LIST* n = set != nullptr ? set->list : nullptr; n != nullptr; n = n->next)
    if (same(content(n->oid), oid)) return true;
  return false;
}

int TI_PolicySetAppend(T_CONTEXT* ctx, T_POLICY_SET* set, std::span<const uint8_t> oid) {
  if (set->count >= T_POLICY_SET_MAX) return -1;
  if (oid.size() > UINT16_MAX) return TI_SetResult(ctx, T_ERR_MEMORY);
  auto* node = static_cast<T_OID_LIST*>(T_Alloc(ctx, 1, sizeof(T_OID_LIST)));
  auto* value = static_cast<ObjectID*>(T_Alloc(ctx, 1, sizeof(ObjectID)));
  auto* bytes = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(oid.size()) + 1));
  // Nothing is linked before all three allocations have succeeded, so a failure leaves the set
  // unchanged.
  if (node == nullptr || value == nullptr || bytes == nullptr) {
    T_Free(ctx, bytes);
    T_Free(ctx, value);
    T_Free(ctx, node);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  std::copy(oid.begin(), oid.end(), bytes);
  *value = ObjectID{static_cast<uint16_t>(oid.size()), bytes};
  node->oid = value;
  T_OID_LIST** tail = &set->list;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  ++set->count;
  return 0;
}

void TI_PolicySetClear(T_CONTEXT* ctx, T_POLICY_SET* set) {
  TI_FreeOidNodes(ctx, set->list);
  *set = T_POLICY_SET{0, 0, nullptr};
}

int TI_PolicySetCopy(T_CONTEXT* ctx, const T_POLICY_SET* from, T_POLICY_SET* to) {
  // Complete before *to is cleared, so from and to may be the same set.
  T_POLICY_SET copy{from->anyPolicy, 0, nullptr};
  for (const T_OID_LIST* n = from->list; n != nullptr; n = n->next)
    if (TI_PolicySetAppend(ctx, &copy, content(n->oid)) != 0) {
      TI_PolicySetClear(ctx, &copy);
      TI_PolicySetClear(ctx, to);
      return T_ERR_MEMORY;
    }
  TI_PolicySetClear(ctx, to);
  *to = copy;
  return 0;
}

bool TI_MeetsInitialPolicies(T_VERIFY_CONTEXT* vctx, const T_POLICY_SET* policies) {
  const T_POLICY_SET* initial = &vctx->initialPolicies;
  return policies->anyPolicy != 0 || initial->anyPolicy != 0 || shares_oid(policies, initial);
}

int TI_ProcessCertPolicies(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext) {
  T_CONTEXT* ctx = vctx->owner;
  T_POLICY_SET* acceptable = &vctx->policy.acceptablePolicies;
  if (ext->is_critical()) {
    CertPolicies cert{ctx};
    if (T_GetCertPolicies(vctx, ext, &cert.set) != 0)
      return TI_SetResult(ctx, T_ERR_VAL_NO_POLICIES);
    if (!TI_MeetsInitialPolicies(vctx, &cert.set))
      return TI_SetResult(ctx, T_ERR_VAL_ACCEPTABLE_POLICY);
    int rc = 0;
    // An any-policy acceptable set is replaced by the certificate's set. Otherwise the two are
    // intersected, unless the certificate's is any-policy, which restricts nothing.
    if (acceptable->anyPolicy != 0)
      rc = TI_PolicySetCopy(ctx, &cert.set, acceptable);
    else if (cert.set.anyPolicy == 0)
      rc = intersect(ctx, acceptable, &cert.set);
    if (rc != 0) return TI_SetResult(ctx, rc);
    if (acceptable->anyPolicy == 0 && acceptable->count == 0)
      return TI_SetResult(ctx, T_ERR_VAL_ACCEPTABLE_POLICY);
  }
  const T_POLICY_SET* initial = &vctx->initialPolicies;
  if (acceptable->anyPolicy != 0 || initial->anyPolicy != 0) return 0;
  // With initial {A, B}, acceptable {A, C} and a critical {B, C}, B meets the initial set, but the
  // intersection leaves {C}, which shares nothing with {A, B}, and this test fails. A noncritical
  // extension skips the narrowing but is still tested here.
  if (acceptable->count == 0 || !shares_oid(acceptable, initial))
    return TI_SetResult(ctx, T_ERR_VAL_ACCEPTABLE_INITIAL);
  return 0;
}

int TI_ProcessPolicyMappings(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext) {
  T_CONTEXT* ctx = vctx->owner;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_NO_CONTEXT);
  tk::PduValue<asn1::PolicyMappings> mappings(ctx, world.get(), asn1::pdu::kPolicyMappings);
  // The context's initial set is itself extended, so later certificates are measured against the
  // mapped policies too. It stays extended if mapping the acceptable set then fails.
  if (!mappings.decode(ext->extnValue.data(), ext->extnValue.size()) ||
      map_into(ctx, &vctx->initialPolicies, *mappings.get()) != 0 ||
      map_into(ctx, &vctx->policy.acceptablePolicies, *mappings.get()) != 0)
    return TI_SetResult(ctx, T_ERR_NO_CONTEXT);
  return 0;
}

int TI_ProcessPolicyConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext, int index) {
  T_CONTEXT* ctx = vctx->owner;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_NO_CONTEXT);
  tk::PduValue<asn1::PolicyConstraints> pc(ctx, world.get(), asn1::pdu::kPolicyConstraints);
  if (!pc.decode(ext->extnValue.data(), ext->extnValue.size()))
    return TI_SetResult(ctx, T_ERR_NO_CONTEXT);
  const auto lower = [&](const std::optional<asn1::Integer>& value, int* counter) {
    if (!value) return true;
    const std::optional<int64_t> n = value->to_int64();
    if (!n || *n < 0 || *n > 1000) return false;
    // The counter can only fall: at index 2, a value of 1 turns a counter of 10 into 3 but leaves
    // a counter of 2 alone.
    if (index + *n < *counter) *counter = index + static_cast<int>(*n);
    return true;
  };
  if (!lower(pc.get()->requireExplicitPolicy, &vctx->policy.explicitPolicyCounter) ||
      !lower(pc.get()->inhibitPolicyMapping, &vctx->policy.policyMappingCounter))
    return TI_SetResult(ctx, T_ERR_NO_CONTEXT);
  return 0;
}
