// Validation by OCSP: each certificate's own chain first, then the
// responder's answer (or the local validation) mapped to validation codes.
#include <memory>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/x509/cert_fields.h"
#include "services/ocsp/ocsp_client.h"
#include "services/ocsp/ocsp_internal.h"
#include "services/ocsp/ocsp_path_seam.h"
#include "services/validate/revocation.h"
#include "storage/config/verify_context.h"

namespace {

constexpr int kErrNoCerts = 50025;
constexpr int kErrRevoked = 50010;

// Maps one answer to a validation code. The detailed revocation code needs both a result that came
// from the responder and a reason in it; any other revoked answer becomes the general 50010. A
// status outside the three known ones gives -1.
int status_of(const T_OCSP_SINGLE_RESPONSE& r, int result_kind) {
  switch (r.certStatus) {
    case T_OCSP_GOOD:
      return T_OK;
    case T_OCSP_REVOKED:
      return result_kind == T_OCSP_RESULT_RESPONDER && r.reasonPresence != 0
                 ? TI_RevocationCode(r.reason, 0)
                 : kErrRevoked;
    case T_OCSP_UNKNOWN:
      return T_ERR_OCSP_UNKNOWN;
    default:
      return -1;
  }
}

bool empty(const CSSM_DATA* d) { return d == nullptr || d->Data == nullptr || d->Length == 0; }

// Puts the certificate and its issuer into the request's lists.
int add_with_issuer(T_CONTEXT* ctx, const CSSM_DATA* cert, T_OCSP_REQUEST* req) {
  char* subject = nullptr;
  if (T_GetCertSubjectDN(ctx, cert, &subject) != T_OK) return T_ERR_CERT_DECODE;
  CSSM_DATA issuer{};
  char* issuer_name = nullptr;
  int rc = TI_OcspPathCalls().findIssuer(ctx, cert, &issuer, &issuer_name);
  // Each step runs only if the one before it succeeded, and the three blocks are released below
  // whatever rc is.
  if (rc == T_OK) rc = T_AddOcspCert(ctx, subject, cert, &req->certs);
  if (rc == T_OK) rc = T_AddOcspCert(ctx, issuer_name, &issuer, &req->issuers);
  T_Free(ctx, subject);
  T_Free(ctx, issuer.Data);
  T_Free(ctx, issuer_name);
  return rc;
}

// Owns the lists hung on the request, so that every return from validate frees them, including the
// responses that are read by map_results.
struct RequestLists {
  T_CONTEXT* ctx;
  T_OCSP_REQUEST req{};
  ~RequestLists() {
    T_FreeOcspCertList(ctx, req.certs);
    T_FreeOcspCertList(ctx, req.issuers);
    T_FreeOcspSingleResponses(ctx, req.responses);
  }
};

int map_results(T_OCSP_CERT_ENTRY* certs, const T_OCSP_REQUEST& req) {
  // The status call can succeed while the responder reports an error; the entries then keep the
  // failure code they had.
  if (req.responseStatus != 0) return T_ERR_OCSP_UNKNOWN;
  const T_OCSP_SINGLE_RESPONSE* r = req.responses;
  int count = 0;
  for (T_OCSP_CERT_ENTRY* e = certs; e != nullptr; e = e->next, ++count) {
    // Entries left over when the answers run out keep the T_ERR_OCSP_FAILED set by validate.
    if (r == nullptr) continue;
    e->status = status_of(*r, req.resultKind);
    r = r->next;
  }
  // A single certificate's status is also the return value. With two or more the result is T_OK
  // even if one is revoked, so the caller must read the status of each entry.
  return count < 2 ? certs->status : T_OK;
}

int validate(T_CONTEXT* ctx, T_OCSP_CERT_ENTRY* certs, const CSSM_DATA* signerCert,
             const CSSM_DATA* signerKey, int usage) {
  // The first entry must hold a certificate; this also lets map_results read certs->status without
  // a check.
  if (certs == nullptr || empty(certs->cert)) return kErrNoCerts;
  // With the sign word at 1 a signer key is required, and its absence gives the same code as a
  // missing certificate.
  if (ctx->verifyCtx->ocsp.signWord == 1 && empty(signerKey)) return kErrNoCerts;
  // Until an answer says otherwise, every certificate has failed.
  for (T_OCSP_CERT_ENTRY* e = certs; e != nullptr; e = e->next) e->status = T_ERR_OCSP_FAILED;
  RequestLists lists{ctx};
  for (T_OCSP_CERT_ENTRY* e = certs; e != nullptr; e = e->next) {
    if (empty(e->cert)) continue;
    // A "good" answer says nothing about a certificate's signature: a
    // forged one that names a real CA and serial must still fail.
    if (const int rc = TI_OcspPathCalls().checkChain(ctx, e->cert); rc != T_OK) {
      // One bad chain ends the whole call before any request is made; the other entries keep
      // T_ERR_OCSP_FAILED.
      e->status = rc;
      return rc;
    }
    if (const int rc = add_with_issuer(ctx, e->cert, &lists.req); rc != T_OK) return rc;
  }
  lists.req.mode = T_OCSP_MODE_CERTS;
  lists.req.signerCert = const_cast<CSSM_DATA*>(signerCert);
  lists.req.signerKey = const_cast<CSSM_DATA*>(signerKey);
  const int rc = T_GetOcspStatus(ctx, &lists.req, usage, nullptr);
  if (rc == T_OK) return map_results(certs, lists.req);
  // A positive responder status tells more than the general failure code, so it takes precedence
  // over rc.
  if (lists.req.responseStatus > 0) return tk::ocsp::status_code(lists.req.responseStatus);
  return rc;
}

}  // namespace

int T_ValidateCertsByOcsp(T_CONTEXT* ctx, T_OCSP_CERT_ENTRY* certs, const CSSM_DATA* signerCert,
                          const CSSM_DATA* signerKey, int usage) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  return TI_SetResult(
      ctx, TI_Guarded([&] { return validate(ctx, certs, signerCert, signerKey, usage); }));
}
