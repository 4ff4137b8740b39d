// The acceptable-policy-set processing of basic path validation: the
// initial and acceptable policy sets of the verification context, policy
// mappings and policy constraints, and the set operations they share.
#pragma once

#include <span>

#include "foundation/asn1/x509_certificate.h"
#include "foundation/x509/cert_fields.h"

struct T_VERIFY_CONTEXT;

// A policy set holds at most this many OIDs.
inline constexpr int T_POLICY_SET_MAX = 49;

// Policy-set operations (OIDs by their content octets).
bool TI_PolicySetContains(const T_POLICY_SET* set, std::span<const uint8_t> oid);
// Appends a copy: 0; -1 when the set is full; 20006.
int TI_PolicySetAppend(T_CONTEXT* ctx, T_POLICY_SET* set, std::span<const uint8_t> oid);
// Empties the set (any-policy word 0).
void TI_PolicySetClear(T_CONTEXT* ctx, T_POLICY_SET* set);
// Replaces *to with a copy of *from: 0 or 20006 (*to empty then).
int TI_PolicySetCopy(T_CONTEXT* ctx, const T_POLICY_SET* from, T_POLICY_SET* to);

// Whether a certificate's policy set meets the initial set: either is
// any-policy, or they share an OID.
bool TI_MeetsInitialPolicies(T_VERIFY_CONTEXT* vctx, const T_POLICY_SET* policies);

// certificatePolicies of a certificate on the path: 0; 50012 a critical
// extension that does not decode; 50014 a critical extension whose
// policies miss the initial set or leave no acceptable policy; 50019 the
// acceptable set no longer meets the initial set.
int TI_ProcessCertPolicies(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext);
// policyMappings: the subject-domain policies of mapped initial (then
// acceptable) policies are added to the set. 0; -1 when the extension does
// not decode or a set would grow past T_POLICY_SET_MAX.
int TI_ProcessPolicyMappings(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext);
// policyConstraints at path index `index`: lowers the explicit-policy and
// policy-mapping counters. 0; -1 when it does not decode.
int TI_ProcessPolicyConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext, int index);
