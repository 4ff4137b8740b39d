// CMP messages over TCP against the fault server: both length orders, the
// payload cap, headers split or cut short, stalls and early closes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "services/net/cmp_frame.h"
#include "support/test_peers.h"

namespace {

using namespace std::chrono_literals;
using tk::net::CmpMessage;
using tk::net::CmpReceive;
using tk::net::LengthOrder;
using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

// The length field counts the type byte with the payload: 300 bytes give 301, or 0x12d, written
// 0000012d in network order and 2d010000 in host order. The type byte follows in fifth place in
// both.
TEST(CmpFrame, HeaderInBothByteOrders) {
  struct Case {
    std::size_t payload;
    LengthOrder order;
    uint8_t type;
    const char* header;
  };
  const Case cases[] = {
      {300, LengthOrder::kNetwork, 0, "0000012d00"},
      {300, LengthOrder::kHost, 0, "2d01000000"},
      {0, LengthOrder::kNetwork, 0, "0000000100"},
      {100000, LengthOrder::kNetwork, 5, "000186a105"},
      {0xfffffffe, LengthOrder::kHost, 3, "ffffffff03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    tk::net::CmpHeader header{};
    ASSERT_TRUE(tk::net::encode_cmp_header(c.payload, c.type, c.order, &header));
    EXPECT_EQ(to_hex(header), c.header);
  }
  tk::net::CmpHeader header{};
  // The largest payload is 0xfffffffe, since adding the type byte gives 0xffffffff. One byte more
  // would wrap the 32-bit length to 0, so the encoder refuses.
  EXPECT_FALSE(tk::net::encode_cmp_header(0xffffffff, 0, LengthOrder::kNetwork, &header));
}

// The cap applies to the payload after the type byte is taken off: 0x186a1 is 100001 and leaves
// 100000, which is accepted, while 0x186a2 leaves 100001 and is refused. A length of 1 is a valid
// empty payload.
TEST(CmpFrame, AnnouncedLengthsOutsideTheCapAreRefused) {
  struct Case {
    const char* header;
    LengthOrder order;
    bool accepted;
    std::size_t payload;
  };
  const Case cases[] = {
      {"000186a100", LengthOrder::kNetwork, true, 100000},
      {"a186010000", LengthOrder::kHost, true, 100000},
      {"0000000105", LengthOrder::kNetwork, true, 0},
      {"000186a200", LengthOrder::kNetwork, false, 0},  // a payload of 100001
      {"0000000000", LengthOrder::kNetwork, false, 0},  // no room for the type byte
      {"ffffffff00", LengthOrder::kNetwork, false, 0},
      {"8000000100", LengthOrder::kNetwork, false, 0},  // negative as a signed length
      {"0000012d00", LengthOrder::kHost, false, 0},     // the other order: 0x2d010000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    tk::net::CmpHeader header{};
    const Bytes bytes = from_hex(c.header);
    std::copy(bytes.begin(), bytes.end(), header.begin());
    // No row expects this value, so an accepted header whose length was not written shows up as a
    // mismatch. For refused headers the length is not looked at.
    std::size_t length = 12345;
    EXPECT_EQ(tk::net::decode_cmp_header(header, c.order, &length), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(length, c.payload);
    }
  }
}

// The period of 251 does not divide the powers of two used as buffer sizes, so a lost or repeated
// block changes the bytes: position 256 holds 5, not 0.
Bytes pattern(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i % 251);
  return out;
}

// The socket is moved out of the connection result, so the caller owns it and it stays open after
// this function returns.
plat::Socket connect_to(const tk_test::FaultServer& server) {
  plat::Connection c = plat::connect_tcp("127.0.0.1", server.port(), plat::Deadline(5s));
  EXPECT_EQ(c.status, plat::ConnectStatus::kOk);
  return std::move(c.socket);
}

// Each payload goes out framed in the configured order and comes back
// whole; the server logs the payload it read.
TEST(CmpFrame, MessagesTravelBothWays) {
  for (const auto& [scenario, order] : {std::pair{"cmp-echo", LengthOrder::kNetwork},
                                        {"cmp-echo-host-order", LengthOrder::kHost}}) {
    SCOPED_TRACE(scenario);
    const tk_test::FaultServer server(scenario);
    std::vector<Bytes> sent;
    // The sizes cover an empty payload, both sides of 2048 and a length beyond 16 bits: 70001 plus
    // the type byte is 0x11172, which needs the third length byte.
    for (const std::size_t size : {0u, 1u, 2048u, 2049u, 70001u}) {
      SCOPED_TRACE(size);
      const Bytes payload = pattern(size);
      // Each message gets a connection of its own, while one server serves the whole scenario, so
      // its log gathers all five payloads in order.
      plat::Socket socket = connect_to(server);
      ASSERT_TRUE(tk::net::send_cmp_message(socket, tk::net::kCmpPkiReq, payload, order, 5000ms));
      CmpMessage reply;
      ASSERT_EQ(tk::net::receive_cmp_message(socket, order, 5000ms, &reply), CmpReceive::kOk);
      EXPECT_EQ(reply.payload, payload);
      // The type is the server's reply type and not an echo of the kCmpPkiReq that was sent, so
      // the receiver must take it from the header.
      EXPECT_EQ(reply.type, 5);
      EXPECT_EQ(reply.missing, 0u);
      sent.push_back(payload);
    }
    EXPECT_EQ(server.requests(), sent);
  }
}

// kBadHeader covers a refused length as well as a connection that ends before five header bytes
// have come. Once the header is good, a close gives kShort, while silence gives kTimedOut in
// either phase.
TEST(CmpFrame, RepliesAndFaults) {
  struct Case {
    const char* scenario;
    LengthOrder order;  // the server's, and the client's unless read_as says otherwise
    CmpReceive result;
    const char* payload;  // hex; "fill" for the 100000-byte pattern
    std::size_t missing;
    bool read_in_other_order = false;
  };
  const Case cases[] = {
      {"cmp-reply", LengthOrder::kNetwork, CmpReceive::kOk, "30820004aabbccdd", 0},
      {"cmp-reply-host-order", LengthOrder::kHost, CmpReceive::kOk, "30820004aabbccdd", 0},
      {"cmp-split-header", LengthOrder::kNetwork, CmpReceive::kOk, "3000", 0},
      {"cmp-largest", LengthOrder::kNetwork, CmpReceive::kOk, "fill", 0},
      {"cmp-reply", LengthOrder::kNetwork, CmpReceive::kBadHeader, "", 0, true},
      {"cmp-oversized", LengthOrder::kNetwork, CmpReceive::kBadHeader, "", 0},
      {"cmp-zero-length", LengthOrder::kNetwork, CmpReceive::kBadHeader, "", 0},
      {"cmp-all-ones-length", LengthOrder::kNetwork, CmpReceive::kBadHeader, "", 0},
      {"cmp-truncated-header", LengthOrder::kNetwork, CmpReceive::kBadHeader, "", 0},
      {"early-close", LengthOrder::kNetwork, CmpReceive::kBadHeader, "", 0},
      {"cmp-half-payload", LengthOrder::kNetwork, CmpReceive::kShort, "30820004", 4},
      {"cmp-header-stall", LengthOrder::kNetwork, CmpReceive::kTimedOut, "", 0},
      {"cmp-payload-stall", LengthOrder::kNetwork, CmpReceive::kTimedOut, "", 0},
  };
  const Bytes request = from_hex("3003020102");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const tk_test::FaultServer server(c.scenario);
    plat::Socket socket = connect_to(server);
    // The result is not checked, because a server that closes at once may already have refused the
    // request. The verdict of each row is the receive result alone.
    tk::net::send_cmp_message(socket, tk::net::kCmpPkiReq, request, c.order, 5000ms);
    const auto start = std::chrono::steady_clock::now();
    // Reading in the other order makes a good reply a bad one: eight payload bytes and the type
    // byte give 00000009, which the host order reads as 0x09000000, far above the cap.
    const LengthOrder read_as = !c.read_in_other_order          ? c.order
                                : c.order == LengthOrder::kHost ? LengthOrder::kNetwork
                                                                : LengthOrder::kHost;
    // A short deadline only where it is meant to pass: a peer on a busy
    // machine may take longer than that to answer at all.
    const bool stalls = c.result == CmpReceive::kTimedOut;
    CmpMessage reply;
    EXPECT_EQ(tk::net::receive_cmp_message(socket, read_as, stalls ? 500ms : 10000ms, &reply),
              c.result);
    if (stalls) {
      // The limit leaves two seconds over the 500 ms deadline for a busy machine, yet still
      // catches a receive that waits for the peer instead of the clock.
      EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    }
    if (c.result == CmpReceive::kOk || c.result == CmpReceive::kShort) {
      const Bytes expected =
          std::string(c.payload) == "fill" ? pattern(100000) : from_hex(c.payload);
      // The payload has the announced size even when cut short, with the bytes that did not come
      // at its end. For cmp-half-payload that is size 8 with missing 4, so only the first four
      // bytes are compared.
      EXPECT_EQ(to_hex(Bytes(reply.payload.begin(), reply.payload.end() - reply.missing)),
                to_hex(expected));
      EXPECT_EQ(reply.payload.size(), expected.size() + c.missing);
      EXPECT_EQ(reply.missing, c.missing);
    }
  }
}

}  // namespace
