/*
 * Carries one OCSP exchange over a socket the caller has already connected. The send side turns
 * the DER request into wire bytes by the settings in the verify context; the receive side reads
 * the answer into a T_Alloc block. Connecting, sending, receiving and closing are separate calls,
 * made in that order on one socket. Sending can change the method word in those settings, and
 * later sends on the same context then see the new word.
 */
#include "services/ocsp/ocsp_transport.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/base64.h"
#include "plat/socket.h"
#include "services/net/tcp.h"
#include "services/ocsp/ocsp_wire.h"
#include "storage/config/verify_context.h"

namespace {

inline constexpr int kProtocolHttp = 1;
inline constexpr int kProtocolTcp = 2;
inline constexpr int kMethodGet = 1;
inline constexpr int kMethodPost = 2;

constexpr int kErrLineTimedOut = 80021;

// Writes 1 or nothing: the flag is not cleared on success, so the caller must set its starting
// value.
int fail(T_CONTEXT* ctx, int code, int mode, int* fallback) {
  if (mode == 1 && fallback != nullptr) *fallback = 1;
  return TI_SetResult(ctx, code);
}

// The HTTP bytes of the request: GET while the request and its line are
// short enough, else POST (and the method word stays POST).
int http_bytes(T_CONTEXT* ctx, T_OCSP_CONFIG& c, std::span<const uint8_t> der,
               std::vector<uint8_t>* out) {
  if (der.size() > tk::ocsp::kMaxGetRequest) c.methodWord = kMethodPost;
  if (c.methodWord == kMethodGet) {
    CSSM_DATA in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    CSSM_DATA text{};
    if (T_Base64Encode(ctx, &in, &text) != T_OK) return T_ERR_MEMORY;
    const std::string line = tk::ocsp::get_request_text(
        c.path, std::string_view(reinterpret_cast<const char*>(text.Data), text.Length));
    // The line holds its own copy of the text, so the encoder's block can go before either outcome
    // below.
    T_Free(ctx, text.Data);
    // The size counts the whole text, both line ends included. With the path "/ocsp" and 200
    // Base64 characters it is 4 + 6 + 200 + 13 = 223, so GET is used; 240 characters make 263 and
    // go by POST.
    if (line.size() < tk::ocsp::kMaxGetLine) {
      out->assign(line.begin(), line.end());
      return T_OK;
    }
    c.methodWord = kMethodPost;
  }
  *out = tk::ocsp::post_request(c.path, der);
  return T_OK;
}

}  // namespace

int TI_OcspSend(T_CONTEXT* ctx, int socket, const CSSM_DATA* der, int mode, int* fallback) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (der == nullptr || (der->Data == nullptr && der->Length != 0))
    return fail(ctx, T_ERR_SEND, mode, fallback);
  T_OCSP_CONFIG& c = ctx->verifyCtx->ocsp;
  const std::span<const uint8_t> request(der->Data, der->Length);
  return TI_Guarded([&] {
    std::vector<uint8_t> bytes;
    if (c.protocolWord == kProtocolTcp) {
      bytes = tk::ocsp::tcp_request(request);
    } else if (c.protocolWord == kProtocolHttp) {
      // The path goes into the request line for GET and POST alike, so it is checked before either
      // is built. TCP sends no path.
      if (!tk::ocsp::path_is_safe(c.path)) return fail(ctx, T_ERR_SEND, mode, fallback);
      if (const int rc = http_bytes(ctx, c, request, &bytes); rc != T_OK)
        return fail(ctx, rc, mode, fallback);
    } else {
      return TI_SetResult(ctx, T_OK);
    }
    const plat::IoResult r =
        plat::SocketRef(socket).send_all(bytes, plat::Deadline(tk::ocsp::kSendWait));
    return r.ok() ? TI_SetResult(ctx, T_OK) : fail(ctx, T_ERR_SEND, mode, fallback);
  });
}

int TI_OcspReceive(T_CONTEXT* ctx, int socket, CSSM_DATA* out, int mode, int* fallback) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_RECEIVE);
  *out = CSSM_DATA{};
  const bool tcp = ctx->verifyCtx->ocsp.protocolWord == kProtocolTcp;
  return TI_Guarded([&] {
    std::vector<uint8_t> body;
    const plat::SocketRef s(socket);
    const tk::ocsp::Receive r = tcp ? tk::ocsp::receive_tcp(s, tk::ocsp::kResponseWait, &body)
                                    : tk::ocsp::receive_http(s, tk::ocsp::kResponseWait, &body);
    if (r != tk::ocsp::Receive::kOk) {
      const int code = r == tk::ocsp::Receive::kLineTimedOut ? kErrLineTimedOut : T_ERR_RECEIVE;
      // An HTTP failure stores its code but leaves the fallback flag alone. receive_tcp does not
      // return kLineTimedOut, so 80021 comes from HTTP only.
      return tcp ? fail(ctx, code, mode, fallback) : TI_SetResult(ctx, code);
    }
    // An empty body still gets a one-byte block, so a null pointer here means a failed allocation
    // and not an empty answer.
    auto* data = static_cast<uint8_t*>(
        T_Alloc(ctx, 1, static_cast<uint32_t>(body.empty() ? 1 : body.size())));
    if (data == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
    std::copy(body.begin(), body.end(), data);
    *out = CSSM_DATA{static_cast<uint32_t>(body.size()), data};  // at most kMaxResponse
    return TI_SetResult(ctx, T_OK);
  });
}

int TI_SocketConnect(T_CONTEXT* ctx, const char* host, unsigned short port) {
  return T_TcpConnect(ctx, host, port);
}

void TI_SocketClose(int socket) { T_TcpClose(nullptr, socket); }
