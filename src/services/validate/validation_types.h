// The list types of the validation engine that the verification context
// holds, and their release.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/x509/cert_fields.h"
#include "storage/config/string_list.h"

struct T_VERIFY_CONTEXT;

// T_OID_LIST (nodes of ObjectID values) and T_POLICY_SET (with anyPolicy 1
// every policy is acceptable and the list does not matter) come from the
// certificate accessors, which build them from certificatePolicies.

// One node of a certificate chain; node 0 holds the certificate being
// validated, each next node its issuer.
struct T_CERT_CHAIN_NODE {
  char* certName;  // subject DN text
  char* crlName;   // directory entry the CRL came from
  int certFetched;
  CSSM_DATA* cert;
  int crlFetched;
  CSSM_DATA* crl;
  T_CERT_CHAIN_NODE* next;
};

// A node of the valid-policy tree.
struct T_POLICY_NODE {
  ObjectID* validPolicy;
  int qualifierSet;
  T_POLICY_SET expectedPolicies;
  int criticality;
  T_POLICY_NODE* nextSibling;
  T_POLICY_NODE* firstChild;
};

// Name constraints gathered along a path: counted lists of texts, one pair
// per name form (name_constraints.h says how each form is written).
struct T_NAME_CONSTRAINTS {
  T_STRING_LIST permittedDn;
  T_STRING_LIST permittedDns;
  T_STRING_LIST permittedEmail;
  T_STRING_LIST excludedDn;
  T_STRING_LIST excludedDns;
  T_STRING_LIST excludedEmail;
  T_STRING_LIST permittedUri;
  T_STRING_LIST permittedIp;
  T_STRING_LIST excludedUri;
  T_STRING_LIST excludedIp;
};

// The working state of path validation and policy processing; owned by the
// verification context.
struct T_POLICY_STATE {
  T_POLICY_SET acceptablePolicies;
  int explicitPolicyCounter;
  int policyMappingCounter;
  int maxPathLength;
  T_POLICY_NODE* validPolicyTree;
  T_POLICY_NODE* currentTreeLevel;  // points into the tree
  T_NAME_CONSTRAINTS nameConstraints;
  int treeLevel;
  int inhibitAnyPolicyCounter;
  int pathLength;
  int initialPolicyMappingInhibit;
  int initialExplicitPolicy;
  int initialAnyPolicyInhibit;
};

// Frees the texts, buffers and nodes of a chain: 0, -1 without a context.
int T_FreeCertChainNodes(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain);
// Frees a node, its siblings and all their descendants.
void T_FreePolicyTree(T_VERIFY_CONTEXT* vctx, T_POLICY_NODE* node);
// Empties the six lists.
void TI_ClearNameConstraints(T_CONTEXT* ctx, T_NAME_CONSTRAINTS* nc);
// Frees an OID value made with T_Alloc.
void TI_FreeOidValue(T_CONTEXT* ctx, ObjectID* oid);
// Frees a CSSM_DATA record and its data, both T_Alloc blocks.
void TI_FreeDataRecord(T_CONTEXT* ctx, CSSM_DATA* data);
