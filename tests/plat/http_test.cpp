// The small HTTP client against a loopback peer that answers one request
// with canned bytes: the body forms (length, chunked, to the close), the
// bounds on what a server says, and the deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "plat/http.h"
#include "plat/socket.h"

namespace {

using namespace std::chrono_literals;

// Reads the request head, sends the answer (split in two writes), closes
// unless told to hold the connection.
class CannedServer {
 public:
  // The listener opens in the initialiser list, before the thread starts, so url() already has a
  // port when the constructor returns. A failed bind throws here rather than leaving a client to
  // wait for a peer that is not there.
  explicit CannedServer(std::string answer, bool hold = false)
      : listener_(plat::Listener::open_loopback()) {
    if (!listener_.valid()) throw std::runtime_error("no loopback listener");
    // Started in the constructor body, once every member exists: the thread uses listener_ and
    // request_ through this, although request_ is declared after thread_. The answer is moved into
    // the lambda, so the thread owns its bytes.
    thread_ = std::thread([this, answer = std::move(answer), hold] {
      plat::Socket s = listener_.accept(plat::Deadline(10s));
      if (!s.valid()) return;
      uint8_t buf[4096];
      // The head may arrive in several pieces, so they are gathered until the blank line. A close,
      // error or timeout with no bytes ends the thread without an answer.
      while (request_.find("\r\n\r\n") == std::string::npos) {
        const plat::IoResult r = s.recv_some(buf, plat::Deadline(5s));
        if (r.bytes == 0) return;
        request_.append(reinterpret_cast<char*>(buf), r.bytes);
      }
      const auto* p = reinterpret_cast<const uint8_t*>(answer.data());
      // The 43-byte "hello" answer splits into 21 and 22 bytes, which cuts inside the name
      // Content-Length. The pause makes it likely that the client sees two reads and must join
      // them.
      const std::size_t half = answer.size() / 2;
      s.send_all({p, half}, plat::Deadline(5s));
      std::this_thread::sleep_for(20ms);
      s.send_all({p + half, answer.size() - half}, plat::Deadline(5s));
      // Keeps the connection open and silent for up to 3 s, or until the client closes it.
      if (hold) s.recv_some(buf, plat::Deadline(3s));
    });
  }
  // The thread works on members of this object, and destroying a std::thread that is still
  // joinable would end the process.
  ~CannedServer() {
    if (thread_.joinable()) thread_.join();
  }
  std::string url(const std::string& target = "/kex?TRAVO_KEX_REQ=1") const {
    return "http://127.0.0.1:" + std::to_string(listener_.port()) + target;
  }
  // What the client sent, once the server has ended.
  const std::string& request() {
    // The join also orders the thread's writes to request_ before this read. The destructor then
    // finds nothing left to join.
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  plat::Listener listener_;
  std::thread thread_;
  std::string request_;
};

std::string body(const plat::HttpResponse& r) { return std::string(r.body.begin(), r.body.end()); }

TEST(Http, UrlsSplitIntoHostPortAndTarget) {
  plat::HttpUrl u;
  ASSERT_TRUE(plat::parse_http_url("http://example.test:8080/a/b?x=1#frag", &u));
  EXPECT_EQ(u.host, "example.test");
  EXPECT_EQ(u.port, 8080);
  EXPECT_EQ(u.target, "/a/b?x=1");
  // The scheme matches in any case, the port falls back to 80, and a query with no path gets "/"
  // in front.
  ASSERT_TRUE(plat::parse_http_url("HTTP://host?q", &u));
  EXPECT_EQ(u.port, 80);
  EXPECT_EQ(u.target, "/?q");
  // Ports outside 1 to 65535 fail, and so do blanks or line breaks in the target, which would
  // otherwise end up in the request line and headers.
  for (const char* bad : {"http://", "http://:80/", "http://user@host/", "http://host:0/",
                          "http://host:70000/", "http://host/a b", "http://host/\r\nX: y", "ftp://host/"})
    EXPECT_FALSE(plat::parse_http_url(bad, &u)) << bad;
}

TEST(Http, BodiesByLengthChunksOrClose) {
  // In the chunked case "3;x=1" announces three bytes and its extension is ignored: "hel" and "lo"
  // join to "hello", and size 0 ends the body. A 403 still gives kOk, because result speaks of the
  // exchange and status of the server's verdict.
  const struct {
    const char* answer;
    int status;
    const char* body;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", 200, "hello"},
      {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nto the close", 200, "to the close"},
      {"HTTP/1.1 403 Forbidden\r\nContent-Length: 2\r\n\r\nno", 403, "no"},
  };
  for (const auto& c : cases) {
    CannedServer server(c.answer);
    const plat::HttpResponse r = plat::http_get(server.url(), 5s);
    EXPECT_EQ(r.result, plat::HttpStatus::kOk) << c.answer;
    EXPECT_EQ(r.status, c.status) << c.answer;
    EXPECT_EQ(body(r), c.body) << c.answer;
  }
}

TEST(Http, RequestIsOneGetWithHostAndClose) {
  CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  plat::http_get(server.url("/kex?TRAVO_KEX_REQ=2&ENCKEY=a%2bb"), 5s);
  const std::string& request = server.request();
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /kex?TRAVO_KEX_REQ=2&ENCKEY=a%2bb HTTP/1.1");
  EXPECT_NE(request.find("\r\nConnection: close\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:"), std::string::npos);
}

TEST(Http, MalformedOrOverlongAnswersAreRefused) {
  // One byte above the limit. The server never sends such a body, so the announced length alone
  // has to be refused.
  const std::string huge = std::to_string(plat::kMaxHttpBody + 1);
  for (const std::string& answer : {
           std::string("SMTP ready\r\n\r\n"),
           std::string("HTTP/1.1 2x0 OK\r\n\r\n"),
           "HTTP/1.1 200 OK\r\nContent-Length: " + huge + "\r\n\r\n",
           std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello"),
           std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx"),
           std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"),
           std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"),
       }) {
    CannedServer server(answer);
    // Any result but kOk passes; the test does not fix which error each answer gives. The last
    // answer delivers 5 of its 10 announced bytes before the close.
    EXPECT_NE(plat::http_get(server.url(), 5s).result, plat::HttpStatus::kOk) << answer;
  }
}

TEST(Http, SilentServerEndsAtTheDeadline) {
  CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::http_get(server.url(), 500ms).result, plat::HttpStatus::kTimedOut);
  // The bound lies below the 3 s the server holds on, so a client that waited for the server to
  // close would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

TEST(Http, NoServerNoBadUrl) {
  EXPECT_EQ(plat::http_get("http://127.0.0.1:1/", 2s).result, plat::HttpStatus::kConnect);
  EXPECT_EQ(plat::http_get("ftp://127.0.0.1/", 2s).result, plat::HttpStatus::kBadUrl);
}

}  // namespace
