/*
 * Fills in the parts of the verification context that steer path validation: option words, initial
 * policies, public-CA flag and trusted root. Each setter replaces the earlier value, but they
 * differ on failure. T_SetInitialPolicies builds its set aside and swaps it in once complete,
 * while T_SetTrustedRootCert frees the old root before the new one is built. T_MatchIssuerCa
 * derives the public-CA flag from the certificate manager's CA list and stores it through
 * T_SetPublicCaFlag.
 */
#include <cstring>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/oid.h"
#include "foundation/text/dn_utils.h"
#include "foundation/x509/cert_fields.h"
#include "services/validate/cert_chain.h"
#include "services/validate/policy_checks.h"
#include "services/validate/validate_codes.h"
#include "services/validate/validate_front.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/verify_context.h"

namespace {

// A text of 4095 characters is still accepted; 4096 gives 50045.
constexpr std::size_t kMaxPolicyText = 4095;
constexpr int kEmptyCert = 60001;

// The organisation of a DN, upper-cased ("" when it names none).
std::string org_of(T_CONTEXT* ctx, const char* dn) {
  // Upper-casing lets callers compare with ==. A DN that cannot be read also gives "", so callers
  // must not take two empty results for a match.
  std::vector<char> org(std::strlen(dn) + 1, '\0');
  if (T_GetOrgFromDN(ctx, dn, org.data()) != 0) return std::string();
  std::string out(org.data());
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

int T_SetValidationOptions(T_CONTEXT* ctx, int pathOption, int keyUsageCheckOff, int method,
                           int crlCheckOption) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  vctx->pathValidationOp = pathOption;
  vctx->keyUsageCheckOff = keyUsageCheckOff;
  vctx->validationMethod = method;
  vctx->crlCheckOp = crlCheckOption;
  return TI_SetResult(ctx, 0);
}

int T_SetInitialPolicies(T_CONTEXT* ctx, const char* policies, int anyPolicy) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  // The policies text is not looked at in this case and may be null.
  if (anyPolicy != 0) {
    TI_PolicySetClear(ctx, &vctx->initialPolicies);
    vctx->initialPolicies.anyPolicy = anyPolicy;
    return TI_SetResult(ctx, 0);
  }
  if (policies == nullptr || std::strlen(policies) > kMaxPolicyText)
    return TI_SetResult(ctx, T_ERR_VAL_NO_INITIAL_POLICY);
  // Collected in a local set, so a bad OID halfway leaves the context's policies as they were.
  T_POLICY_SET set{0, 0, nullptr};
  const std::string text(policies);
  // For "1.2|1.3" (size 7) the first bar is at 3 and from becomes 4; the second piece ends at 7,
  // from becomes 8 and the loop stops. Empty pieces, as from a doubled or trailing bar, are
  // skipped.
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t bar = text.find('|', from);
    if (bar == std::string::npos) bar = text.size();
    const std::string dotted = text.substr(from, bar - from);
    from = bar + 1;
    if (dotted.empty()) continue;
    const std::optional<std::vector<uint8_t>> oid = asn1::oid_content(dotted);
    int rc = oid ? 0 : T_ERR_ASN1_ENCODE;
    // An OID given twice is kept once.
    if (rc == 0 && !TI_PolicySetContains(&set, *oid))
      rc = TI_PolicySetAppend(ctx, &set, *oid) == 0 ? 0 : T_ERR_MEMORY;
    if (rc != 0) {
      TI_PolicySetClear(ctx, &set);
      return TI_SetResult(ctx, rc);
    }
  }
  // Reached with no entries when the text is empty or holds nothing but bars.
  if (set.count == 0) return TI_SetResult(ctx, T_ERR_VAL_NO_INITIAL_POLICY);
  TI_PolicySetClear(ctx, &vctx->initialPolicies);
  // The plain struct copy hands the set's memory to the context, so the local set must not be
  // cleared afterwards.
  vctx->initialPolicies = set;
  return TI_SetResult(ctx, 0);
}

void T_SetPublicCaFlag(T_CONTEXT* ctx, int flag) {
  if (ctx != nullptr && ctx->verifyCtx != nullptr) ctx->verifyCtx->publicCaFlag = flag;
}

int T_MatchIssuerCa(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (cert == nullptr || cert->Data == nullptr || cert->Length == 0)
    return TI_SetResult(ctx, kEmptyCert);
  T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  if (cm == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (cm->caInfo == nullptr || cm->caInfo->caList == nullptr)
    return TI_SetResult(ctx, T_ERR_NO_CA_LIST);
  char* subject = nullptr;
  const int rc = T_GetCertSubjectDN(ctx, cert, &subject);
  if (rc != 0) return rc;
  const std::string org = org_of(ctx, subject);
  T_Free(ctx, subject);
  // Without a matching CA this 0 is stored, which resets a flag left by an earlier certificate.
  // The error returns above leave the flag alone.
  int flag = 0;
  // The first match in list order wins. The test for an empty org keeps a certificate without an
  // organisation from matching a CA whose DN has none either.
  for (const T_CA_INFO* ca = cm->caInfo->caList; ca != nullptr; ca = ca->next)
    if (ca->dsBaseDn != nullptr && !org.empty() && org_of(ctx, ca->dsBaseDn) == org) {
      flag = ca->isPublic;
      break;
    }
  T_SetPublicCaFlag(ctx, flag);
  return TI_SetResult(ctx, 0);
}

int T_SetTrustedRootCert(T_CONTEXT* ctx, const char* name, const char* crlName,
                         const CSSM_DATA* cert, const CSSM_DATA* crl, int fetched,
                         const char* rootEntryName) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  if (name == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // The old node goes before the arguments are read, so cert, crl and the names must not point
  // into it.
  T_FreeCertChainNodes(ctx, vctx->trustedRoot);
  vctx->trustedRoot = static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx, 1, sizeof(T_CERT_CHAIN_NODE)));
  if (vctx->trustedRoot == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  // The CRL argument is null here because the CRL is copied onto the node below.
  const int rc = T_AddCertChainEntry(ctx, name, crlName, cert, nullptr, fetched, vctx->trustedRoot);
  if (rc != 0) return rc;
  // The root's own CRL (an ARL) stays with its node.
  if (crl != nullptr && crl->Data != nullptr && crl->Length != 0) {
    vctx->trustedRoot->crl = TI_CopyDataRecord(ctx, crl);
    if (vctx->trustedRoot->crl == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
    vctx->trustedRoot->crlFetched = fetched;
  }
  // A null or empty entry name keeps the previous trusted-root name, even though the root itself
  // has changed.
  if (rootEntryName != nullptr && rootEntryName[0] != '\0') {
    const std::size_t n = std::strlen(rootEntryName);
    char* copy = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(n + 1)));
    if (copy == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
    std::memcpy(copy, rootEntryName, n + 1);
    // The old name is freed only after the copy is made, so running out of memory keeps it, and
    // passing the current name itself works too.
    T_Free(ctx, vctx->trustedRootName);
    vctx->trustedRootName = copy;
  }
  return TI_SetResult(ctx, 0);
}
