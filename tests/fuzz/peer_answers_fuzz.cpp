// What peers send, through the readers of the transports: the fuzz input is
// everything the peer says on a loopback connection before it ends its
// stream. Each framing is simple enough to state the exact result, which
// the reader must give.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "file_fuzz_targets.h"
#include "plat/bytes.h"
#include "plat/http.h"
#include "plat/socket.h"
#include "services/net/cmp_frame.h"
#include "services/net/time_client.h"
#include "services/ocsp/ocsp_wire.h"

namespace file_fuzz {

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Waits that never run out while the peer's bytes and the end of its
// stream are already there.
constexpr auto kWait = 10s;

const plat::Listener& listener() {
  static const plat::Listener l = plat::Listener::open_loopback();
  require(l.valid());
  return l;
}

// A connection whose far side has said `said` and ended its stream; the
// far side stays open (a peer that closes only its sending side).
struct SpokenConnection {
  plat::Socket near, far;
};

SpokenConnection peer_said(const uint8_t* said, std::size_t size) {
  const plat::Deadline deadline(kWait);
  plat::Connection c = plat::connect_tcp("127.0.0.1", listener().port(), deadline);
  require(c.status == plat::ConnectStatus::kOk);
  SpokenConnection s{std::move(c.socket), listener().accept(deadline)};
  require(s.far.valid());
  require(s.far.send_all({said, size}, deadline).ok());
  s.far.shutdown_send();
  return s;
}

bool fits_the_pipe(std::size_t size) { return size <= kPeerInputCap; }

// Where an HTTP body starts: after the first empty line (a CR before its
// LF allowed) that follows the status line; size when there is none.
std::size_t body_start(const uint8_t* data, std::size_t size) {
  const uint8_t* const end = data + size;
  for (const uint8_t* line = data; line != end;) {
    const uint8_t* lf = std::find(line, end, '\n');
    if (lf == end) break;
    const bool blank = lf == line || (lf == line + 1 && *line == '\r');
    if (blank && line != data) return static_cast<std::size_t>(lf + 1 - data);
    line = lf + 1;
  }
  return size;
}

// One GET answered with `said` by a server thread, which reads the request
// first and holds its side open until the client is done.
plat::HttpResponse served(const uint8_t* said, std::size_t size) {
  std::thread server([&] {
    const plat::Deadline deadline(kWait);
    plat::Socket s = listener().accept(deadline);
    require(s.valid());
    std::string request;
    uint8_t chunk[512];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const plat::IoResult r = s.recv_some(chunk, deadline);
      if (!r.ok()) break;
      request.append(reinterpret_cast<const char*>(chunk), r.bytes);
    }
    // The client may stop reading at a malformed header.
    (void)s.send_all({said, size}, deadline);
    s.shutdown_send();
    while (s.recv_some(chunk, deadline).ok()) {
    }
  });
  plat::HttpResponse r = plat::http_get(
      "http://127.0.0.1:" + std::to_string(listener().port()) + "/kex?TRAVO_KEX_REQ=1", kWait);
  server.join();
  return r;
}

bool mentions_chunked(std::string_view header) {
  std::string lower(header);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower.find("chunked") != std::string::npos;
}

}  // namespace

void ocsp_http_one(const uint8_t* data, std::size_t size) {
  if (!fits_the_pipe(size)) return;
  const SpokenConnection c = peer_said(data, size);
  Bytes body;
  const tk::ocsp::Receive r = tk::ocsp::receive_http(c.near, kWait, &body);
  if (r != tk::ocsp::Receive::kOk) return;
  // The body is what follows the first blank line after the status line,
  // as announced: the rest of the input or a part of it.
  const std::size_t start = body_start(data, size);
  require(body.size() <= tk::ocsp::kMaxResponse && size - start >= body.size());
  require(std::equal(body.begin(), body.end(), data + start));
}

void ocsp_tcp_one(const uint8_t* data, std::size_t size) {
  if (!fits_the_pipe(size)) return;
  const SpokenConnection c = peer_said(data, size);
  Bytes body;
  const bool ok = tk::ocsp::receive_tcp(c.near, kWait, &body) == tk::ocsp::Receive::kOk;
  const std::size_t announced = size >= 4 ? plat::load_be32(data) : 0;
  const bool whole = size >= 4 && announced <= tk::ocsp::kMaxResponse && size - 4 >= announced;
  require(ok == whole);
  if (ok) require(body == Bytes(data + 4, data + 4 + announced));
}

void cmp_tcp_one(const uint8_t* data, std::size_t size) {
  if (!fits_the_pipe(size)) return;
  using tk::net::CmpReceive;
  for (tk::net::LengthOrder order : {tk::net::LengthOrder::kNetwork, tk::net::LengthOrder::kHost}) {
    const SpokenConnection c = peer_said(data, size);
    tk::net::CmpMessage m;
    const CmpReceive r = tk::net::receive_cmp_message(c.near, order, kWait, &m);
    tk::net::CmpHeader header{};
    std::size_t length = 0;
    if (size < header.size()) {
      require(r == CmpReceive::kBadHeader);
      continue;
    }
    std::copy(data, data + header.size(), header.begin());
    if (!tk::net::decode_cmp_header(header, order, &length)) {
      require(r == CmpReceive::kBadHeader);
      continue;
    }
    const std::size_t came = std::min(length, size - header.size());
    require(r == (came == length ? CmpReceive::kOk : CmpReceive::kShort));
    require(m.type == data[4] && m.payload.size() == length && m.missing == length - came);
    require(std::equal(data + 5, data + 5 + came, m.payload.begin()));
    require(std::all_of(m.payload.begin() + static_cast<std::ptrdiff_t>(came), m.payload.end(),
                        [](uint8_t b) { return b == 0; }));
  }
}

void http_answer_one(const uint8_t* data, std::size_t size) {
  if (!fits_the_pipe(size)) return;
  const plat::HttpResponse r = served(data, size);
  require(r.result != plat::HttpStatus::kBadUrl && r.result != plat::HttpStatus::kConnect);
  if (r.result != plat::HttpStatus::kOk) {
    require(r.body.empty());
    return;
  }
  // The status is the three characters after "HTTP/1.x "; the body comes
  // after the header's blank line, as it stands unless chunked.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  require(size >= 12 && (text.starts_with("HTTP/1.1 ") || text.starts_with("HTTP/1.0 ")));
  const std::string status(text.substr(9, 3));
  require(r.status == std::stoi(status));
  const std::size_t end = text.find("\r\n\r\n");
  require(end != std::string_view::npos);
  const std::size_t rest = size - (end + 4);
  require(r.body.size() <= rest);
  if (!std::equal(r.body.begin(), r.body.end(), data + end + 4))
    require(mentions_chunked(text.substr(0, end)));
  // The same status and body sent with a length read back the same.
  std::string again = "HTTP/1.1 " + status + " R\r\nContent-Length: " + std::to_string(r.body.size()) +
                      "\r\n\r\n";
  again.append(r.body.begin(), r.body.end());
  const plat::HttpResponse back = served(reinterpret_cast<const uint8_t*>(again.data()), again.size());
  require(back.result == plat::HttpStatus::kOk && back.status == r.status && back.body == r.body);
}

void rfc868_one(const uint8_t* data, std::size_t size) {
  if (!fits_the_pipe(size)) return;
  // The client connects by itself: the server side answers from a thread.
  std::thread server([&] {
    const plat::Deadline deadline(kWait);
    plat::Socket s = listener().accept(deadline);
    require(s.valid());
    // The client may close after its four bytes, before all was sent.
    (void)s.send_all({data, size}, deadline);
    s.shutdown_send();
    // The client reads at most four bytes and closes; the rest may stay.
    uint8_t rest[64];
    while (s.recv_some(rest, deadline).ok()) {
    }
  });
  uint32_t seconds = 0;
  const tk::net::TimeFetch r =
      tk::net::fetch_rfc868_time("127.0.0.1", listener().port(), kWait, kWait, &seconds);
  server.join();
  if (size < 4) {
    require(r == tk::net::TimeFetch::kNoAnswer);
  } else {
    require(r == tk::net::TimeFetch::kOk && seconds == plat::load_be32(data));
  }
}

}  // namespace file_fuzz
