// One OCSP request and its response on a connected socket: the minimal
// HTTP/1.x exchange (GET with the Base64 request in the path, or POST) and
// the TCP framing with a 4-byte big-endian length.
//
// Every exchange runs against one deadline, whatever the responder does:
// a responder that trickles bytes cannot hold the caller longer than that.
// Everything a responder says is bounded before it is used: the status and
// header lines in length and number, the announced body length.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plat/socket.h"

namespace tk::ocsp {

// The largest response body or TCP payload accepted.
inline constexpr std::size_t kMaxResponse = 1000000;
// The longest status or header line (without its line end) and the most
// header lines read before the empty line.
inline constexpr std::size_t kMaxLine = 511;
inline constexpr std::size_t kMaxHeaderLines = 64;
// A request longer than this goes by POST even when GET is configured.
inline constexpr std::size_t kMaxGetRequest = 192;
// A GET request line at least this long goes by POST instead.
inline constexpr std::size_t kMaxGetLine = 256;
// How long sending a request, and receiving its whole response, may take.
inline constexpr std::chrono::seconds kSendWait{30};
inline constexpr std::chrono::seconds kResponseWait{30};

// A request path that can go into a request line: it begins with "/" and
// holds no blank, CR, LF or other control character (a path from a
// certificate must not be able to add header lines or a second request).
bool path_is_safe(std::string_view path);

// "GET <path>[/]<base64> HTTP/1.1" and an empty line: the path gets a "/"
// before the text unless it ends with one already.
std::string get_request_text(std::string_view path, std::string_view base64);
// The POST header for a body of `length` bytes, then the body.
std::vector<uint8_t> post_request(std::string_view path, std::span<const uint8_t> der);
// The 4-byte big-endian length, then the request.
std::vector<uint8_t> tcp_request(std::span<const uint8_t> der);

enum class Receive {
  kOk,
  kLineTimedOut,  // the status or a header line did not come in time
  kFailed,        // anything else: malformed, refused, cut short, too long, late body
};

// Reads an HTTP response: a status line with HTTP/1.0 or HTTP/1.1, 200
// and OK; a Content-Type of application/ocsp-response; a Content-Length
// (decimal, at most kMaxResponse); no chunked transfer coding; then exactly
// that many body bytes into *body.
Receive receive_http(plat::SocketRef socket, std::chrono::milliseconds wait,
                     std::vector<uint8_t>* body);
// Reads a 4-byte big-endian length (at most kMaxResponse) and that many
// bytes.
Receive receive_tcp(plat::SocketRef socket, std::chrono::milliseconds wait,
                    std::vector<uint8_t>* body);

}  // namespace tk::ocsp
