// One OCSP run: responder choice, request, exchange, checks, and the local
// validation that replaces an answer that cannot be had.
#include "services/ocsp/ocsp_client.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/text/cert_time.h"
#include "plat/clock.h"
#include "services/ocsp/ocsp_internal.h"
#include "services/ocsp/ocsp_path_seam.h"
#include "services/ocsp/ocsp_texts.h"
#include "services/ocsp/ocsp_transport.h"
#include "storage/config/verify_context.h"

namespace {

using tk::ocsp::Asked;
using tk::ocsp::Checked;

constexpr std::size_t kErrorTextSize = 1024;

// The validation options an OCSP run may change, put back when it ends: a
// later validation must not run with the responder check's options.
class SavedOptions {
 public:
  explicit SavedOptions(T_VERIFY_CONTEXT* v)
      : v_(v),
        path_(v->pathValidationOp),
        key_usage_(v->keyUsageCheckOff),
        crl_(v->crlCheckOp),
        public_ca_(v->publicCaFlag) {}
  ~SavedOptions() {
    v_->pathValidationOp = path_;
    v_->keyUsageCheckOff = key_usage_;
    v_->crlCheckOp = crl_;
    v_->publicCaFlag = public_ca_;
  }
  // A copy would write the saved values back a second time when destroyed, over whatever was set
  // in between.
  SavedOptions(const SavedOptions&) = delete;
  SavedOptions& operator=(const SavedOptions&) = delete;

 private:
  T_VERIFY_CONTEXT* v_;
  int path_, key_usage_, crl_, public_ca_;
};

bool empty(const CSSM_DATA* d) { return d == nullptr || d->Data == nullptr || d->Length == 0; }

void set_text(char* area, const std::string& text) {
  // A null area means that the text block could not be allocated; the run goes on without a text.
  // Longer texts are cut at 1023 bytes.
  if (area != nullptr) text.copy(area, kErrorTextSize - 1);
}

T_ASN1_TIME now_fields() {
  T_ASN1_TIME t{};
  T_TimeToGeneralizedTime(nullptr, plat::now(), &t);
  return t;
}

T_OCSP_SINGLE_RESPONSE* local_node(T_CONTEXT* ctx, const asn1::Certificate& cert, bool passed) {
  auto* n = static_cast<T_OCSP_SINGLE_RESPONSE*>(T_Alloc(ctx, 1, sizeof(T_OCSP_SINGLE_RESPONSE)));
  const asn1::Octets& serial = cert.tbsCertificate.serialNumber.bytes;
  auto* bytes = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(serial.size())));
  // One exit frees whichever of the two blocks was obtained. A serial number over 65535 bytes does
  // not fit serialLength and leaves the same way, which the caller reports as T_ERR_MEMORY.
  if (n == nullptr || bytes == nullptr || serial.size() > UINT16_MAX) {
    T_Free(ctx, n);
    T_Free(ctx, bytes);
    return nullptr;
  }
  std::memcpy(bytes, serial.data(), serial.size());
  n->serial = bytes;
  n->serialLength = static_cast<uint16_t>(serial.size());
  // Local validation yields only pass or fail, so a failure of whatever cause is recorded as
  // revoked, and T_OCSP_UNKNOWN is not produced here.
  n->certStatus = passed ? T_OCSP_GOOD : T_OCSP_REVOKED;
  return n;
}

// Each certificate validated here instead of by the responder: with its
// usage, and when that fails as an encryption certificate.
int validate_locally(T_CONTEXT* ctx, T_OCSP_REQUEST* req, int usage) {
  req->resultKind = T_OCSP_RESULT_LOCAL;
  req->responseStatus = 0;
  req->producedAt = now_fields();
  // Results already in the request are dropped first, so the list ends up with local results only.
  T_FreeOcspSingleResponses(ctx, req->responses);
  req->responses = nullptr;
  T_OCSP_SINGLE_RESPONSE** tail = &req->responses;
  int result = T_OK;
  // tail holds the address of the link to fill next, which keeps the results in the order of
  // req->certs without searching for the end.
  for (const T_OCSP_CERT_ENTRY* e = req->certs; e != nullptr; e = e->next) {
    const auto cert = asn1::decode<asn1::Certificate>({e->cert->Data, e->cert->Length}, nullptr);
    // Nodes appended for earlier certificates stay in req->responses, where the owner of the
    // request frees them.
    if (!cert) return T_ERR_CERT_DECODE;
    result = TI_OcspPathCalls().validateLocally(ctx, e->cert, usage);
    if (result != T_OK) result = TI_OcspPathCalls().validateLocally(ctx, e->cert, 1);
    *tail = local_node(ctx, *cert, result == T_OK);
    if (*tail == nullptr) return T_ERR_MEMORY;
    tail = &(*tail)->next;
  }
  return result;
}

// Outcome of the network part. response is filled only when code is T_OK; fallback counts only
// when it is not, and then makes run validate locally instead of returning code.
struct Exchange {
  int code = T_OK;
  bool fallback = false;
  std::vector<uint8_t> response;
};

Exchange exchange(T_CONTEXT* ctx, T_OCSP_REQUEST* req, const std::vector<uint8_t>& der) {
  const T_OCSP_CONFIG& c = ctx->verifyCtx->ocsp;
  // Only mode 1 carries whole certificates that can be validated here. Mode 2 has just hashes and
  // serial numbers, so a failed connection or send ends the run with its error.
  const bool mode1 = req->mode == T_OCSP_MODE_CERTS;
  const int socket = TI_SocketConnect(ctx, c.host, static_cast<unsigned short>(c.port));
  if (socket < 0) {
    req->responseStatus = T_OCSP_STATUS_NO_CONNECTION;
    return {T_ERR_CONNECT, mode1, {}};
  }
  int fallback = 0;
  CSSM_DATA request{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
  if (TI_OcspSend(ctx, socket, &request, req->mode, &fallback) != T_OK) {
    TI_SocketClose(socket);
    return {T_ERR_SEND, mode1, {}};
  }
  CSSM_DATA response{};
  const int received = TI_OcspReceive(ctx, socket, &response, req->mode, &fallback);
  TI_SocketClose(socket);
  // For a failed receive the flag set by TI_OcspReceive decides on the fallback, where connecting
  // and sending go by the mode alone.
  Exchange out{received == T_OK ? T_OK : T_ERR_SEND, fallback == 1, {}};
  // The bytes are copied before the block is freed below, so the Exchange owns its response.
  if (received == T_OK) out.response.assign(response.Data, response.Data + response.Length);
  T_Free(ctx, response.Data);
  return out;
}

// Goes from the cheap checks to the network: inputs, responder, signer, CertIDs, encoded request,
// exchange, checks of the answer. A failure before the exchange returns at once; local validation
// can replace the result only from the exchange on. text is filled for build and sign failures and
// from the checked answer.
int run(T_CONTEXT* ctx, T_OCSP_REQUEST* req, int usage, char* text) {
  T_OCSP_CONFIG& c = ctx->verifyCtx->ocsp;
  if (req->mode == T_OCSP_MODE_CERTS && (req->certs == nullptr || req->issuers == nullptr))
    return T_ERR_OCSP_NO_ISSUER;
  if (tk::ocsp::select_responder(ctx, *req) != T_OK) return T_ERR_OCSP_NO_SERVER;
  // Has to come before signWord is read: the word is derived again from signBool, so a change to
  // the letter alone takes effect in this run.
  TI_RefreshOcspSettings(ctx);
  const bool sign = c.signWord == 1;
  // Signer certificate and key are required only for signed requests; an unsigned run may leave
  // both null.
  if (sign && (empty(req->signerCert) || empty(req->signerKey))) return T_ERR_OCSP_NO_SIGNER;
  Asked asked;
  if (const int rc = tk::ocsp::build_cert_ids(ctx, *req, &asked); rc != T_OK) {
    set_text(text, tk::ocsp::kTextBuild);
    return rc;
  }
  std::vector<uint8_t> der;
  if (const int rc =
          tk::ocsp::build_request(ctx, &asked, sign, req->signerCert, req->signerKey, &der);
      rc != T_OK) {
    set_text(text, sign ? tk::ocsp::kTextSign : tk::ocsp::kTextBuild);
    return rc;
  }
  Exchange ex = exchange(ctx, req, der);
  if (ex.code != T_OK) return ex.fallback ? validate_locally(ctx, req, usage) : ex.code;
  const Checked checked = tk::ocsp::check_response(ctx, ex.response, asked, req, usage);
  if (checked.fallback) return validate_locally(ctx, req, usage);
  set_text(text, checked.text);
  return checked.code;
}

}  // namespace

// The letters are the source and the words follow them. With protocol 'H' any method but 'G'
// becomes 2 (POST), so 'N' ends as 2 although loading the file stored 0. With 'T' the method word
// is 0. Any other protocol letter leaves both words as they were.
void TI_RefreshOcspSettings(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return;
  T_OCSP_CONFIG& c = ctx->verifyCtx->ocsp;
  c.signWord = c.signBool == 'T' ? 1 : 0;
  if (c.protocol == 'H') {
    c.protocolWord = 1;
    c.methodWord = c.method == 'G' ? 1 : 2;
  } else if (c.protocol == 'T') {
    c.protocolWord = 2;
    c.methodWord = 0;
  }
}

// The text block is allocated before the run and handed out at once, so a caller that passed
// errorText owns it on success and failure alike. Without errorText it is freed here. The two
// early returns leave *errorText untouched.
int T_GetOcspStatus(T_CONTEXT* ctx, T_OCSP_REQUEST* req, int usage, char** errorText) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  char* text = static_cast<char*>(T_Alloc(ctx, 1, kErrorTextSize));
  if (errorText != nullptr) *errorText = text;
  const int rc = TI_Guarded([&] {
    if (req == nullptr) return T_ERR_CERT_INPUT;
    // Lives inside the guarded call, so the options are put back on each way out of run, an
    // exception included.
    SavedOptions saved(ctx->verifyCtx);
    return run(ctx, req, usage, text);
  });
  if (errorText == nullptr) T_Free(ctx, text);
  return TI_SetResult(ctx, rc);
}
