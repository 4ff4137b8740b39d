// The valid-policy tree of path validation with policy processing: its
// start, one level per certificate's policies, policy mappings, and the
// cut against the initial policy set at the end of the path. The tree lives
// in the verification context; level i holds the policies valid up to the
// i-th certificate from the top.
#pragma once

#include "foundation/asn1/x509_extensions.h"
#include "foundation/x509/cert_fields.h"

struct T_VERIFY_CONTEXT;

// Frees the old tree and starts a new one: a single anyPolicy node whose
// expected set is {anyPolicy}, at level 0. 0 or 20006.
int TI_StartPolicyTree(T_VERIFY_CONTEXT* vctx);

// Drops the whole tree.
void TI_DropPolicyTree(T_VERIFY_CONTEXT* vctx);

// Grows level i under level i-1 for a certificate's policies: a policy P
// becomes a child of every node that expects it, else of every anyPolicy
// node; with anyPolicy among the policies and expandAny set, every node
// also gets a child for each expected policy it has no child for yet.
// Nodes left without children above level i are pruned. 0 or 20006.
int TI_GrowPolicyTree(T_VERIFY_CONTEXT* vctx, int level, const T_POLICY_SET* policies,
                      bool expandAny);

// A CA's policyMappings at level i. With mapping allowed, the expected set
// of each level-i node of an issuer-domain policy becomes the policies it
// maps to (a node is made under the anyPolicy node's parent when only an
// anyPolicy node is there); otherwise those nodes are deleted and the tree
// pruned. 0; -1 a mapping from or to anyPolicy, or a set grown past its
// bound; 20006.
int TI_MapPolicyTree(T_VERIFY_CONTEXT* vctx, int level, const asn1::PolicyMappings& mappings,
                     bool mappingAllowed);

// The end of the path at level n: unless the initial set is any-policy,
// the branches below anyPolicy nodes whose policy is not in the initial
// set are cut, an anyPolicy leaf is replaced by the initial policies not
// yet present, and the tree pruned. 0 or 20006.
int TI_CutPolicyTree(T_VERIFY_CONTEXT* vctx, int level, const T_POLICY_SET* initial);

// The valid policies of the nodes at a level, in tree order (for tests and
// callers that report them). Empty when the tree is empty.
std::vector<asn1::Oid> TI_PolicyTreeLevel(const T_VERIFY_CONTEXT* vctx, int level);
