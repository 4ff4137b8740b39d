/*
 * Keeps the valid-policy tree as linked nodes, with firstChild and nextSibling pointers, in
 * vctx->policy. Growing, mapping and cutting work alike: level_of gathers the nodes of a level
 * with their parents, children are added or nodes removed, and settle prunes dead branches and
 * records the level. TI_StartPolicyTree has to come first, then growth level by level, with
 * mappings applied to the level just grown and the cut at the end. A null validPolicyTree means
 * that no policy is valid any more, and growing, mapping or cutting leaves it null.
 */
#include "services/validate/policy_tree.h"

#include <algorithm>
#include <map>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "services/validate/policy_checks.h"
#include "storage/config/verify_context.h"

namespace {

using OidBytes = std::span<const uint8_t>;

OidBytes any_policy() { return asn1::oids::kAnyPolicy.content(); }

// Gives a view of the OID's bytes, not a copy: it is good for as long as the node or list entry
// that owns them. A null or valueless OID gives an empty view.
OidBytes content(const ObjectID* oid) {
  return oid != nullptr && oid->value != nullptr ? OidBytes(oid->value, oid->length) : OidBytes();
}

bool same(OidBytes a, OidBytes b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool is_any(const T_POLICY_NODE* n) { return same(content(n->validPolicy), any_policy()); }

// A node with its parent (null for the root).
struct Slot {
  T_POLICY_NODE* node;
  T_POLICY_NODE* parent;
};

// Walks depth first and from left to right, so the slots come out in tree order, and goes no
// deeper than the wanted level.
void collect(T_POLICY_NODE* first, T_POLICY_NODE* parent, int depth, int want,
             std::vector<Slot>* out) {
  for (T_POLICY_NODE* n = first; n != nullptr; n = n->nextSibling) {
    if (depth == want) {
      out->push_back({n, parent});
    } else {
      collect(n->firstChild, n, depth + 1, want, out);
    }
  }
}

// The slots hold raw pointers into the tree, so a list must not be used for a node that has since
// been removed. Adding children leaves it usable.
std::vector<Slot> level_of(const T_VERIFY_CONTEXT* vctx, int level) {
  std::vector<Slot> out;
  collect(vctx->policy.validPolicyTree, nullptr, 0, level, &out);
  return out;
}

// A new node (valid policy, expected set {expected...}); null when memory
// runs out or the set would pass its bound.
T_POLICY_NODE* make_node(T_CONTEXT* ctx, OidBytes valid, const std::vector<OidBytes>& expected) {
  auto* node = static_cast<T_POLICY_NODE*>(T_Alloc(ctx, 1, sizeof(T_POLICY_NODE)));
  auto* oid = static_cast<ObjectID*>(T_Alloc(ctx, 1, sizeof(ObjectID)));
  // The extra byte keeps the request above zero for an empty OID.
  auto* bytes = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(valid.size()) + 1));
  // The allocations are tested together, so one failure releases whatever the others obtained.
  // ObjectID stores a 16-bit length, hence the bound of 65535 bytes.
  if (node == nullptr || oid == nullptr || bytes == nullptr || valid.size() > UINT16_MAX) {
    T_Free(ctx, bytes);
    T_Free(ctx, oid);
    T_Free(ctx, node);
    return nullptr;
  }
  std::copy(valid.begin(), valid.end(), bytes);
  *oid = ObjectID{static_cast<uint16_t>(valid.size()), bytes};
  *node = T_POLICY_NODE{oid, 0, {0, 0, nullptr}, 0, nullptr, nullptr};
  for (OidBytes e : expected) {
    // anyPolicy is flagged and also appended to the list below. The list entry is what lets
    // grow_any carry an anyPolicy node on to the next level.
    if (same(e, any_policy())) node->expectedPolicies.anyPolicy = 1;
    if (TI_PolicySetAppend(ctx, &node->expectedPolicies, e) != 0) {
      T_FreePolicyTree(nullptr, node);
      return nullptr;
    }
  }
  return node;
}

int add_child(T_CONTEXT* ctx, T_POLICY_NODE* parent, OidBytes valid,
              const std::vector<OidBytes>& expected) {
  T_POLICY_NODE* child = make_node(ctx, valid, expected);
  // T_ERR_MEMORY also stands for an expected set that could not be filled, since make_node returns
  // null for both.
  if (child == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  // Appended behind the last sibling, so children keep the order in which they were added.
  T_POLICY_NODE** tail = &parent->firstChild;
  while (*tail != nullptr) tail = &(*tail)->nextSibling;
  *tail = child;
  return 0;
}

bool has_child(const T_POLICY_NODE* parent, OidBytes valid) {
  for (const T_POLICY_NODE* c = parent->firstChild; c != nullptr; c = c->nextSibling)
    if (same(content(c->validPolicy), valid)) return true;
  return false;
}

// Unlinks *link's node and frees it with its descendants.
void remove_at(T_POLICY_NODE** link) {
  T_POLICY_NODE* gone = *link;
  *link = gone->nextSibling;
  // Cut off from its siblings before the free, so that nothing reachable from the node is still
  // part of the tree.
  gone->nextSibling = nullptr;
  T_FreePolicyTree(nullptr, gone);
}

// Removes, bottom-up, every node above the leaf level that has no children.
void prune(T_POLICY_NODE** link, int depth, int leaf) {
  // Children go before their parent is judged, so one pass clears a whole dead chain: with leaf 3,
  // a childless node of level 2 goes, then its parent if that was the only child. After a removal
  // link already designates the next sibling, so it moves on only when a node stays. The root can
  // go too, which leaves the tree null.
  while (*link != nullptr) {
    T_POLICY_NODE* n = *link;
    if (depth < leaf) prune(&n->firstChild, depth + 1, leaf);
    if (depth < leaf && n->firstChild == nullptr) {
      remove_at(link);
    } else {
      link = &n->nextSibling;
    }
  }
}

void settle(T_VERIFY_CONTEXT* vctx, int level) {
  T_POLICY_STATE& p = vctx->policy;
  prune(&p.validPolicyTree, 0, level);
  p.treeLevel = level;
  const std::vector<Slot> nodes = level_of(vctx, level);
  // Looked up afresh, because pruning may have freed the node it pointed to. An empty level gives
  // null.
  p.currentTreeLevel = nodes.empty() ? nullptr : nodes.front().node;
}

std::vector<OidBytes> expected_of(const T_POLICY_NODE* n) {
  std::vector<OidBytes> out;
  for (const T_OID_LIST* e = n->expectedPolicies.list; e != nullptr; e = e->next)
    out.push_back(content(e->oid));
  return out;
}

// Step one of a level: explicit policies under the nodes that expect them,
// else under the anyPolicy nodes.
int grow_named(T_CONTEXT* ctx, const std::vector<Slot>& parents, OidBytes p) {
  // The anyPolicy nodes are a fallback for a policy no parent expects. If there is no anyPolicy
  // node either, the policy is left out of the level without an error.
  bool matched = false;
  for (const Slot& s : parents)
    if (TI_PolicySetContains(&s.node->expectedPolicies, p)) {
      matched = true;
      if (const int rc = add_child(ctx, s.node, p, {p}); rc != 0) return rc;
    }
  if (matched) return 0;
  for (const Slot& s : parents)
    if (is_any(s.node))
      if (const int rc = add_child(ctx, s.node, p, {p}); rc != 0) return rc;
  return 0;
}

// Step two: anyPolicy stands for every expected policy not yet met.
int grow_any(T_CONTEXT* ctx, const std::vector<Slot>& parents) {
  for (const Slot& s : parents)
    for (OidBytes e : expected_of(s.node))
      if (!has_child(s.node, e))
        if (const int rc = add_child(ctx, s.node, e, {e}); rc != 0) return rc;
  return 0;
}

}  // namespace

void TI_DropPolicyTree(T_VERIFY_CONTEXT* vctx) {
  T_FreePolicyTree(vctx, vctx->policy.validPolicyTree);
  vctx->policy.validPolicyTree = nullptr;
  // It points into the tree just freed, so it must be cleared along with the root.
  vctx->policy.currentTreeLevel = nullptr;
}

int TI_StartPolicyTree(T_VERIFY_CONTEXT* vctx) {
  TI_DropPolicyTree(vctx);
  T_POLICY_NODE* root = make_node(vctx->owner, any_policy(), {any_policy()});
  if (root == nullptr) return TI_SetResult(vctx->owner, T_ERR_MEMORY);
  vctx->policy.validPolicyTree = root;
  vctx->policy.currentTreeLevel = root;
  vctx->policy.treeLevel = 0;
  return 0;
}

int TI_GrowPolicyTree(T_VERIFY_CONTEXT* vctx, int level, const T_POLICY_SET* policies,
                      bool expandAny) {
  if (vctx->policy.validPolicyTree == nullptr) return 0;
  T_CONTEXT* ctx = vctx->owner;
  // Gathered once, before the first child is added; the new nodes belong one level lower and do
  // not change this list.
  const std::vector<Slot> parents = level_of(vctx, level - 1);
  for (const T_OID_LIST* n = policies->list; n != nullptr; n = n->next) {
    // Left for grow_any, which needs the named children in place and may be barred by expandAny.
    if (same(content(n->oid), any_policy())) continue;
    if (const int rc = grow_named(ctx, parents, content(n->oid)); rc != 0) return rc;
  }
  if (policies->anyPolicy != 0 && expandAny)
    if (const int rc = grow_any(ctx, parents); rc != 0) return rc;
  settle(vctx, level);
  return 0;
}

int TI_MapPolicyTree(T_VERIFY_CONTEXT* vctx, int level, const asn1::PolicyMappings& mappings,
                     bool mappingAllowed) {
  // issuer-domain policy -> the subject-domain policies it maps to, in order
  std::vector<std::pair<asn1::Oid, std::vector<OidBytes>>> maps;
  // Groups the mappings by issuer policy: A to B, A to C and D to E become A {B, C} and D {E}. The
  // whole extension is read before the tree is touched, so a mapping with anyPolicy is refused
  // without a partial change, even when the tree is empty.
  for (const asn1::PolicyMapping& m : mappings) {
    if (m.issuerDomainPolicy == asn1::oids::kAnyPolicy ||
        m.subjectDomainPolicy == asn1::oids::kAnyPolicy)
      return T_ERR_NO_CONTEXT;
    auto it = std::find_if(maps.begin(), maps.end(),
                           [&](const auto& e) { return e.first == m.issuerDomainPolicy; });
    if (it == maps.end()) it = maps.insert(maps.end(), {m.issuerDomainPolicy, {}});
    it->second.push_back(m.subjectDomainPolicy.content());
  }
  T_POLICY_STATE& p = vctx->policy;
  if (p.validPolicyTree == nullptr) return 0;
  T_CONTEXT* ctx = vctx->owner;
  for (const auto& [issuer, subjects] : maps) {
    // Read again for each issuer policy, since the round before may have removed or added nodes on
    // this level.
    const std::vector<Slot> nodes = level_of(vctx, level);
    bool found = false;
    const Slot* any = nullptr;
    for (const Slot& s : nodes) {
      if (is_any(s.node) && any == nullptr) any = &s;
      if (!same(content(s.node->validPolicy), issuer.content())) continue;
      found = true;
      if (!mappingAllowed) continue;
      // Built completely, without duplicates, before the node's old set is cleared, so a failure
      // leaves that node as it was. The assignment below passes ownership of the list to the node,
      // so set is not cleared afterwards.
      T_POLICY_SET set{0, 0, nullptr};
      for (OidBytes sub : subjects)
        if (!TI_PolicySetContains(&set, sub) && TI_PolicySetAppend(ctx, &set, sub) != 0) {
          TI_PolicySetClear(ctx, &set);
          return T_ERR_NO_CONTEXT;
        }
      TI_PolicySetClear(ctx, &s.node->expectedPolicies);
      s.node->expectedPolicies = set;
    }
    if (!mappingAllowed) {
      // Delete every level node of that policy.
      for (const Slot& s : nodes) {
        if (!same(content(s.node->validPolicy), issuer.content())) continue;
        // The root has no parent and hangs from the context itself. Nodes of one level are not
        // each other's descendants, so removing one leaves the remaining slots valid.
        T_POLICY_NODE** link = s.parent != nullptr ? &s.parent->firstChild : &p.validPolicyTree;
        while (*link != s.node) link = &(*link)->nextSibling;
        remove_at(link);
      }
      continue;
    }
    // With A mapped to {B, C} and just an anyPolicy node on the level, a sibling node A expecting
    // {B, C} is added beside it. At level 0 the anyPolicy node is the root, which has no parent to
    // take a sibling, so nothing is made.
    if (!found && any != nullptr && any->parent != nullptr) {
      std::vector<OidBytes> set;
      for (OidBytes sub : subjects)
        if (std::none_of(set.begin(), set.end(), [&](OidBytes x) { return same(x, sub); }))
          set.push_back(sub);
      if (const int rc = add_child(ctx, any->parent, issuer.content(), set); rc != 0) return rc;
    }
  }
  // Pruning waits until the last mapping is done; parents emptied by the deletions above go here.
  settle(vctx, level);
  return 0;
}

namespace {

// Cuts the nodes below anyPolicy nodes whose policy the initial set lacks.
void cut_below_any(T_POLICY_NODE** link, bool parentAny, const T_POLICY_SET* initial) {
  // A removed node takes its whole subtree along. Below a kept node the test goes on, but it bites
  // just where the parent is anyPolicy: policies under a named node were already judged through
  // that node.
  while (*link != nullptr) {
    T_POLICY_NODE* n = *link;
    if (parentAny && !is_any(n) && !TI_PolicySetContains(initial, content(n->validPolicy))) {
      remove_at(link);
      continue;
    }
    cut_below_any(&n->firstChild, is_any(n), initial);
    link = &n->nextSibling;
  }
}

// The valid policies of the nodes whose parent is an anyPolicy node.
void below_any(const T_POLICY_NODE* first, bool parentAny, std::vector<OidBytes>* out) {
  for (const T_POLICY_NODE* n = first; n != nullptr; n = n->nextSibling) {
    if (parentAny) out->push_back(content(n->validPolicy));
    below_any(n->firstChild, is_any(n), out);
  }
}

}  // namespace

int TI_CutPolicyTree(T_VERIFY_CONTEXT* vctx, int level, const T_POLICY_SET* initial) {
  T_POLICY_STATE& p = vctx->policy;
  if (p.validPolicyTree == nullptr || initial->anyPolicy != 0) return 0;
  // Starts at the root's children, as the root itself is not up for the cut.
  cut_below_any(&p.validPolicyTree->firstChild, is_any(p.validPolicyTree), initial);
  // The level is gathered after the cut, so it holds no freed nodes.
  for (const Slot& s : level_of(vctx, level)) {
    if (!is_any(s.node) || s.parent == nullptr) continue;
    std::vector<OidBytes> present;
    below_any(p.validPolicyTree->firstChild, is_any(p.validPolicyTree), &present);
    // With the initial set {A, B} and A already present, B alone is added beside the anyPolicy
    // leaf, and then the leaf is removed.
    for (const T_OID_LIST* n = initial->list; n != nullptr; n = n->next) {
      const OidBytes want = content(n->oid);
      if (std::any_of(present.begin(), present.end(), [&](OidBytes x) { return same(x, want); }))
        continue;
      if (const int rc = add_child(vctx->owner, s.parent, want, {want}); rc != 0) return rc;
    }
    T_POLICY_NODE** link = &s.parent->firstChild;
    while (*link != s.node) link = &(*link)->nextSibling;
    remove_at(link);
    break;  // anyPolicy nodes only descend from anyPolicy nodes: there is one at most
  }
  // When no leaf is left, this prunes up to the root and leaves a null tree, which TI_PolicyWrapUp
  // tests for.
  settle(vctx, level);
  return 0;
}

std::vector<asn1::Oid> TI_PolicyTreeLevel(const T_VERIFY_CONTEXT* vctx, int level) {
  std::vector<asn1::Oid> out;
  for (const Slot& s : level_of(vctx, level)) out.emplace_back(content(s.node->validPolicy));
  return out;
}
