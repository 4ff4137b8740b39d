// The validation methods of the control and the steps the verification
// operations take for a message's certificates.
#include "control/verify/validate_ops.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "control/errors.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "control/page/page_request.h"
#include "control/page/page_texts.h"
#include "control/select/certset.h"
#include "control/select/dialog_seam.h"
#include "control/verify/cert_verify.h"
#include "control/verify/verify_services.h"
#include "control/verify/verify_steps.h"
#include "control/verify/verify_texts.h"
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/files.h"
#include "plat/secure.h"
#include "services/cms/trust_list_verify.h"
#include "services/ocsp/ocsp_client.h"
#include "services/validate/validate_front.h"
#include "storage/config/ca_list.h"
#include "storage/config/verify_context.h"
#include "storage/media/media_items.h"

namespace {

// Success is recorded too, so a 0 replaces the error left by an earlier operation.
int finish(AxControl* c, int code) {
  c->lastError = code;
  return code;
}

// The requester of a signed OCSP request: given by the caller, or the
// signing certificate and key of a set the user chooses now.
class Requester {
 public:
  // The given certificate and key are borrowed, not copied, and must outlive this object.
  Requester(T_CONTEXT* ctx, const CSSM_DATA* cert, const CSSM_DATA* key)
      : ctx_(ctx), cert_(cert), key_(key), readCert_(ctx), readKey_(ctx) {}
  // Wipes the whole chosen record on every exit, including a selection that failed after filling
  // part of it.
  ~Requester() { plat::secure_wipe(&chosen_, sizeof chosen_); }
  Requester(const Requester&) = delete;
  Requester& operator=(const Requester&) = delete;

  // Asks for a set when none was given and requests are signed. 0; -1 no
  // set chosen; the read's or the key's code.
  int complete(AxControl* c) {
    // The certificate alone decides whether to ask: one given without a key brings no prompt, and
    // key() then yields null. After a successful completion a second call also returns here, so
    // the user is asked once.
    if (has(cert_) || !AxOcspRequestsSigned(ctx_)) return 0;
    AxMessageBox(kAxRequesterPromptText, kAxCaptionStatusCheck, ui::kIconInformation);
    if (AxSelectCertset(c, AX_PURPOSE_USE2, 1, &chosen_) != 0) return AXERR_USER_CANCEL;
    int rc = T_ReadMediaItem(ctx_, &chosen_, T_ITEM_SIGN_CERT, c->selStoreClass, &readCert_.data);
    if (rc == 0) rc = AxLoadSigningKey(ctx_, chosen_, c->selStoreClass, readKey_);
    // The password is needed only to open the key, so it is wiped before the result is tested. A
    // failed read or load then leaves no password behind while validation or error handling goes
    // on.
    plat::secure_wipe(chosen_.password, sizeof chosen_.password);
    if (rc != 0) return rc;
    // The pointers switch only after both reads succeeded, so a failure never leaves a certificate
    // paired with a missing key.
    cert_ = &readCert_.data;
    key_ = &readKey_.data;
    return 0;
  }
  const CSSM_DATA* cert() const { return has(cert_) ? cert_ : nullptr; }
  const CSSM_DATA* key() const { return has(key_) ? key_ : nullptr; }

 private:
  static bool has(const CSSM_DATA* d) { return d != nullptr && d->Data != nullptr && d->Length; }
  T_CONTEXT* ctx_;
  // These point at the caller's data or, after complete(), at readCert_ and readKey_ in this same
  // object. A copy would point into the original, which is why copying is deleted.
  const CSSM_DATA* cert_;
  const CSSM_DATA* key_;
  T_MEDIA_INFO chosen_{};
  OwnedData readCert_;
  OwnedData readKey_;
};

// A failed lookup counts as not governmental, so the certificate goes on to the ordinary chain
// validation.
bool government_subject(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info) {
  int government = 0;
  return T_IsGPKIDN(ctx, info.subject, &government) == 0 && government == 1;
}

int validate_one(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA* cert, Requester& requester,
                 int storeClass) {
  T_CERT_TEXT_INFO info{};
  int rc = T_GetCertTextInfo(ctx, cert, &info);
  if (rc != 0) return rc;
  // Government certificates leave before the verification context is changed or a chain is built.
  // The error text goes into the context's own buffer.
  if (government_subject(ctx, info)) return AxVerifyCertByIvs(ctx, cert, ctx->detailText2);
  ctx->verifyCtx->policyProcessing = AxAkiNamesIssuerCert(info) ? 1 : 0;
  AxValidationPlan plan;
  rc = AxApplyConfiguredOptions(ctx, AxOptionRequest{}, &plan);
  if (rc != 0) return rc;
  T_SetCaDirectoryServers(ctx);
  // Store class 3 gives usage 2 and any other class gives usage 1. The list variant derives the
  // same pair from its kind argument.
  const int usage = storeClass == 3 ? 2 : 1;
  rc = T_MatchIssuerCa(ctx, cert);
  if (rc != 0) return rc;
  const AxVerifyServices& s = AxGetVerifyServices();
  AxChain chain(ctx);
  s.getCertChain(ctx, cert, plan.pathOption, plan.chainCrl, 1, &chain.head);
  if (plan.method == AX_METHOD_OCSP) {
    // The requester is completed only now, so a certificate that fails decoding, option setup or
    // CA matching never makes the user choose a set.
    rc = requester.complete(c);
    if (rc == 0)
      rc = T_ValidateCertPathByMethod(ctx, chain.head, requester.cert(), requester.key(), usage);
  } else {
    rc = AxValidateChain(ctx, chain.head, usage);
  }
  if (rc == 0) s.saveCertChain(ctx, chain.head, 3, plan.crlSave);
  return rc;
}

// Frees the collected entries on every return, including when adding one fails halfway through the
// list.
struct OcspList {
  T_CONTEXT* ctx;
  T_OCSP_CERT_ENTRY* head = nullptr;
  ~OcspList() { T_FreeOcspCertList(ctx, head); }
};

// Puts all certificates into one OCSP call instead of validating them one by one. The requester
// must be complete first, because the same signer serves the whole call.
int validate_list_by_ocsp(AxControl* c, T_CONTEXT* ctx, const T_NAMED_CERT_ENTRY* list,
                          Requester& requester, int kind) {
  if (const int rc = requester.complete(c); rc != 0) return rc;
  OcspList certs{ctx};
  int index = 0;
  // The index advances in the loop header, so skipped nodes count as well. Three unnamed nodes
  // with the middle one empty become "#0" and "#2", matching their places in the caller's list.
  for (const T_NAMED_CERT_ENTRY* n = list; n != nullptr; n = n->next, ++index) {
    if (n->cert.Data == nullptr || n->cert.Length == 0) continue;
    // Unnamed certificates are told apart by their place in the list.
    const std::string name = n->name != nullptr ? n->name : "#" + std::to_string(index);
    if (const int rc = T_AddOcspCert(ctx, name.c_str(), &n->cert, &certs.head); rc != 0) return rc;
  }
  // A list without certificate data sends no request and counts as success.
  if (certs.head == nullptr) return 0;
  const int rc =
      T_ValidateCertsByOcsp(ctx, certs.head, requester.cert(), requester.key(), kind == 3 ? 2 : 1);
  if (rc != 0) return rc;
  // A successful call does not yet mean valid certificates: each entry carries its own status, and
  // the first nonzero one becomes the result.
  for (const T_OCSP_CERT_ENTRY* e = certs.head; e != nullptr; e = e->next)
    if (e->status != 0) return e->status;
  return 0;
}

// The configuration's method and CRL check, put back when the scope ends.
class ConfigMethodScope {
 public:
  // Changes the live configuration record in place, so other readers see OCSP without a CRL check
  // while the scope lasts. The old values are taken first. A missing record or verification
  // context is tolerated, and that half is skipped.
  explicit ConfigMethodScope(T_CONTEXT* ctx) : config_(T_GetConfigInfo(ctx)) {
    if (ctx->verifyCtx != nullptr) {
      vctx_ = ctx->verifyCtx;
      // The order here must match the indexes the destructor uses when it writes the words back.
      words_ = {vctx_->pathValidationOp, vctx_->keyUsageCheckOff, vctx_->validationMethod,
                vctx_->crlCheckOp};
    }
    if (config_ == nullptr) return;
    method_ = config_->CV_VALIDATIONMETHOD;
    crlCheck_ = config_->CV_CRL_CHECKOP;
    config_->CV_VALIDATIONMETHOD = AX_METHOD_OCSP;
    config_->CV_CRL_CHECKOP = AX_CRL_NONE;
  }
  ~ConfigMethodScope() {
    if (config_ != nullptr) {
      config_->CV_VALIDATIONMETHOD = method_;
      config_->CV_CRL_CHECKOP = crlCheck_;
    }
    // AxVerifyCertForOcsp leaves the context's method at OCSP, so the context words need restoring
    // as well as the configuration; otherwise later validations would start from them.
    if (vctx_ != nullptr) {
      vctx_->pathValidationOp = words_[0];
      vctx_->keyUsageCheckOff = words_[1];
      vctx_->validationMethod = words_[2];
      vctx_->crlCheckOp = words_[3];
    }
  }
  ConfigMethodScope(const ConfigMethodScope&) = delete;
  ConfigMethodScope& operator=(const ConfigMethodScope&) = delete;

 private:
  T_CONFIG_COMMON* config_;
  T_VERIFY_CONTEXT* vctx_ = nullptr;
  std::array<int, 4> words_{};
  int method_ = 0;
  int crlCheck_ = 0;
};

}  // namespace

int AxValidateCert_SelectOwner(AxControl* c, const CSSM_DATA* cert, const CSSM_DATA* requesterCert,
                               const CSSM_DATA* requesterKey, int storeClass, int) {
  T_CONTEXT* ctx = AxToolkitContext();
  // A null certificate takes the same exit as a missing context and returns -1, whatever the
  // report itself returns.
  if (ctx == nullptr || ctx->verifyCtx == nullptr || cert == nullptr) {
    AxReportNoContext(c);
    return AXERR_USER_CANCEL;
  }
  Requester requester(ctx, requesterCert, requesterKey);
  return finish(c, validate_one(c, ctx, cert, requester, storeClass));
}

int AxValidateCertInCertList_SelectOwner(AxControl* c, const T_NAMED_CERT_ENTRY* list,
                                         const CSSM_DATA* requesterCert,
                                         const CSSM_DATA* requesterKey, int kind, int storeClass) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr || ctx->verifyCtx == nullptr || list == nullptr) {
    AxReportNoContext(c);
    return AXERR_USER_CANCEL;
  }
  const T_CONFIG_COMMON* config = T_GetConfigInfo(ctx);
  // Without a configuration record the list is checked one by one. That route takes no requester,
  // so the given certificate and key matter only under OCSP.
  if (config != nullptr && config->CV_VALIDATIONMETHOD == AX_METHOD_OCSP) {
    Requester requester(ctx, requesterCert, requesterKey);
    return finish(c, validate_list_by_ocsp(c, ctx, list, requester, kind));
  }
  return finish(c, AxVerifyCertList(ctx, list, kind, storeClass));
}

int AxVerifyCtl(const char* trustListPath) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  // The person is asked before the file is opened: whether a file exists,
  // or a server answers for a share, is nothing a page learns alone.
  AxPageRequest request(ctx, kAxActionTrustList);
  const std::optional<std::string> full =
      trustListPath != nullptr ? request.read(trustListPath) : std::nullopt;
  // A null path or one the request does not accept ends here, before the user is asked anything.
  if (!full) return AXERR_INVALID_INPUT;
  if (const int answer = request.confirm(); answer != 0) return answer;
  OwnedData file(ctx);
  int rc = T_ReadFile(ctx, full->c_str(), &file.data);
  if (rc != 0) return rc;
  OwnedData content(ctx);
  // The extracted content is only received so that it can be released; the caller gets just the
  // result code.
  return T_VerifyCtl(ctx, &file.data, &content.data, nullptr);
}

int AxOCSPVaildCert(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return AxReportNoContext(c);
  // Declared before the set is opened and checked, so both run under the OCSP settings and every
  // return restores the old ones.
  const ConfigMethodScope ocsp_only(ctx);
  // A set that cannot be opened leaves its code; the current set is checked.
  AxOpenCertset(c, nullptr, nullptr, 1);
  // The current set is the user's own: read as such, its folder is found
  // whether the set was chosen or looked up by its DN.
  const int rc = AxVerifyCertForOcsp(ctx, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN);
  if (rc == 0) return finish(c, 0);
  // A 1 says only that validation failed, so the context's more precise code is preferred. With
  // 70006 there the caller gets 70006; with 0 there it gets 1.
  if (rc == 1) return finish(c, ctx->lastError != 0 ? ctx->lastError : rc);
  return finish(c, rc);
}

char* AxSelectCert_Policy_Valid(AxControl* c, int flag) {
  char* dn = AxSelectCert_Policy(c, flag);
  if (dn == nullptr) return nullptr;
  T_CONTEXT* ctx = AxToolkitContext();
  OwnedData cert(ctx);
  int rc = T_ReadMediaItem(ctx, &c->current, T_ITEM_SIGN_CERT, c->selStoreClass, &cert.data);
  // The record goes along with the certificate because a signed OCSP request takes its signing key
  // and password from it.
  if (rc == 0) rc = AxVerifyCert(ctx, &cert.data, &c->current, c->selItemKind, c->selStoreClass);
  if (rc == 0) return dn;
  // The name passes to the caller only on success. On failure it is freed here, and lastError
  // tells a failed validation's code.
  T_Free(nullptr, dn);
  c->lastError = rc;
  return nullptr;
}
