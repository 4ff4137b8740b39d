/*
 * Builds the bytes of an OCSP request for HTTP or TCP and reads the matching answer. receive_http
 * works through a ResponseReader: status line, header lines up to the empty one, then the body, in
 * that order, because the reader's buffer may already hold the start of the next part. receive_tcp
 * needs no such buffer, since it knows the size of its prefix and then of its payload. Both create
 * one Deadline on entry and use it for every read, so the wait covers the whole response and does
 * not restart with each read.
 */
#include "services/ocsp/ocsp_wire.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "storage/config/config_keys_internal.h"

namespace tk::ocsp {

namespace {

using tk::config::starts_with;

bool contains_ci(std::string_view text, std::string_view word, std::size_t from) {
  // The sum is compared, not a difference of sizes, so a word longer than the text simply finds
  // nothing instead of wrapping below zero.
  for (std::size_t i = from; i + word.size() <= text.size(); ++i)
    if (starts_with(text.substr(i), word, true)) return true;
  return false;
}

std::string_view skip_blanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  return v;
}

// A decimal count of at most kMaxResponse; trailing blanks allowed.
std::optional<std::size_t> parse_length(std::string_view v) {
  v = skip_blanks(v);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (v.empty()) return std::nullopt;
  std::size_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
    // Checked after each digit, so n is at most 1000000 before the next multiplication and cannot
    // overflow, however many digits follow. "1000001" is refused at its last digit.
    if (n > kMaxResponse) return std::nullopt;
  }
  return n;
}

// Lines and then the body from a socket, through a small buffer; whatever
// follows the announced body is left unread.
class ResponseReader {
 public:
  ResponseReader(plat::SocketRef socket, const plat::Deadline& deadline)
      : socket_(socket), deadline_(deadline) {}

  // One line without its LF (and CR); kLineTimedOut or kFailed.
  Receive line(std::string* out) {
    out->clear();
    for (;;) {
      while (start_ < end_) {
        const char c = static_cast<char>(buffer_[start_++]);
        if (c == '\n') {
          if (!out->empty() && out->back() == '\r') out->pop_back();
          return Receive::kOk;
        }
        // At most 512 characters are held: kMaxLine and the CR that is dropped at the LF. One more
        // before the LF fails the line.
        if (out->size() == kMaxLine + 1) return Receive::kFailed;
        out->push_back(c);
      }
      const Receive r = refill();
      if (r != Receive::kOk) return r;
    }
  }

  Receive body(std::size_t length, std::vector<uint8_t>* out) {
    out->assign(length, 0);
    // The read that brought the last header line may have brought part of the body too. With a
    // length of 1000 and 300 bytes still buffered, those 300 are copied and exactly 700 are read
    // from the socket.
    const std::size_t buffered = std::min(length, end_ - start_);
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), buffered, out->begin());
    start_ += buffered;
    if (buffered == length) return Receive::kOk;
    const plat::IoResult r = socket_.recv_exact(std::span(*out).subspan(buffered), deadline_);
    return r.ok() ? Receive::kOk : Receive::kFailed;
  }

 private:
  // Called only when the buffer is used up, so overwriting it from the front loses nothing. Only
  // here does a timeout become kLineTimedOut; in body it is kFailed.
  Receive refill() {
    const plat::IoResult r = socket_.recv_some(buffer_, deadline_);
    if (r.status == plat::IoStatus::kTimedOut) return Receive::kLineTimedOut;
    if (!r.ok()) return Receive::kFailed;
    start_ = 0;
    end_ = r.bytes;
    return Receive::kOk;
  }

  plat::SocketRef socket_;
  // A reference, so the Deadline must outlive the reader; receive_http declares it first.
  const plat::Deadline& deadline_;
  std::array<uint8_t, 512> buffer_{};
  std::size_t start_ = 0, end_ = 0;
};

bool status_is_ok(std::string_view line) {
  if (!contains_ci(line, "HTTP/1.0", 0) && !contains_ci(line, "HTTP/1.1", 0)) return false;
  // The offsets follow "HTTP/1.1 200 OK": the version fills 0 to 7, and the searches start at the
  // blanks at 8 and 12.
  return line.find("200", 8) != std::string_view::npos &&
         line.find("OK", 12) != std::string_view::npos;
}

struct Headers {
  bool type_ok = false;
  std::optional<std::size_t> length;
};

// false for a header that rules the response out.
bool take_header(std::string_view line, Headers* h) {
  constexpr std::string_view kType = "Content-Type:";
  constexpr std::string_view kLength = "Content-Length:";
  constexpr std::string_view kCoding = "Transfer-Encoding:";
  if (starts_with(line, kType, true)) {
    h->type_ok =
        starts_with(skip_blanks(line.substr(kType.size())), "application/ocsp-response", true);
    return h->type_ok;
  }
  if (starts_with(line, kLength, true)) {
    h->length = parse_length(line.substr(kLength.size()));
    return h->length.has_value();
  }
  // A chunked body has no length up front; it is refused, not guessed at.
  if (starts_with(line, kCoding, true))
    return contains_ci(line, "chunked", kCoding.size()) == false;
  return true;
}

}  // namespace

bool path_is_safe(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  return std::all_of(path.begin(), path.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // The cast matters where char is signed: a byte such as 0xE9 would compare as negative and be
    // refused as a control character.
    return u > 0x20 && u != 0x7f;
  });
}

std::string get_request_text(std::string_view path, std::string_view base64) {
  std::string text = "GET ";
  text += path;
  if (path.empty() || path.back() != '/') text += '/';
  text += base64;
  text += " HTTP/1.1\r\n\r\n";
  return text;
}

std::vector<uint8_t> post_request(std::string_view path, std::span<const uint8_t> der) {
  const std::string head =
      "POST " + std::string(path) +
      " HTTP/1.0\r\nContent-Type: application/ocsp-request\r\nContent-Length: " +
      std::to_string(der.size()) + "\r\n\r\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), der.begin(), der.end());
  return out;
}

std::vector<uint8_t> tcp_request(std::span<const uint8_t> der) {
  const auto n = static_cast<uint32_t>(der.size());
  // Most significant byte first: a request of 300 bytes gets the prefix 00 00 01 2C.
  std::vector<uint8_t> out{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  out.insert(out.end(), der.begin(), der.end());
  return out;
}

Receive receive_http(plat::SocketRef socket, std::chrono::milliseconds wait,
                     std::vector<uint8_t>* body) {
  const plat::Deadline deadline(wait);
  ResponseReader reader(socket, deadline);
  std::string line;
  if (const Receive r = reader.line(&line); r != Receive::kOk) return r;
  if (!status_is_ok(line)) return Receive::kFailed;
  Headers headers;
  for (std::size_t count = 0;; ++count) {
    if (const Receive r = reader.line(&line); r != Receive::kOk) return r;
    if (line.empty()) break;
    // count is the number of header lines already accepted, so 64 pass and a 65th fails. The empty
    // line is tested first and may therefore follow the 64th.
    if (count == kMaxHeaderLines || !take_header(line, &headers)) return Receive::kFailed;
  }
  // Catches headers that never came; take_header has already refused those with bad values.
  if (!headers.type_ok || !headers.length) return Receive::kFailed;
  return reader.body(*headers.length, body);
}

Receive receive_tcp(plat::SocketRef socket, std::chrono::milliseconds wait,
                    std::vector<uint8_t>* body) {
  const plat::Deadline deadline(wait);
  std::array<uint8_t, 4> prefix{};
  if (!socket.recv_exact(prefix, deadline).ok()) return Receive::kFailed;
  // Each byte is widened to unsigned before its shift, since a plain int shift by 24 could reach
  // the sign bit.
  const uint32_t n = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) |
                     (uint32_t{prefix[2]} << 8) | prefix[3];
  // The length is checked before the buffer is sized, so an announced length cannot force a huge
  // allocation.
  if (n > kMaxResponse) return Receive::kFailed;
  body->assign(n, 0);
  return socket.recv_exact(*body, deadline).ok() ? Receive::kOk : Receive::kFailed;
}

}  // namespace tk::ocsp
