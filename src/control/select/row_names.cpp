/*
 * Turns a certificate node into the type and issuer texts of its row, working from the node's
 * first policy OID, its subject DN and its CA organisation. AxTableRowNaming hands out the two
 * local functions as callbacks, so a row builder calls them later with its own context.
 * AxTableIssuerOrg goes the other way, from a display name back to an organisation.
 */
#include "control/select/row_names.h"

#include <cstring>
#include <string>

#include "foundation/text/dn_utils.h"
#include "foundation/text/strings.h"
#include "services/validate/policy_names.h"
#include "storage/media/path_utils.h"

namespace {

// 대검찰청
constexpr char kProsecutionService[] = "\xb4\xeb\xb0\xcb\xc2\xfb\xc3\xbb";

// "1.2.3,1.2.4" gives "1.2.3"; without a separator the search returns npos and the whole text is
// kept.
std::string first_policy(const T_CERT_NODE& node) {
  const std::string all(node.policyOids, strnlen(node.policyOids, sizeof node.policyOids));
  return all.substr(0, all.find_first_of(" ,|"));
}

bool government(T_CONTEXT* ctx, const char* dn) {
  if (dn == nullptr) return false;
  std::string org(std::strlen(dn) + 1, '\0');
  T_GetOrgFromDN(ctx, dn, org.data());
  return T_StrICmp(org.c_str(), "Government of Korea") == 0;
}

std::string policy_type(T_CONTEXT* ctx, const T_CERT_NODE& node) {
  char type[T_POLICY_NAME_SIZE] = {};
  T_GetPolicyTypeName(ctx, first_policy(node).c_str(), type);
  return std::string(type, strnlen(type, sizeof type));
}

std::string issuer_name(T_CONTEXT* ctx, const T_CERT_NODE& node) {
  char name[T_POLICY_NAME_SIZE] = {};
  if (government(ctx, node.subjectDn)) {
    int prosecution = 0;
    T_HasOrgUnit(ctx, node.subjectDn, kProsecutionService, &prosecution);
    if (prosecution == 1) return kProsecutionService;
    T_GetPolicyIssuerName(first_policy(node).c_str(), name);
    // A government node whose policy yields no issuer name falls back to its raw CA organisation;
    // if that is null too, the name stays empty.
    if (name[0] != '\0' || node.caOrg == nullptr)
      return std::string(name, strnlen(name, sizeof name));
    return node.caOrg;
  }
  if (node.caOrg != nullptr) {
    T_GetCaDisplayName(ctx, node.caOrg, name);
  }
  return std::string(name, strnlen(name, sizeof name));
}

}  // namespace

AxRowNaming AxTableRowNaming() {
  AxRowNaming naming;
  naming.policyType = policy_type;
  naming.issuerName = issuer_name;
  return naming;
}

// out must hold T_POLICY_NAME_SIZE bytes; when the lookup fails it receives the display name
// itself, cut to fit.
void AxTableIssuerOrg(T_CONTEXT* ctx, const char* displayName, char* out) {
  out[0] = '\0';
  if (displayName == nullptr) return;
  if (T_GetCaOrgName(ctx, displayName, out) != 0) {
    std::strncpy(out, displayName, T_POLICY_NAME_SIZE - 1);
    out[T_POLICY_NAME_SIZE - 1] = '\0';
  }
}
