/*
 * Carries what one exchange with the CA needs and gives it back when the run's object ends. An
 * operation first sets the CA server, then fetches the key policy into the session, and then has
 * the signing pair generated from the session's algorithm and size. The certificate check goes
 * through one file-wide validator pointer, which always holds a function.
 */
#include "control/issue/cmp_run.h"

#include "control/errors.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/verify/validate_ops.h"
#include "env/alloc.h"
#include "env/messages.h"
#include "foundation/facade/pubkey.h"
#include "plat/secure.h"
#include "services/net/tcp.h"
#include "storage/media/media_vid.h"

namespace {

// The CA's encryption certificate by the control's validation (store class
// 4), whose chain step makes the stored root the trusted one.
int validate_for_encryption(AxControl* c, const CSSM_DATA* cert) {
  return AxValidateCert_SelectOwner(c, cert, nullptr, nullptr, 4, 0);
}

AxCaCertValidator ca_cert_validator = validate_for_encryption;

}  // namespace

// The value-initialised session would hold socket 0, a valid descriptor that the destructor would
// close; -1 marks that no connection exists.
AxCmpRun::AxCmpRun(T_CONTEXT* context) : ctx(context) { session.socket = -1; }

// A run that ends before its confirmation leaves the connection open; the
// key pairs a request supplies stay the caller's (the client copies them).
AxCmpRun::~AxCmpRun() {
  if (session.socket >= 0) T_TcpClose(ctx, session.socket);
  session.socket = -1;
  T_CmpFreeContext(ctx, &request, &session, &result);
  for (CSSM_DATA* d : {&request.signPrivateKey, &request.signPublicKey, &request.signParams,
                       &request.kmPrivateKey, &request.kmPublicKey, &request.kmParams}) {
    // Wiped while Length still describes the buffer and before the memory returns to the
    // allocator.
    if (d->Data != nullptr) plat::secure_wipe(d->Data, d->Length);
    T_Free(ctx, d->Data);
    *d = CSSM_DATA{};
  }
}

// Reads the session, so both callers run T_CmpGetKeyPolicy first.
int AxCmpRun::generate_sign_pair() {
  return T_GenerateKeyPair(ctx, session.signAlgorithm, session.signKeySize, &request.signPublicKey,
                           &request.signPrivateKey, &request.signParams);
}

AxWipedMedia::~AxWipedMedia() {
  // The release reads the record, so it comes before the wipe that clears it.
  TI_ReleaseMediaVidRandom(ctx, &mi);
  plat::secure_wipe(&mi, sizeof mi);
}

int AxSetCaServerFromConfig(T_CONTEXT* ctx, const T_CONFIG_COMMON& cfg, int wtls) {
  if (cfg.CMP_CAIP[0] == '\0' || cfg.CMP_CMPPORT < 1) return AXERR_INVALID_INPUT;
  return T_SetCaServerInfo(ctx, cfg.CMP_CAIP, cfg.CMP_CMPPORT, cfg.COMMON_ISNTCA, wtls,
                           cfg.CMP_CAVER);
}

int AxReport(AxControl* c, const char* text, const char* caption, unsigned flags) {
  // Without a control there is no wait window to close, but the box still appears.
  if (c != nullptr) AxCloseWaitDlg(c);
  return AxMessageBox(text, caption, flags);
}

const char* AxFailureText(T_CONTEXT* ctx, const char* preferred) {
  if (preferred != nullptr && preferred[0] != '\0') return preferred;
  return T_GetLastErrorMessage(ctx);
}

void AxSetCaCertValidator(AxCaCertValidator validator) {
  ca_cert_validator = validator != nullptr ? validator : validate_for_encryption;
}

int AxValidateCaCert(AxControl* c, const CSSM_DATA* cert) { return ca_cert_validator(c, cert); }
