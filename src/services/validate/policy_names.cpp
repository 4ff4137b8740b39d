/*
 * Turns certificate-policy OIDs and CA names into display texts by linear search in compiled-in
 * tables, and hands one certificate check on to the GPKI library. The name functions share one
 * path: reject null arguments, look the key up, then write the answer through put, which bounds
 * its length. They keep no state between calls, so their order does not matter.
 */
#include "services/validate/policy_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "env/result.h"
#include "foundation/text/strings.h"
#include "storage/keys/gpki_keys.h"

namespace {

struct PolicyRow {
  const char* oid;
  const char* type;
  const char* issuer;
};

constexpr PolicyRow kPolicies[] = {
#include "services/validate/policy_table.inc"
};

struct NamePair {
  const char* from;
  const char* to;
};

#include "services/validate/ca_name_table.inc"

// "일반인증서", the type of a policy the table does not know.
constexpr const char* kGeneralCertificate = "\xc0\xcf\xb9\xdd\xc0\xce\xc1\xf5\xbc\xad";

// An exact byte comparison; where two rows carry the same OID, the earlier one wins.
const PolicyRow* policy_row(const char* oid) {
  for (const PolicyRow& row : kPolicies)
    if (std::strcmp(row.oid, oid) == 0) return &row;
  return nullptr;
}

// Copies a table text (each shorter than the output size) or the caller's
// own text, cut to the output size.
void put(char* out, std::string_view text) {
  // One byte is kept for the terminator: a 300-byte text gives n = 255, and the zero goes to
  // out[255].
  const std::size_t n = std::min<std::size_t>(text.size(), T_POLICY_NAME_SIZE - 1);
  // memmove, because on a miss lookup hands back the caller's own key, which may overlap the
  // buffer being written.
  std::memmove(out, text.data(), n);
  out[n] = '\0';
}

template <std::size_t N>
const char* lookup(const NamePair (&table)[N], const char* key) {
  for (const NamePair& p : table)
    if (T_StrICmp(p.from, key) == 0) return p.to;
  return key;
}

}  // namespace

int T_GetPolicyTypeName(T_CONTEXT*, const char* policyOid, char* type) {
  if (policyOid == nullptr || type == nullptr) return T_ERR_NO_CONTEXT;
  const PolicyRow* row = policy_row(policyOid);
  put(type, row != nullptr ? row->type : kGeneralCertificate);
  return 0;
}

int T_GetPolicyIssuerName(const char* policyOid, char* issuer) {
  if (policyOid == nullptr || issuer == nullptr) return T_ERR_NO_CONTEXT;
  if (const PolicyRow* row = policy_row(policyOid)) put(issuer, row->issuer);
  return 0;
}

int T_GetCaDisplayName(T_CONTEXT*, const char* org, char* display) {
  if (org == nullptr || display == nullptr) return T_ERR_NO_CONTEXT;
  put(display, lookup(kOrgToDisplay, org));
  return 0;
}

int T_GetCaOrgName(T_CONTEXT*, const char* display, char* org) {
  if (display == nullptr || org == nullptr) return T_ERR_NO_CONTEXT;
  put(org, lookup(kDisplayToOrg, display));
  return 0;
}

int T_VerifyCertByGpki(T_CONTEXT* ctx, const CSSM_DATA* cert, const CSSM_DATA* caCert,
                       char* errorText) {
  const int rc = TI_GPKI_VerifyCertByIVS(ctx, cert, caCert);
  if (rc == T_ERR_GPKI && errorText != nullptr) {
    // A fixed-size copy whatever the text's length, so errorText needs room for
    // T_GPKI_ERROR_TEXT_SIZE bytes. Other result codes leave it untouched.
    std::memcpy(errorText, ctx->detailText2, T_GPKI_ERROR_TEXT_SIZE - 1);
    errorText[T_GPKI_ERROR_TEXT_SIZE - 1] = '\0';
  }
  return rc;
}
