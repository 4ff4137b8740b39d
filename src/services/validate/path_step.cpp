/*
 * Validates one node of a path and turns to the directory when the issuer or the CRLs at hand do
 * not verify. TI_ValidateWalkStep checks the signature first, then gathers the revocation sources
 * and runs TI_CheckPathCertAt; a failed signature leads to TI_SearchIssuerInDirectory, an
 * unverified CRL to search_crl. Both searches get their host from find_place and keep a result
 * only when the signature check made with it returns 1. Finds leave through T_REFETCHED, which the
 * caller owns. TI_ValidatePathStep wraps a lone certificate in a one-node walk and runs the same
 * step.
 */
#include "services/validate/path_step.h"

#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/x509/cert_fields.h"
#include "services/ldap/ldap_client.h"
#include "services/validate/cert_signature.h"
#include "services/validate/chain_build.h"
#include "services/validate/decoded_chain.h"
#include "services/validate/path_cert_check.h"
#include "services/validate/review_log_internal.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

constexpr int kAnonymous = 3;

// Where the issuer's entries are: the distribution point's host and entry,
// else the directory-server list's host for the issuer DN.
struct Place {
  std::string issuerDn;
  std::string host;
  int port = 0;
  std::string crlDn;  // the distribution point's entry; empty for none
};

// Returns true only with a host. When the distribution point names an entry but no host, crlDn
// keeps that entry while host and port come from the server list, so one place can draw on both
// sources.
bool find_place(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert, Place* out) {
  T_CONTEXT* ctx = vctx->owner;
  char* issuer = nullptr;
  if (T_GetIssuerDNText(vctx, &cert.tbsCertificate, &issuer) != 0) return false;
  out->issuerDn = issuer;
  T_Free(ctx, issuer);
  const CSSM_DATA der{static_cast<uint32_t>(cert.raw.bytes.size()),
                      const_cast<uint8_t*>(cert.raw.bytes.data())};
  T_DIR_LOCATION dp;
  if (TI_GetCrlDpLocation(vctx, &der, &dp) == 0) {
    out->crlDn = dp.dn;
    out->host = dp.host;
    out->port = dp.port;
  }
  if (!out->host.empty()) return true;
  char* host = nullptr;
  const int rc = T_FindDirServer(ctx, nullptr, out->issuerDn.c_str(), &host, &out->port);
  if (rc == 0 && host != nullptr) out->host = host;
  T_Free(ctx, host);
  return !out->host.empty();
}

}  // namespace

std::optional<asn1::Certificate> TI_SearchIssuerInDirectory(T_VERIFY_CONTEXT* vctx,
                                                            const asn1::Certificate& cert, int mode,
                                                            const char* bindDn,
                                                            const char* password, bool* noPlace) {
  T_CONTEXT* ctx = vctx->owner;
  Place place;
  *noPlace = !find_place(vctx, cert, &place);
  if (*noPlace) return std::nullopt;
  std::vector<asn1::Certificate> candidates;
  TI_GetCaCertsFromDirectory(vctx, place.host.c_str(), place.port, place.issuerDn.c_str(), mode,
                             bindDn, password, &candidates);
  // The first candidate whose key verifies cert wins. An empty result with *noPlace false means a
  // directory was named but gave no such certificate.
  std::optional<asn1::Certificate> found;
  for (asn1::Certificate& candidate : candidates) {
    if (TI_VerifyCertSignature(vctx, &cert, &candidate) == 1) {
      TK_REVIEW(ctx, tk::review::kIssuerSignatureOk);
      found = std::move(candidate);
      break;
    }
    TK_REVIEW(ctx, tk::review::kCandidateSignatureFailed);
  }
  return found;
}

namespace {

// A CRL of the distribution point's entry (else the issuer's) that the
// issuer signed. 50009 when no place or list can be had.
int search_crl(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert,
               const asn1::Certificate& issuer, bool isArl,
               std::optional<asn1::CertificateList>* out) {
  T_CONTEXT* ctx = vctx->owner;
  Place place;
  if (!find_place(vctx, cert, &place)) return T_ERR_VAL_CRL_SIGNATURE;
  const std::string dn = place.crlDn.empty() ? place.issuerDn : place.crlDn;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_VAL_CRL_SIGNATURE;
  T_DIR_CRL_ENTRY* list = nullptr;
  TI_CollectCrlsFromDirectory(vctx, world.get(), place.host.c_str(), place.port, dn.c_str(),
                              isArl ? 1 : 0, kAnonymous, nullptr, nullptr, 0, &list);
  if (list == nullptr) return T_ERR_VAL_CRL_SIGNATURE;
  // *out gets a copy because the list is freed right after, while its world still exists. *out
  // must come in empty, as a filled one ends the loop at once.
  for (T_DIR_CRL_ENTRY* e = list; e != nullptr && !*out; e = e->next)
    if (TI_VerifyCrlSignature(vctx, e->crl, &issuer) == 1) *out = *e->crl;
  TI_FreeNamedCrls(vctx, world.get(), list);
  // Also 0 when no CRL verified; the caller sees that by *out still being empty.
  return 0;
}

}  // namespace

int TI_ValidateWalkStep(T_VERIFY_CONTEXT* vctx, const T_PATH_WALK& walk, int node, int kind,
                        int usage, int index, bool noRefetch, T_REFETCHED* found) {
  T_CONTEXT* ctx = vctx->owner;
  const bool pathOn = vctx->pathValidationOp != 0;
  const asn1::Certificate& cert = walk.d.certs[node];
  const asn1::Certificate* issuer = walk.issuer_of(node);
  if (pathOn && issuer == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  if (pathOn && kind != T_PATH_KIND_ANCHOR &&
      TI_VerifyCertSignatureWithKey(vctx, cert, issuer->tbsCertificate.subjectPublicKeyInfo,
                                    walk.issuer_inherits(node)) != 1) {
    bool noPlace = false;
    found->issuer = TI_SearchIssuerInDirectory(vctx, cert, kAnonymous, nullptr, nullptr, &noPlace);
    if (noPlace || !found->issuer) return TI_SetResult(ctx, T_ERR_VAL_CERT_SIGNATURE);
    if (noRefetch) return TI_SetResult(ctx, T_ERR_VAL_NOT_TRUSTED);
    // Ends the step before revocation and the remaining checks, which would otherwise run against
    // the issuer that is to be replaced.
    return 1;
  }
  T_REVOCATION_SOURCES sources = TI_SourcesFor(vctx, walk, node);
  // place points to sources and does not copy it, so a CRL added further down reaches the second
  // TI_CheckPathCertAt.
  const T_PATH_PLACE place{&sources, TI_IsSelfIssued(vctx, cert), node == 0};
  int rc = TI_CheckPathCertAt(vctx, kind, usage, &cert, issuer, index, place);
  if (rc != T_ERR_VAL_CRL_SIGNATURE || !pathOn || issuer == nullptr) return rc;
  // No CRL of the issuer verifies: the directory may hold one that does.
  TK_REVIEW(ctx, tk::review::kCrlFromDirectory);
  const int search = search_crl(vctx, cert, *issuer, kind == T_PATH_KIND_CA, &found->crl);
  if (search != 0) return TI_SetResult(ctx, search);
  if (!found->crl) return rc;
  sources.crls.push_back(&*found->crl);
  // Runs the whole sequence again. The first run stopped at revocation, ahead of the policy steps,
  // so policies are not processed twice.
  rc = TI_CheckPathCertAt(vctx, kind, usage, &cert, issuer, index, place);
  // The CRL is handed out only if the certificate passes with it. sources still holds its address,
  // so sources must not be used after the reset.
  if (rc != 0) found->crl.reset();
  return rc;
}

int TI_ValidatePathStep(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                        const asn1::Certificate* issuer, int index,
                        const asn1::CertificateList* crl, bool, bool noRefetch,
                        std::optional<asn1::Certificate>* newIssuer,
                        std::optional<asn1::CertificateList>* newCrl) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (cert == nullptr) return TI_SetResult(vctx->owner, T_ERR_CERT_INPUT);
  // cert becomes node 0 and the issuer the root, where issuer_of(0) finds it. They are copied in
  // before TI_PrepareWalk takes pointers to them.
  T_PATH_WALK walk;
  walk.d.certs.push_back(*cert);
  walk.d.crls.emplace_back();
  if (crl != nullptr) walk.d.crls.back().push_back(*crl);
  if (issuer != nullptr) walk.root = *issuer;
  walk.n = 1;
  TI_PrepareWalk(&walk);
  T_REFETCHED found;
  const int rc = TI_ValidateWalkStep(vctx, walk, 0, kind, usage, index, noRefetch, &found);
  // 1 means that an issuer was found and the later checks did not run. It becomes 0 below, so the
  // caller has to look at *newIssuer to notice.
  if (rc != 0 && rc != 1) return rc;
  if (newIssuer != nullptr && found.issuer) *newIssuer = std::move(found.issuer);
  if (newCrl != nullptr && found.crl) *newCrl = std::move(found.crl);
  return TI_SetResult(vctx->owner, 0);
}
