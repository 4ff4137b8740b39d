// The fault server's scenarios as a small client sees them: each fault
// arrives on the wire as the table describes it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>

#include "support/test_peers.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;

// How an exchange ended. A read error, such as a reset connection, counts as kClosed like an
// orderly close.
enum class End { kClosed, kTimedOut };

// What exchange() saw. A failed connection also leaves kClosed and no bytes, but it records a test
// failure of its own.
struct Exchange {
  Bytes received;
  End end = End::kClosed;
};

// Connects, sends the request and reads until the server closes or the
// deadline passes.
Exchange exchange(uint16_t port, const Bytes& request, std::chrono::milliseconds deadline) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Exchange out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    ADD_FAILURE() << "cannot connect to port " << port;
    return out;
  }
  // An empty request sends nothing; the client then just listens.
  if (!request.empty()) {
    // Without MSG_NOSIGNAL, a server that has already closed could end the whole test process with
    // SIGPIPE.
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  }
  // The deadline covers the whole exchange. The time left is worked out anew on each turn, so a
  // server that sends a byte now and then cannot stretch it.
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // The time left is tested before poll() because a negative timeout would make it wait without
    // limit. Bytes received before the deadline are kept in the result.
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      out.end = End::kTimedOut;
      break;
    }
    uint8_t buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Both the end of the stream (0) and an error (-1) leave the loop with the default end,
    // kClosed.
    if (n <= 0) break;
    out.received.insert(out.received.end(), buffer, buffer + n);
  }
  close(fd);
  return out;
}

// Puts a four-byte length, high byte first, before the payload: 3003020101 becomes 00000005
// 3003020101. Just the lowest length byte is filled in, so the payload may have at most 255 bytes.
Bytes len4(const Bytes& payload) {
  Bytes out{0, 0, 0, static_cast<uint8_t>(payload.size())};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The length here also counts the zero byte that stands between it and the payload: five bytes of
// payload give 00000006 00 and then the payload. That leaves room for at most 254 bytes.
Bytes cmp(const Bytes& payload) {
  Bytes out{0, 0, 0, static_cast<uint8_t>(payload.size() + 1), 0};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Reverses the four length bytes and leaves the rest alone: 00000006 becomes 06000000.
Bytes cmp_host_order(const Bytes& payload) {
  Bytes out = cmp(payload);
  std::swap(out[0], out[3]);
  std::swap(out[1], out[2]);
  return out;
}

// Callers pass literals, which end at their first zero byte when they become a string, so a
// message written this way cannot contain one.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Case {
  const char* scenario;
  Bytes request;
  Bytes expected;  // what the client receives before the end
  End end;
};

TEST(FaultServer, ScenariosArriveAsTheTableSays) {
  TK_SKIP_WITHOUT_PEERS();
  const Bytes ocsp = from_hex("3003020101");
  const Bytes cmpBody = from_hex("3003020102");
  // The body is the same five bytes as ocsp, which is what Content-Length announces.
  const Bytes post = text(
      "POST /ocsp HTTP/1.0\r\nContent-Type: application/ocsp-request\r\nContent-Length: 5\r\n\r\n"
      "\x30\x03\x02\x01\x01");
  const std::string http_ok =
      "HTTP/1.0 200 OK\r\nContent-Type: application/ocsp-response\r\nContent-Length: 5\r\n\r\n";
  // Several replies announce more than they deliver. "len4-truncated" promises 9 bytes and sends
  // 5, "len4-oversized" promises 0x000f4241 = 1000001 and sends 2, and "http-short-body" promises
  // 10 and sends 5. The expected bytes are what really arrives, length field included.
  const Case cases[] = {
      {"len4-echo", len4(ocsp), len4(ocsp), End::kClosed},
      {"len4-split", len4(ocsp), from_hex("00000009300602010102010203"), End::kClosed},
      {"len4-truncated", len4(ocsp), from_hex("000000093006020101"), End::kClosed},
      {"len4-oversized", len4(ocsp), from_hex("000f42413000"), End::kClosed},
      {"len4-zero", len4(ocsp), from_hex("00000000"), End::kClosed},
      {"len4-stall", len4(ocsp), from_hex("0000"), End::kTimedOut},
      {"early-close", len4(ocsp), {}, End::kClosed},
      {"cmp-reply", cmp(cmpBody), from_hex("000000090530820004aabbccdd"), End::kClosed},
      {"cmp-reply-host-order", cmp_host_order(cmpBody), from_hex("090000000530820004aabbccdd"),
       End::kClosed},
      {"cmp-oversized", cmp(cmpBody), from_hex("000186a2053000"), End::kClosed},
      {"cmp-split-header", cmp(cmpBody), from_hex("00000003053000"), End::kClosed},
      {"http-ok", post, text(http_ok + "\x30\x03\x02\x01\x0a"), End::kClosed},
      {"http-no-length", post,
       text("HTTP/1.0 200 OK\r\nContent-Type: application/ocsp-response\r\n\r\n0\x03\x02\x01\n"),
       End::kClosed},
      {"http-short-body", post,
       text("HTTP/1.0 200 OK\r\nContent-Type: application/ocsp-response\r\nContent-Length: "
            "10\r\n\r\n0\x03\x02\x01\n"),
       End::kClosed},
      {"http-not-found", post,
       text("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\n<html>"),
       End::kClosed},
      {"http-header-stall", post, text("HTTP/1.0 "), End::kTimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const tk_test::FaultServer server(c.scenario);
    // The two stall rows use up the whole 1500 ms; in the other rows the server has to close
    // within that time.
    const Exchange got = exchange(server.port(), c.request, std::chrono::milliseconds(1500));
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(tk_test::to_hex(got.received), tk_test::to_hex(c.expected));
    EXPECT_EQ(got.end, c.end);
  }
}

// The server logs what it read: the payload of a framed request, the whole
// request over HTTP; a second connection gets the same scenario.
TEST(FaultServer, LogsEveryRequest) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("len4-echo");
  // The answer to the first request is not looked at; it is there to be logged and to show that
  // the server accepts another connection.
  exchange(server.port(), len4(from_hex("0102")), std::chrono::milliseconds(1500));
  const Exchange second =
      exchange(server.port(), len4(from_hex("0304")), std::chrono::milliseconds(1500));
  EXPECT_EQ(tk_test::to_hex(second.received), "000000020304");
  const auto requests = server.requests();
  // The entries are indexed below, so the count has to be right first.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(tk_test::to_hex(requests[0]), "0102");
  EXPECT_EQ(tk_test::to_hex(requests[1]), "0304");

  const tk_test::FaultServer http("http-ok");
  const Bytes get = text("GET /ocsp/MAMCAQE= HTTP/1.1\r\n\r\n");
  exchange(http.port(), get, std::chrono::milliseconds(1500));
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0], get);
}

// The in-process fault server of the Windows tests plays every scenario
// that has no handler as the Python server does: the same bytes, the same
// end, the same request read.
TEST(FaultServer, InProcessServerAgreesWithThePythonServer) {
  TK_SKIP_WITHOUT_PEERS();
  const Bytes body = from_hex("3003020102");
  for (const tk_test::VectorCase& scenario : tk_test::fault_scenarios()) {
    const std::string name = scenario.text("Scenario");
    SCOPED_TRACE(name);
    if (scenario.has("Reply") && scenario.text("Reply").rfind("handler:", 0) == 0) continue;
    // A scenario that names no framing is treated as raw.
    const std::string framing = scenario.has("Framing") ? scenario.text("Framing") : "raw";
    Bytes request;
    // The request is built from body to suit the framing. If the scenario's Request field says
    // something other than "frame", request stays empty and exchange() sends nothing.
    if (!scenario.has("Request") || scenario.text("Request") == "frame") {
      if (framing == "len4") request = len4(body);
      if (framing == "cmp") request = cmp(body);
      if (framing == "cmp-le") request = cmp_host_order(body);
      if (framing == "http")
        request = text("POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\n\x30\x03\x02\x01\x02");
      if (framing == "raw") request = body;
    }
    // Index 0 holds what the Python server did and index 1 what the in-process server did; the
    // first serves as the expected result.
    Exchange got[2];
    std::vector<Bytes> requests[2];
    for (const auto kind :
         {tk_test::FaultServer::Kind::kPython, tk_test::FaultServer::Kind::kInProcess}) {
      const int i = kind == tk_test::FaultServer::Kind::kPython ? 0 : 1;
      const tk_test::FaultServer server(name, kind);
      got[i] = exchange(server.port(), request, std::chrono::milliseconds(1000));
      // The log is fetched after the exchange has ended and while this server still exists, since
      // each turn of the loop starts its own.
      requests[i] = server.requests();
    }
    EXPECT_EQ(tk_test::to_hex(got[1].received), tk_test::to_hex(got[0].received));
    EXPECT_EQ(got[1].end, got[0].end);
    EXPECT_EQ(requests[1], requests[0]);
  }
}

}  // namespace
