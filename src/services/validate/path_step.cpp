#include "services/validate/path_step.h"

#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/x509/cert_fields.h"
#include "services/ldap/ldap_client.h"
#include "services/validate/cert_signature.h"
#include "services/validate/chain_build.h"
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
                                                            const asn1::Certificate& cert,
                                                            int mode, const char* bindDn,
                                                            const char* password, bool* noPlace) {
  T_CONTEXT* ctx = vctx->owner;
  Place place;
  *noPlace = !find_place(vctx, cert, &place);
  if (*noPlace) return std::nullopt;
  T_DIR_CERT_ENTRY* list = nullptr;
  TI_CollectCertFromDirectory(vctx, place.host.c_str(), place.port, place.issuerDn.c_str(), 1, 2,
                              mode, bindDn, password, 0, &list);
  std::optional<asn1::Certificate> found;
  for (T_DIR_CERT_ENTRY* e = list; e != nullptr && !found; e = e->next) {
    if (TI_VerifyCertSignature(vctx, &cert, e->cert) == 1) {
      TK_REVIEW(ctx, tk::review::kIssuerSignatureOk);
      found = *e->cert;
    } else {
      TK_REVIEW(ctx, tk::review::kCandidateSignatureFailed);
    }
  }
  TI_FreeNamedCerts(vctx, nullptr, list);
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
  for (T_DIR_CRL_ENTRY* e = list; e != nullptr && !*out; e = e->next)
    if (TI_VerifyCrlSignature(vctx, e->crl, &issuer) == 1) *out = *e->crl;
  TI_FreeNamedCrls(vctx, world.get(), list);
  return 0;
}

bool checks_crl(const T_VERIFY_CONTEXT* vctx, int kind) {
  return (vctx->crlCheckOp == 0 || (vctx->crlCheckOp == 1 && kind == T_PATH_KIND_END)) &&
         vctx->pathValidationOp != 0 && kind != T_PATH_KIND_ANCHOR;
}

}  // namespace

int TI_ValidatePathStep(T_VERIFY_CONTEXT* vctx, int kind, int usage, const asn1::Certificate* cert,
                        const asn1::Certificate* issuer, int index,
                        const asn1::CertificateList* crl, bool crlIsArl, bool noRefetch,
                        std::optional<asn1::Certificate>* newIssuer,
                        std::optional<asn1::CertificateList>* newCrl) {
  T_CONTEXT* ctx = vctx->owner;
  const bool pathOn = vctx->pathValidationOp != 0;
  if (cert == nullptr || (pathOn && issuer == nullptr)) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  std::optional<asn1::Certificate> refound;
  const asn1::Certificate* useIssuer = issuer;
  if (pathOn && TI_VerifyCertSignature(vctx, cert, issuer) != 1) {
    bool noPlace = false;
    refound = TI_SearchIssuerInDirectory(vctx, *cert, kAnonymous, nullptr, nullptr, &noPlace);
    if (noPlace) return TI_SetResult(ctx, T_ERR_VAL_CERT_SIGNATURE);
    if (refound && noRefetch) return TI_SetResult(ctx, T_ERR_VAL_NOT_TRUSTED);
    useIssuer = refound ? &*refound : nullptr;
  }
  std::optional<asn1::CertificateList> refetched;
  const asn1::CertificateList* useCrl = crl;
  // A CRL that goes on from here has verified under the issuer (or was
  // found again as one that does).
  const bool crlChecked = checks_crl(vctx, kind) && crl != nullptr && useIssuer != nullptr;
  if (crlChecked) {
    if (TI_VerifyCrlSignature(vctx, crl, useIssuer) == 1) {
      TK_REVIEW(ctx, tk::review::kCrlSignatureOk);
    } else {
      TK_REVIEW(ctx, tk::review::kCrlSignatureFailedGoOn);
      TK_REVIEW(ctx, tk::review::kCrlFromDirectory);
      const int rc = search_crl(vctx, *cert, *useIssuer, crlIsArl, &refetched);
      if (rc != 0) return TI_SetResult(ctx, rc);
      useCrl = refetched ? &*refetched : nullptr;
    }
  }
  const int rc =
      crlChecked ? TI_CheckPathCertWithCheckedCrl(vctx, kind, usage, cert, useIssuer, index, useCrl)
                 : TI_CheckPathCert(vctx, kind, usage, cert, useIssuer, index, useCrl);
  if (rc != 0) return rc;
  if (newIssuer != nullptr && refound) *newIssuer = std::move(refound);
  if (newCrl != nullptr && refetched) *newCrl = std::move(refetched);
  return 0;
}
