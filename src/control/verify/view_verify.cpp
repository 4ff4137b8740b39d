/*
 * Validates one certificate for display and hands the verdict to an installed window.
 * AxViewAndVerifyCert reads the certificate from the medium, and AxViewerVerdict picks basic or
 * policy validation, applies the configuration, builds the chain and validates it. A failed
 * validation is a verdict and is still shown, while an error before that point returns a code and
 * opens no window. The choice of validation and the failure details pass through the shared
 * verification context.
 */
#include "control/verify/view_verify.h"

#include "control/errors.h"
#include "control/owned_data.h"
#include "control/verify/verify_services.h"
#include "control/verify/verify_steps.h"
#include "control/verify/verify_texts.h"
#include "control/verify/viewer_model.h"
#include "env/messages.h"
#include "services/validate/cert_chain.h"
#include "services/validate/validate_front.h"
#include "storage/config/ca_list.h"
#include "storage/config/verify_context.h"
#include "storage/media/media_items.h"

namespace {

constexpr int kRsaKeyAlg = 7;
constexpr int kLocalRootStore = 1;
// Paths of this length and above reach a root the user confirms when the
// local store has none.
constexpr int kConfirmedPathLength = 4;

AxViewerWindow viewer_window = nullptr;

}  // namespace

void AxInstallViewerWindow(AxViewerWindow window) { viewer_window = window; }

// A chain of three passes at once with *store true. A chain of four passes with *store false when
// the local store has a root; otherwise the user is asked, and *store stays false whatever he
// answers.
bool AxRootConfirmedForPath(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, bool* store) {
  *store = true;
  if (TI_GetChainLength(ctx->verifyCtx, chain) < kConfirmedPathLength) return true;
  const AxVerifyServices& s = AxGetVerifyServices();
  OwnedData root(ctx);
  *store = false;
  if (s.getRootCert(ctx, kRsaKeyAlg, kLocalRootStore, &root.data) == 0) return true;
  // Nodes count from 0, so index 2 is the third certificate.
  const T_CERT_CHAIN_NODE* third = TI_ChainNode(chain, 2);
  return third != nullptr && third->cert != nullptr && s.confirmRootCa(ctx, third->cert) == 0;
}

// ctx->verifyCtx must not be null; AxViewAndVerifyCert checks this before calling.
int AxViewerVerdict(T_CONTEXT* ctx, const CSSM_DATA* cert, int* verdict, std::string* text) {
  *verdict = AX_VERDICT_VALID;
  text->clear();
  T_CERT_TEXT_INFO info{};
  bool accredited = false;
  int rc = T_GetCertTextInfo(ctx, cert, &info);
  if (rc == 0) rc = AxIssuerIsAccredited(ctx, info, &accredited);
  if (rc != 0) return rc;
  const bool policy = AxAkiNamesIssuerCert(info) || accredited;
  // Written in both cases, so that a 1 left by an earlier certificate does not carry over to this
  // one.
  ctx->verifyCtx->policyProcessing = policy ? 1 : 0;
  rc = T_MatchIssuerCa(ctx, cert);
  if (rc != 0) return rc;
  AxOptionRequest request;
  request.keyUsageOff = 1;
  request.policiesMustSet = false;
  request.initialInputs = true;
  request.viewerChainCrl = true;
  AxValidationPlan plan;
  // The result can be ignored because policiesMustSet is false, which makes every path return 0.
  // Without a configuration the plan's default method leads to path validation below.
  AxApplyConfiguredOptions(ctx, request, &plan);
  // The viewer never signs its OCSP requests, whatever the settings say.
  const AxUnsignedOcspScope unsigned_requests(ctx);
  T_SetCaDirectoryServers(ctx);
  const AxVerifyServices& s = AxGetVerifyServices();
  AxChain chain(ctx);
  // The result is not examined: a failure leaves the head null, and whatever the validation
  // returns for that becomes the verdict.
  s.getCertChain(ctx, cert, plan.pathOption, plan.chainCrl, 1, &chain.head);
  const bool ocsp = plan.method == AX_METHOD_OCSP;
  rc = ocsp ? T_ValidateCertPathByMethod(ctx, chain.head, nullptr, nullptr, 0)
            : (policy ? T_ValidateCertPathWithPolicy(ctx, chain.head, 0)
                      : T_ValidateCertPath(ctx, chain.head, 0));
  if (rc != 0) {
    *verdict = AX_VERDICT_INVALID;
    // The context's code comes first and rc stands in only when that is 0. The code decides
    // whether the text gets the revocation time; under OCSP the library's message is shown alone.
    const int code = ctx->lastError != 0 ? ctx->lastError : rc;
    *text = ocsp ? std::string(T_GetLastErrorMessage(ctx))
                 : AxFailureVerdictText(code, T_GetLastErrorMessage(ctx),
                                        ctx->verifyCtx->revocationTime);
    return 0;
  }
  bool store = true;
  if (!ocsp && policy && !AxRootConfirmedForPath(ctx, chain.head, &store)) {
    *verdict = AX_VERDICT_INVALID;
    *text = kAxNoTrustedRootText;
  }
  // Reached by valid chains, and by a refused root only with store false. The storing's own result
  // does not change the verdict.
  if (store) s.saveCertChain(ctx, chain.head, 3, plan.crlSave);
  return 0;
}

int AxViewAndVerifyCert(T_CONTEXT* ctx, T_MEDIA_INFO* rec, int item, int storeClass) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr || rec == nullptr) return AXERR_USER_CANCEL;
  OwnedData cert(ctx);
  int rc = T_ReadMediaItem(ctx, rec, item, storeClass, &cert.data);
  if (rc != 0) return rc;
  AxViewerRun run;
  rc = AxViewerVerdict(ctx, &cert.data, &run.verdict, &run.verdictText);
  if (rc != 0) return rc;
  run.ctx = ctx;
  // The run borrows cert, which is freed when this function returns, so the window must be
  // finished with it before it returns.
  run.cert = &cert.data;
  run.rec = rec;
  run.item = item;
  run.storeClass = storeClass;
  if (viewer_window != nullptr) viewer_window(run);
  return 0;
}
