// A small HTTP/1.1 client: one GET, its status and body. Plain "http://"
// URLs go through the toolkit's own sockets on every platform; "https://"
// URLs go through the system's HTTP stack on Windows, which checks the
// server's certificate against the system's roots (elsewhere they are
// refused as unsupported). Everything the server says is bounded before it
// is used (status and header lines, the body), and the whole exchange runs
// against one deadline, whatever the server does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The parts of an "http[s]://host[:port]/path?query" URL. The host is a
// name or a numeric IPv4 address; the target is what follows it ("/" when
// nothing does).
struct HttpUrl {
  bool secure = false;  // "https"
  std::string host;
  uint16_t port = 80;   // 443 for "https" without a port
  std::string target;
};

// False for another scheme, an empty host, a bad port, user information,
// or a byte that cannot stand in a request line (blanks and controls).
bool parse_http_url(std::string_view url, HttpUrl* out);

enum class HttpStatus {
  kOk,          // a response was read; see status
  kBadUrl,      // parse_http_url refused the URL
  kConnect,     // no connection
  kTimedOut,    // the deadline came first
  kMalformed,   // the response is not HTTP/1.x or breaks a bound
  kUnsupported, // "https" where the platform has no HTTP stack of its own
};

struct HttpResponse {
  HttpStatus result = HttpStatus::kMalformed;
  int status = 0;               // the HTTP status code
  std::vector<uint8_t> body;
};

// The largest body accepted.
inline constexpr std::size_t kMaxHttpBody = 1 << 20;

// Sends "GET <target> HTTP/1.1" with Host and "Connection: close" and
// reads the answer: Content-Length, chunked or up to the close. Redirects
// are not followed.
HttpResponse http_get(std::string_view url, std::chrono::milliseconds budget);

}  // namespace plat
