/*
 * Runs a certificate through decoding, option setup, issuer CA matching and chain building, then
 * judges the chain by OCSP or by the CRL-side chain check. The steps share ctx->verifyCtx, so
 * policy processing and the configured options are set before the chain is built. A record
 * supplies the certificate when none is given, and the signing material when OCSP requests are
 * signed. The status check for a set's certificate follows a similar path but forces OCSP, while
 * the government check builds no chain and relies on a server certificate found by its name.
 */
#include "control/verify/cert_verify.h"

#include <cstring>

#include "control/errors.h"
#include "control/verify/verify_services.h"
#include "control/verify/verify_steps.h"
#include "env/result.h"
#include "foundation/x509/cert_text.h"
#include "services/validate/policy_names.h"
#include "services/validate/validate_front.h"
#include "storage/config/ca_list.h"
#include "storage/config/verify_context.h"
#include "storage/media/media_items.h"

namespace {

bool has_data(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length != 0; }

// The requester material of a signed OCSP request: the certificate
// validated when it is the signing one, else the set's signing
// certificate, and the set's signing key.
struct Requester {
  OwnedData cert;
  OwnedData key;
  explicit Requester(T_CONTEXT* ctx) : cert(ctx), key(ctx) {}
};

// The signer points either at the caller's certificate or into r.cert, so r must outlive its use.
// With item 4, for example, the signing certificate (item 3) is read into r.cert; with item 3
// nothing is read.
int read_requester(T_CONTEXT* ctx, const CSSM_DATA* validated, T_MEDIA_INFO* rec, int item,
                   int storeClass, Requester& r, const CSSM_DATA** signer) {
  *signer = validated;
  if (item != T_ITEM_SIGN_CERT) {
    const int rc = T_ReadMediaItem(ctx, rec, T_ITEM_SIGN_CERT, storeClass, &r.cert.data);
    if (rc != 0) return rc;
    *signer = &r.cert.data;
  }
  return 0;
}

int verify_by_ocsp(T_CONTEXT* ctx, const CSSM_DATA* cert, T_MEDIA_INFO* rec, int item,
                   int storeClass, T_CERT_CHAIN_NODE* chain) {
  const int usage = AxUsageForItem(item);
  // Unsigned requests need neither record nor password, so this test precedes both checks. A null
  // record therefore fails with -1 only when requests are signed.
  if (!AxOcspRequestsSigned(ctx))
    return T_ValidateCertPathByMethod(ctx, chain, nullptr, nullptr, usage);
  if (rec == nullptr) return AXERR_USER_CANCEL;
  if (AxEnsureRecordPassword(rec) != 0) return AXERR_USER_CANCEL;
  Requester r(ctx);
  const CSSM_DATA* signer = nullptr;
  int rc = read_requester(ctx, cert, rec, item, storeClass, r, &signer);
  if (rc == 0) rc = AxLoadSigningKey(ctx, *rec, storeClass, r.key);
  if (rc != 0) return rc;
  return T_ValidateCertPathByMethod(ctx, chain, signer, &r.key.data, usage);
}

int verify_cert(T_CONTEXT* ctx, const CSSM_DATA* cert, T_MEDIA_INFO* rec, int item,
                int storeClass) {
  T_CERT_TEXT_INFO info{};
  int rc = T_GetCertTextInfo(ctx, cert, &info);
  if (rc != 0) return rc;
  ctx->verifyCtx->policyProcessing = AxAkiNamesIssuerCert(info) ? 1 : 0;
  AxValidationPlan plan;
  rc = AxApplyConfiguredOptions(ctx, AxOptionRequest{}, &plan);
  if (rc != 0) return rc;
  T_SetCaDirectoryServers(ctx);
  rc = T_MatchIssuerCa(ctx, cert);
  if (rc != 0) return rc;
  const AxVerifyServices& s = AxGetVerifyServices();
  AxChain chain(ctx);
  s.getCertChain(ctx, cert, plan.pathOption, plan.chainCrl, 1, &chain.head);
  rc = plan.method == AX_METHOD_OCSP ? verify_by_ocsp(ctx, cert, rec, item, storeClass, chain.head)
                                     : AxValidateChain(ctx, chain.head, AxUsageForItem(item));
  // Only a chain that validated is saved, and the outcome of saving does not change the result.
  if (rc == 0) s.saveCertChain(ctx, chain.head, 3, plan.crlSave);
  return rc;
}

}  // namespace

int AxVerifyCert(T_CONTEXT* ctx, const CSSM_DATA* cert, T_MEDIA_INFO* rec, int item,
                 int storeClass) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr || (cert == nullptr && rec == nullptr))
    return AXERR_USER_CANCEL;
  // A given certificate wins over the record, which then serves only as the source of signing
  // material.
  if (cert != nullptr) return verify_cert(ctx, cert, rec, item, storeClass);
  OwnedData read(ctx);
  const int rc = T_ReadMediaItem(ctx, rec, item, storeClass, &read.data);
  if (rc != 0) return rc;
  return verify_cert(ctx, &read.data, rec, item, storeClass);
}

int AxVerifyCertList(T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* list, int item, int storeClass) {
  if (ctx == nullptr || list == nullptr) return AXERR_USER_CANCEL;
  for (const T_NAMED_CERT_ENTRY* n = list; n != nullptr; n = n->next) {
    if (!has_data(&n->cert)) continue;
    // No record is passed, so under OCSP with signed requests the first certificate ends the list
    // with -1.
    if (const int rc = AxVerifyCert(ctx, &n->cert, nullptr, item, storeClass); rc != 0) return rc;
  }
  return 0;
}

int AxVerifyCertForOcsp(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int item, int storeClass) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr || rec == nullptr) return AXERR_USER_CANCEL;
  OwnedData cert(ctx);
  T_CERT_TEXT_INFO info{};
  bool accredited = false;
  int rc = T_ReadMediaItem(ctx, rec, item, storeClass, &cert.data);
  if (rc == 0) rc = T_GetCertTextInfo(ctx, &cert.data, &info);
  if (rc == 0) rc = AxIssuerIsAccredited(ctx, info, &accredited);
  if (rc != 0) return rc;
  // An accredited issuer also turns policy processing on here, which verify_cert does not do.
  ctx->verifyCtx->policyProcessing = AxAkiNamesIssuerCert(info) || accredited ? 1 : 0;
  rc = T_MatchIssuerCa(ctx, &cert.data);
  if (rc != 0) return rc;
  AxOptionRequest request;
  request.keyUsageOff = 1;
  request.policiesMustSet = false;
  request.initialInputs = true;
  AxValidationPlan plan;
  AxApplyConfiguredOptions(ctx, request, &plan);
  // A named object lasts until the function returns; an unnamed temporary would end with this
  // statement, before the validation call.
  const AxUnsignedOcspScope unsigned_requests(ctx);
  T_SetCaDirectoryServers(ctx);
  const AxVerifyServices& s = AxGetVerifyServices();
  AxChain chain(ctx);
  s.getCertChain(ctx, &cert.data, plan.pathOption, plan.chainCrl, 1, &chain.head);
  if (AxEnsureRecordPassword(rec) != 0) return AXERR_USER_CANCEL;
  Requester r(ctx);
  const CSSM_DATA* signer = nullptr;
  rc = read_requester(ctx, &cert.data, rec, item, storeClass, r, &signer);
  if (rc != 0) return rc;
  // A key that cannot be opened is left out of the request.
  const bool keyLoaded = AxLoadSigningKey(ctx, *rec, storeClass, r.key) == 0;
  // Set after the configured options are applied, so the method is OCSP at the call whatever the
  // configuration says.
  ctx->verifyCtx->validationMethod = AX_METHOD_OCSP;
  rc = T_ValidateCertPathByMethod(ctx, chain.head, signer, keyLoaded ? &r.key.data : nullptr, 0);
  if (rc == 0) s.saveCertChain(ctx, chain.head, 3, plan.crlSave);
  // Every validation failure collapses to 1, while earlier steps return their own codes. A
  // validation result of 70006 comes back as 1, and the caller has to look in the context for the
  // detail.
  return rc == 0 ? 0 : 1;
}

int AxVerifyCertByIvs(T_CONTEXT* ctx, const CSSM_DATA* cert, char* errText) {
  if (ctx == nullptr) return AXERR_USER_CANCEL;
  const T_CONFIG_COMMON* config = T_GetConfigInfo(ctx);
  if (config == nullptr || config->CV_SERVER_VALIDCERTDN[0] == '\0')
    return TI_SetResult(ctx, AXERR_INVALID_INPUT);
  T_NAMED_CERT_ENTRY* list = nullptr;
  int rc = AxGetVerifyServices().findCerts(ctx, config->CV_SERVER_VALIDCERTDN, 4, 2, &list);
  // A search that succeeds without usable data counts as a failure with 70006, so list->cert is
  // not touched when the list is null.
  if (rc == 0 && (list == nullptr || !has_data(&list->cert))) rc = TI_SetResult(ctx, 70006);
  if (rc == 0) rc = T_VerifyCertByGpki(ctx, cert, &list->cert, errText);
  // Freed only after the check, which reads the first entry's certificate in place. The failing
  // paths from the search onward also pass through here.
  T_FreeNamedCertList(ctx, list);
  return rc;
}
