/*
 * Fetches a URL with a single GET on a connection of its own and returns the status and body.
 * http_get splits the URL, hands https to https_get, and otherwise connects, sends the request and
 * lets a Reader gather the reply in one growing buffer. parse_header and read_chunked work on that
 * buffer in place. One Deadline spans connecting, sending and receiving, so a slow step leaves
 * less time for the next.
 */
#include "plat/http.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "plat/http_tls_internal.h"
#include "plat/socket.h"

namespace plat {

namespace {

constexpr std::size_t kMaxHeader = 16 * 1024;

// Refuses spaces, control characters and DEL. The host and target are pasted into the request
// text, where a space or line break would end the field early.
bool request_safe(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b <= 0x20 || b == 0x7f;
  });
}

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, so a char that may be signed is cast first.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole text must be digits of the base: "", "12a", "+5" and " 12" give nullopt. So does a
// value too large for T, such as 70000 for uint16_t.
template <typename T>
std::optional<T> number(std::string_view s, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// The bytes of one connection as they come, against the deadline.
class Reader {
 public:
  // The deadline is kept by reference and must outlive the Reader.
  Reader(SocketRef socket, const Deadline& deadline) : socket_(socket), deadline_(deadline) {}

  // More bytes into the buffer; false at the end of the stream or an error.
  bool more() {
    uint8_t chunk[4096];
    const IoResult r = socket_.recv_some(chunk, deadline_);
    // Timeout, error and end of stream may all return false below; this flag lets failure() tell a
    // timeout from the rest.
    if (r.status == IoStatus::kTimedOut) timed_out_ = true;
    if (r.bytes == 0) return false;
    data_.insert(data_.end(), chunk, chunk + r.bytes);
    return true;
  }
  std::vector<uint8_t>& data() { return data_; }
  bool timed_out() const { return timed_out_; }

 private:
  SocketRef socket_;
  const Deadline& deadline_;
  std::vector<uint8_t> data_;
  bool timed_out_ = false;
};

HttpStatus failure(const Reader& r) { return r.timed_out() ? HttpStatus::kTimedOut : HttpStatus::kMalformed; }

struct Header {
  int status = 0;
  std::optional<std::size_t> length;
  bool chunked = false;
};

// "HTTP/1.x NNN reason", then "Name: value" lines.
bool parse_header(std::string_view text, Header* out) {
  std::size_t line_end = text.find("\r\n");
  std::string_view line = text.substr(0, line_end);
  // 12 is the 9-character version prefix plus three status digits, so "HTTP/1.1 200" without a
  // reason passes, while "HTTP/1.1 2000" fails the space test below.
  if (line.size() < 12 || (line.substr(0, 9) != "HTTP/1.1 " && line.substr(0, 9) != "HTTP/1.0 "))
    return false;
  const auto status = number<int>(line.substr(9, 3));
  if (!status || (line.size() > 12 && line[12] != ' ')) return false;
  out->status = *status;
  // The caller passes the text without its closing blank line, so the last field has no line
  // break: find gives npos, substr takes the rest and the loop ends.
  while (line_end != std::string_view::npos && line_end + 2 < text.size()) {
    text.remove_prefix(line_end + 2);
    line_end = text.find("\r\n");
    line = text.substr(0, line_end);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    if (iequal(name, "Content-Length")) {
      const auto n = number<std::size_t>(value);
      // A repeated length is accepted only when it equals the first, since two different ones
      // would leave the end of the body unclear.
      if (!n || *n > kMaxHttpBody || (out->length && *out->length != *n)) return false;
      out->length = n;
    } else if (iequal(name, "Transfer-Encoding")) {
      // Only plain chunked coding can be decoded here, so a list such as "gzip, chunked" fails the
      // whole reply.
      if (!iequal(value, "chunked")) return false;
      out->chunked = true;
    }
  }
  return true;
}

// Decodes a chunked body that starts at `from`, reading more as needed.
HttpStatus read_chunked(Reader& r, std::size_t from, std::vector<uint8_t>* body) {
  // An offset rather than a pointer, because more() can reallocate the buffer. For the same reason
  // a line's view holds only until the next more().
  std::size_t pos = from;
  auto line = [&](std::string_view* out) {
    for (;;) {
      const auto& d = r.data();
      const std::string_view view(reinterpret_cast<const char*>(d.data()) + pos, d.size() - pos);
      const std::size_t end = view.find("\r\n");
      if (end != std::string_view::npos) {
        *out = view.substr(0, end);
        pos += end + 2;
        return true;
      }
      // Stops a size line that never ends: with over 1024 bytes waiting and no line break, reading
      // is given up.
      if (view.size() > 1024 || !r.more()) return false;
    }
  };
  for (;;) {
    std::string_view size_line;
    if (!line(&size_line)) return failure(r);
    // Anything after ';' is a chunk extension and is ignored.
    size_line = trim(size_line.substr(0, size_line.find(';')));
    const auto size = number<std::size_t>(size_line, 16);
    // Comparing with the room left avoids a sum that could wrap; body never exceeds kMaxHttpBody,
    // so the subtraction cannot go below zero.
    if (!size || *size > kMaxHttpBody - body->size()) return HttpStatus::kMalformed;
    if (*size == 0) return HttpStatus::kOk;  // trailers are not needed
    // The 2 is the line break after the chunk's data. With pos 100 and size line "1a" (26), it
    // waits for 128 bytes, checks bytes 126 and 127, and the next size line starts at 128.
    while (r.data().size() < pos + *size + 2)
      if (!r.more()) return failure(r);
    const auto& d = r.data();
    if (d[pos + *size] != '\r' || d[pos + *size + 1] != '\n') return HttpStatus::kMalformed;
    body->insert(body->end(), d.begin() + pos, d.begin() + pos + *size);
    pos += *size + 2;
  }
}

}  // namespace

bool parse_http_url(std::string_view url, HttpUrl* out) {
  HttpUrl parsed;
  constexpr std::string_view plain = "http://", secure = "https://";
  if (url.size() >= plain.size() && iequal(url.substr(0, plain.size()), plain)) {
    url.remove_prefix(plain.size());
  } else if (url.size() >= secure.size() && iequal(url.substr(0, secure.size()), secure)) {
    url.remove_prefix(secure.size());
    parsed.secure = true;
    parsed.port = 443;
  } else {
    return false;
  }
  if (!request_safe(url)) return false;
  const std::size_t slash = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, slash);
  std::string_view target = slash == std::string_view::npos ? "/" : url.substr(slash);
  target = target.substr(0, target.find('#'));
  if (authority.find('@') != std::string_view::npos) return false;
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    // "host:" with nothing after the colon is refused here, as are port 0 and ports above 65535.
    const auto port = number<uint16_t>(authority.substr(colon + 1));
    if (!port || *port == 0) return false;
    parsed.port = *port;
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return false;
  parsed.host = std::string(authority);
  parsed.target = target.empty() || target.front() != '/' ? "/" + std::string(target)
                                                           : std::string(target);
  *out = std::move(parsed);
  return true;
}

HttpResponse http_get(std::string_view url, std::chrono::milliseconds budget) {
  HttpResponse response;
  HttpUrl parts;
  if (!parse_http_url(url, &parts)) {
    response.result = HttpStatus::kBadUrl;
    return response;
  }
  // Leaves before the Deadline below is made, so https_get receives the full budget.
  if (parts.secure) return https_get(parts, budget);
  const Deadline deadline(budget);
  Connection connection = connect_tcp(parts.host, parts.port, deadline);
  if (connection.status != ConnectStatus::kOk) {
    response.result = connection.status == ConnectStatus::kTimedOut ? HttpStatus::kTimedOut
                                                                     : HttpStatus::kConnect;
    return response;
  }
  std::string host = parts.host;
  // The Host field names the port only when it is not the http default.
  if (parts.port != 80) host += ":" + std::to_string(parts.port);
  // "Connection: close" asks the server to close after the reply, which is what marks the end of a
  // body sent without a length.
  const std::string request = "GET " + parts.target + " HTTP/1.1\r\nHost: " + host +
                              "\r\nConnection: close\r\n\r\n";
  const IoResult sent = connection.socket.send_all(
      {reinterpret_cast<const uint8_t*>(request.data()), request.size()}, deadline);
  if (!sent.ok()) {
    response.result = sent.status == IoStatus::kTimedOut ? HttpStatus::kTimedOut : HttpStatus::kConnect;
    return response;
  }

  Reader reader(connection.socket, deadline);
  std::size_t header_end = std::string_view::npos;
  while (header_end == std::string_view::npos) {
    if (!reader.more()) {
      response.result = failure(reader);
      return response;
    }
    const auto& d = reader.data();
    // Searches the whole buffer each time, so a blank line split between two reads is still found.
    header_end = std::string_view(reinterpret_cast<const char*>(d.data()), d.size()).find("\r\n\r\n");
    if (header_end == std::string_view::npos && d.size() > kMaxHeader) return response;
  }
  Header header;
  // A read can bring the blank line together with bytes past the limit, so the size is checked
  // again now that the header's real end is known.
  if (header_end > kMaxHeader ||
      !parse_header({reinterpret_cast<const char*>(reader.data().data()), header_end}, &header))
    return response;
  response.status = header.status;
  const std::size_t body_start = header_end + 4;
  // Chunked coding goes first: a Content-Length sent beside it is not used.
  if (header.chunked) {
    response.result = read_chunked(reader, body_start, &response.body);
    // Chunks decoded before the failure are dropped, so a partial body is not handed out.
    if (response.result != HttpStatus::kOk) response.body.clear();
    return response;
  }
  // Without a length the body ends where the server closes.
  const std::size_t limit = header.length.value_or(kMaxHttpBody);
  while (reader.data().size() - body_start < limit) {
    if (!reader.more()) {
      // With a length, an early end means a cut-off body. Without one, the end of the stream is
      // the normal finish unless time ran out.
      if (header.length || reader.timed_out()) {
        response.result = failure(reader);
        return response;
      }
      break;
    }
    if (!header.length && reader.data().size() - body_start > kMaxHttpBody) return response;
  }
  const auto& d = reader.data();
  // Bytes received beyond the announced length are left out.
  response.body.assign(d.begin() + body_start,
                       d.begin() + body_start + std::min(limit, d.size() - body_start));
  response.result = HttpStatus::kOk;
  return response;
}

}  // namespace plat
