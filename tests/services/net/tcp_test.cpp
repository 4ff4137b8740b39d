// The socket numbers of the C interface: connect, close, and the failures
// the callers turn into "no connection".
#include <gtest/gtest.h>

#include "plat/socket.h"
#include "services/net/tcp.h"
#include "support/test_peers.h"

namespace {

using namespace std::chrono_literals;

TEST(TcpConnect, HandsOutASocketTheCallerCloses) {
  const tk_test::FaultServer server("cmp-echo");
  const int socket = T_TcpConnect(nullptr, "127.0.0.1", server.port());
  ASSERT_GE(socket, 0);
  const uint8_t frame[] = {0, 0, 0, 2, 0, 0x55};
  EXPECT_TRUE(plat::SocketRef(socket).send_all(frame, plat::Deadline(5s)).ok());
  uint8_t reply[6];
  EXPECT_TRUE(plat::SocketRef(socket).recv_exact(reply, plat::Deadline(5s)).ok());
  EXPECT_EQ(reply[5], 0x55);
  T_TcpClose(nullptr, socket);
  T_TcpClose(nullptr, -1);
}

TEST(TcpConnect, FailuresGiveMinusOne) {
  uint16_t closed_port;
  {
    const plat::Listener l = plat::Listener::open_loopback();
    ASSERT_TRUE(l.valid());
    closed_port = l.port();
  }
  EXPECT_EQ(T_TcpConnect(nullptr, "127.0.0.1", closed_port), -1);
  EXPECT_EQ(T_TcpConnect(nullptr, "1.2.3", closed_port), -1);  // a digit first: no name lookup
  EXPECT_EQ(T_TcpConnect(nullptr, "127.0.0.1x", closed_port), -1);
  EXPECT_EQ(T_TcpConnect(nullptr, "", closed_port), -1);
  EXPECT_EQ(T_TcpConnect(nullptr, nullptr, closed_port), -1);
}

}  // namespace
