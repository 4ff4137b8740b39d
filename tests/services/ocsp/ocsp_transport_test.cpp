// The OCSP transport against the fault server: what goes on the wire for
// GET, POST and TCP/IP, which responses are taken and which refused, and
// that a responder that stalls cannot hold the caller past its deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "env/result.h"
#include "plat/socket.h"
#include "services/ocsp/ocsp_transport.h"
#include "services/ocsp/ocsp_wire.h"
#include "storage/config/verify_context.h"
#include "support/test_peers.h"
#include "support/toolkit_context.h"

namespace {

using tk_test::Bytes;

// The OCSP calls are given only the toolkit context, so the path, protocol and method set in vc_
// reach them through the verifyCtx pointer that SetUp stores. A test changes a setting by writing
// to vc_.ocsp before it calls exchange.
class OcspTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    vc_.owner = ctx_.get();
    ctx_->verifyCtx = &vc_;
    std::strcpy(vc_.ocsp.path, "/OCSPServer");
    // Protocol 1 with method 1 is a GET over HTTP. Tests set method 2 for POST, or protocol 2 for
    // the framed TCP form.
    vc_.ocsp.protocolWord = 1;
    vc_.ocsp.methodWord = 1;
  }
  // vc_ is a plain member and not a block of the toolkit's, so the context lets go of it before
  // the members are destroyed.
  void TearDown() override { ctx_->verifyCtx = nullptr; }

  // Sends the request to the server and reads its answer: the send's
  // code, then the receive's.
  std::pair<int, int> exchange(const tk_test::FaultServer& server, const Bytes& request,
                               Bytes* reply = nullptr, int* fallback = nullptr) {
    const int socket = TI_SocketConnect(ctx_.get(), "127.0.0.1", server.port());
    // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in a
    // function that returns a pair. After a failed connect the send therefore still runs, with a
    // negative socket.
    EXPECT_GE(socket, 0);
    CSSM_DATA der{static_cast<uint32_t>(request.size()), const_cast<uint8_t*>(request.data())};
    const int sent = TI_OcspSend(ctx_.get(), socket, &der, 1, fallback);
    CSSM_DATA out{};
    // The receive is tried only after a send that returned 0. A second value of -1 means it was
    // not tried, so a result of {0, code} shows that both steps ran.
    const int received = sent == 0 ? TI_OcspReceive(ctx_.get(), socket, &out, 1, fallback) : -1;
    TI_SocketClose(socket);
    // The reply buffer is handed to a Block, and the next line copies the bytes while that Block
    // is still in scope. If the receive leaves out zeroed, the copied range is empty and so is the
    // reply.
    const tk_test::Block owned(reinterpret_cast<char*>(out.Data));
    if (reply != nullptr) reply->assign(out.Data, out.Data + out.Length);
    return {sent, received};
  }

  T_VERIFY_CONTEXT vc_{};
  tk_test::ContextPtr ctx_ = tk_test::new_context();
};

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST_F(OcspTransport, ShortRequestsGoByGetLongOnesByPost) {
  struct Case {
    std::size_t size;
    const char* path;
    int method;
    const char* starts;
    // The method word after the send. A request that starts as GET but has to go by POST leaves 2
    // here.
    int method_after;
  };
  // A GET line holds the method, the path, a slash where the path lacks one, the Base64 text and
  // the version. 150 bytes are 200 Base64 characters, so with /OCSPServer/ the line has 4 + 12 +
  // 200 + 9 = 225 characters and stays a GET. The 51-character path of the last row makes it 264,
  // and POST is used.
  const Case cases[] = {
      {150, "/OCSPServer", 1, "GET /OCSPServer/", 1},
      {150, "/OCSPServer/", 1, "GET /OCSPServer/", 1},
      // 192 bytes are 256 Base64 characters: too long a line for GET.
      {192, "/OCSPServer", 1, "POST /OCSPServer HTTP/1.0\r\n", 2},
      {193, "/OCSPServer", 1, "POST /OCSPServer HTTP/1.0\r\n", 2},
      {10, "/OCSPServer", 2, "POST /OCSPServer HTTP/1.0\r\n", 2},
      // The Base64 of 150 bytes makes a GET line of 256 characters or more.
      {150, "/a-rather-long-responder-path-that-pushes-the-line/", 1, "POST", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + c.path);
    std::strcpy(vc_.ocsp.path, c.path);
    // Set again for each row, because a send that switched to POST has left 2 in the shared
    // context.
    vc_.ocsp.methodWord = c.method;
    const tk_test::FaultServer server("http-ok");
    // 0x41 is the letter A, so a POST body can be compared as text. Its Base64 repeats QUFB, which
    // has no slash, so a double slash on the wire could come only from joining the path.
    Bytes request(c.size, 0x41);
    Bytes reply;
    EXPECT_EQ(exchange(server, request, &reply), std::make_pair(0, 0));
    EXPECT_EQ(reply, (Bytes{0x30, 0x03, 0x02, 0x01, 0x0a}));
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string wire = text_of(server.requests()[0]);
    EXPECT_EQ(wire.rfind(c.starts, 0), 0u) << wire;
    EXPECT_EQ(vc_.ocsp.methodWord, c.method_after);
    if (c.method_after == 2) {
      EXPECT_NE(wire.find("Content-Type: application/ocsp-request\r\nContent-Length: " +
                          std::to_string(c.size) + "\r\n\r\n"),
                std::string::npos);
      // The body is the raw request, not its Base64 form, and nothing follows it.
      EXPECT_EQ(wire.substr(wire.size() - c.size), std::string(c.size, 'A'));
    } else {
      // The 13 characters are a space, the 8 of the version and two line ends: a GET carries no
      // headers at all.
      EXPECT_EQ(wire.substr(wire.size() - 13), " HTTP/1.1\r\n\r\n");
      EXPECT_EQ(wire.find("//"), std::string::npos);
    }
  }
}

// The path becomes part of the request line, where a space would end it and a line break would
// begin a new header. Control characters, DEL, a missing leading slash and an empty path are
// refused as well.
TEST_F(OcspTransport, UnsafeRequestPathsAreRefusedBeforeAnythingIsSent) {
  for (const char* path :
       {"/ocsp x", "/ocsp\r\nHost: evil", "/ocsp\n", "/o\x01", "/o\x7f", "ocsp", ""}) {
    SCOPED_TRACE(path);
    std::strcpy(vc_.ocsp.path, path);
    const tk_test::FaultServer server("http-ok");
    int fallback = 0;
    // Only the send's code is compared, since exchange skips the receive after a failed send. The
    // fallback flag starts at 0, so the 1 expected next was written by the send.
    EXPECT_EQ(exchange(server, Bytes(20, 1), nullptr, &fallback).first, T_ERR_SEND);
    EXPECT_EQ(fallback, 1);
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST_F(OcspTransport, HttpResponsesTakenAndRefused) {
  const Bytes body{0x30, 0x03, 0x02, 0x01, 0x0a};
  struct Case {
    const char* scenario;
    int code;
    // What the caller gets. In the extra-bytes row that is just the first three bytes of the usual
    // body; a refused answer gives nothing.
    Bytes reply;
  };
  const Case cases[] = {
      {"http-ok", 0, body},
      {"ocsp-http-mixed-case", 0, body},
      {"ocsp-http-extra-bytes", 0, {0x30, 0x03, 0x02}},
      {"http-header-stall", 0, body},  // 3 s, well within the deadline
      {"http-not-found", T_ERR_RECEIVE, {}},
      {"http-no-length", T_ERR_RECEIVE, {}},
      {"http-short-body", T_ERR_RECEIVE, {}},
      {"ocsp-http-wrong-type", T_ERR_RECEIVE, {}},
      {"ocsp-http-chunked", T_ERR_RECEIVE, {}},
      {"ocsp-http-length-overflow", T_ERR_RECEIVE, {}},
      {"ocsp-http-length-over-cap", T_ERR_RECEIVE, {}},
      {"ocsp-http-long-header", T_ERR_RECEIVE, {}},
      {"ocsp-http-many-headers", T_ERR_RECEIVE, {}},
      {"early-close", T_ERR_RECEIVE, {}},
  };
  vc_.ocsp.methodWord = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const tk_test::FaultServer server(c.scenario);
    Bytes reply;
    int fallback = 0;
    // The send succeeds in the refused rows too, so the error belongs to the receive alone.
    EXPECT_EQ(exchange(server, Bytes(40, 7), &reply, &fallback), std::make_pair(0, c.code));
    EXPECT_EQ(reply, c.reply);
    // This loop does not reset lastError. The rows that succeed come first, before a failure has
    // left its code in the shared context.
    EXPECT_EQ(ctx_->lastError, c.code);
    EXPECT_EQ(fallback, 0);  // an HTTP receive failure does not validate locally
  }
}

TEST_F(OcspTransport, TcpFramesBothWays) {
  vc_.ocsp.protocolWord = 2;
  vc_.ocsp.methodWord = 0;
  struct Case {
    const char* scenario;
    int code;
    Bytes reply;
  };
  // 3000 is 0x0BB8, so the length does not fit in a single byte of the frame header.
  const Bytes request(3000, 9);
  // A frame of length zero counts as an answer: code 0 with an empty reply, unlike a truncated or
  // oversized one.
  const Case cases[] = {
      {"len4-echo", 0, request},
      {"len4-split", 0, {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02, 0x03}},
      {"len4-zero", 0, {}},
      {"len4-truncated", T_ERR_RECEIVE, {}},
      {"len4-oversized", T_ERR_RECEIVE, {}},
      {"early-close", T_ERR_RECEIVE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const tk_test::FaultServer server(c.scenario);
    Bytes reply;
    int fallback = 0;
    EXPECT_EQ(exchange(server, request, &reply, &fallback), std::make_pair(0, c.code));
    EXPECT_EQ(reply, c.reply);
    // Unlike HTTP, a failed receive over TCP sets the fallback flag.
    EXPECT_EQ(fallback, c.code == 0 ? 0 : 1);
    if (std::string(c.scenario) != "early-close") {
      ASSERT_EQ(server.requests().size(), 1u);
      EXPECT_EQ(server.requests()[0], request);
    }
  }
}

// A responder that trickles its answer gets one deadline for all of it.
TEST_F(OcspTransport, StallsEndAtTheDeadline) {
  using namespace std::chrono_literals;
  for (const char* scenario : {"http-header-stall", "len4-stall"}) {
    SCOPED_TRACE(scenario);
    const tk_test::FaultServer server(scenario);
    // The test works below TI_OcspSend and TI_OcspReceive because the receive functions of this
    // layer take the time limit as an argument, which allows 500 ms here.
    plat::Connection c = plat::connect_tcp("127.0.0.1", server.port(), plat::Deadline(5s));
    ASSERT_EQ(c.status, plat::ConnectStatus::kOk);
    const Bytes request{0x30, 0x00};
    const bool http = std::string(scenario).rfind("http", 0) == 0;
    const Bytes wire = http ? tk::ocsp::post_request("/", request) : tk::ocsp::tcp_request(request);
    ASSERT_TRUE(c.socket.send_all(wire, plat::Deadline(5s)).ok());
    Bytes body;
    // The clock starts after the request has gone out, so connecting and sending do not count.
    const auto started = std::chrono::steady_clock::now();
    const auto r = http ? tk::ocsp::receive_http(c.socket, 500ms, &body)
                        : tk::ocsp::receive_tcp(c.socket, 500ms, &body);
    EXPECT_EQ(r, http ? tk::ocsp::Receive::kLineTimedOut : tk::ocsp::Receive::kFailed);
    // The HTTP scenario finishes its answer after about 3 s, so a return within 2.5 s shows that
    // the limit ended the wait and not the arrival of the rest. The margin over 500 ms leaves room
    // for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
  }
}

TEST(OcspWire, SafePaths) {
  EXPECT_TRUE(tk::ocsp::path_is_safe("/OCSPServer"));
  EXPECT_TRUE(tk::ocsp::path_is_safe("/a/b?c=d%20"));
  // The slash before the Base64 text is added only if the path does not end in one, so both calls
  // give the same line.
  EXPECT_EQ(tk::ocsp::get_request_text("/p", "QUJD"), "GET /p/QUJD HTTP/1.1\r\n\r\n");
  EXPECT_EQ(tk::ocsp::get_request_text("/p/", "QUJD"), "GET /p/QUJD HTTP/1.1\r\n\r\n");
}

}  // namespace
