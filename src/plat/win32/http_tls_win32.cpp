// "https" through WinHTTP: the system owns the TLS session and checks the
// server's certificate against its roots and the host name; nothing here
// relaxes that check.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <string>

#include "plat/http_tls_internal.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one WinHTTP handle, null allowed. It cannot be copied, since two owners would close the
// same handle twice.
class Handle {
 public:
  explicit Handle(HINTERNET h) : h_(h) {}
  ~Handle() {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

// URL texts are ASCII (anything else is percent-encoded by the page); a
// byte above 0x7f has no one meaning for the system's wide interface.
bool widen_ascii(const std::string& text, std::wstring* out) {
  // The cast matters where char is signed: byte 0xE9 would be negative there and slip under the
  // 0x7f test.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }))
    return false;
  out->assign(text.begin(), text.end());
  return true;
}

// Must run straight after the failed call, before another system call replaces the last error.
// Whatever is not a timeout becomes kConnect, a refused certificate included.
HttpStatus last_failure() {
  return GetLastError() == ERROR_WINHTTP_TIMEOUT ? HttpStatus::kTimedOut : HttpStatus::kConnect;
}

// What is left of the budget in whole milliseconds, at least 1 while any is.
int remaining_ms(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 0x7fffffff));
}

// Appends to body until WinHTTP reports zero bytes, the end of the response. The receive timeout
// is set anew from the time left before each read, so a server that trickles data cannot restart
// the clock with every chunk.
HttpStatus read_body(HINTERNET request, Clock::time_point end, std::vector<uint8_t>* body) {
  uint8_t chunk[8192];
  for (;;) {
    DWORD timeout = static_cast<DWORD>(remaining_ms(end));
    // Must return here, as a timeout of 0 means no limit to WinHTTP.
    if (timeout == 0) return HttpStatus::kTimedOut;
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    DWORD got = 0;
    if (!WinHttpReadData(request, chunk, sizeof chunk, &got)) return last_failure();
    if (got == 0) return HttpStatus::kOk;
    // Written as a subtraction so that nothing overflows; body never grows past kMaxHttpBody, so
    // the difference cannot wrap. With 100 bytes of room, a chunk of 100 fits and one of 101 ends
    // the read.
    if (got > kMaxHttpBody - body->size()) return HttpStatus::kMalformed;
    body->insert(body->end(), chunk, chunk + got);
  }
}

}  // namespace

// kOk means a complete response came back, whatever its HTTP status: a 404 gives kOk with status
// 404. The three handles are closed in reverse order of creation, request first and session last,
// on each way out.
HttpResponse https_get(const HttpUrl& url, std::chrono::milliseconds budget) {
  HttpResponse response;
  std::wstring host, target;
  if (!widen_ascii(url.host, &host) || !widen_ascii(url.target, &target)) {
    response.result = HttpStatus::kBadUrl;
    return response;
  }
  const Clock::time_point end = Clock::now() + budget;
  // At least 1, because 0 would switch the time limits off. The same value serves for resolving,
  // connecting, sending and receiving.
  const int all = std::max(remaining_ms(end), 1);
  // The result for the early returns below, until a later step sets a more exact one.
  response.result = HttpStatus::kConnect;

  Handle session(WinHttpOpen(L"TravoMOVRA", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session || !WinHttpSetTimeouts(session.get(), all, all, all, all)) return response;
  Handle connection(WinHttpConnect(session.get(), host.c_str(), url.port, 0));
  if (!connection) return response;
  Handle request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                    WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request) return response;
  // Has to be set before the request is sent. A redirect then comes back to the caller as its 3xx
  // status.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    response.result = last_failure();
    return response;
  }
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    response.result = HttpStatus::kMalformed;
    return response;
  }
  response.status = static_cast<int>(status);
  response.result = read_body(request.get(), end, &response.body);
  // A body cut short is dropped, though the status already read stays set.
  if (response.result != HttpStatus::kOk) response.body.clear();
  return response;
}

}  // namespace plat
