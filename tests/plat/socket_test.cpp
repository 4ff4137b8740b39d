// The socket layer against a peer on loopback that runs in a thread of the
// test: whole transfers through short reads and writes, the peer's close,
// stalls and trickles against deadlines, connection failures.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "plat/socket.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using plat::ConnectStatus;
using plat::Deadline;
using plat::IoStatus;

std::vector<uint8_t> pattern(std::size_t n) {
  std::vector<uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return out;
}

// A peer that accepts one connection and runs `serve` on it in a thread.
class Peer {
 public:
  explicit Peer(std::function<void(plat::Socket&)> serve)
      : listener_(plat::Listener::open_loopback()) {
    if (!listener_.valid()) throw std::runtime_error("no loopback listener");
    thread_ = std::thread([this, serve = std::move(serve)] {
      plat::Socket s = listener_.accept(Deadline(10s));
      if (s.valid()) serve(s);
    });
  }
  ~Peer() { thread_.join(); }

  uint16_t port() const { return listener_.port(); }

  plat::Socket connect() const {
    plat::Connection c = plat::connect_tcp("127.0.0.1", port(), Deadline(5s));
    EXPECT_EQ(c.status, ConnectStatus::kOk);
    return std::move(c.socket);
  }

 private:
  plat::Listener listener_;
  std::thread thread_;
};

// The peer holds the connection open, silent, until the client goes.
void hold(plat::Socket& s) {
  uint8_t b;
  s.recv_exact({&b, 1}, Deadline(10s));
}

TEST(Socket, WholeTransfersThroughShortReadsAndWrites) {
  const std::vector<uint8_t> data = pattern(3 << 20);  // more than the socket buffers hold
  Peer peer([&](plat::Socket& s) {
    std::vector<uint8_t> got(data.size());
    if (s.recv_exact(got, Deadline(20s)).ok()) s.send_all(got, Deadline(20s));
  });
  plat::Socket client = peer.connect();
  const plat::IoResult sent = client.send_all(data, Deadline(20s));
  EXPECT_EQ(sent.status, IoStatus::kOk);
  EXPECT_EQ(sent.bytes, data.size());
  std::vector<uint8_t> back(data.size());
  const plat::IoResult got = client.recv_exact(back, Deadline(20s));
  EXPECT_EQ(got.status, IoStatus::kOk);
  EXPECT_EQ(got.bytes, data.size());
  EXPECT_EQ(back, data);
}

TEST(Socket, PeerCloseEndsAReadWithTheCountSoFar) {
  Peer peer([](plat::Socket& s) {
    const uint8_t three[] = {1, 2, 3};
    s.send_all(three, Deadline(5s));
  });
  plat::Socket client = peer.connect();
  uint8_t buffer[5] = {};
  const plat::IoResult r = client.recv_exact(buffer, Deadline(5s));
  EXPECT_EQ(r.status, IoStatus::kClosed);
  EXPECT_EQ(r.bytes, 3u);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(client.recv_some(buffer, Deadline(5s)).status, IoStatus::kClosed);
}

TEST(Socket, RecvSomeReturnsWhatHasArrived) {
  Peer peer([](plat::Socket& s) {
    const uint8_t three[] = {1, 2, 3};
    s.send_all(three, Deadline(5s));
    hold(s);
  });
  plat::Socket client = peer.connect();
  uint8_t buffer[100];
  const plat::IoResult r = client.recv_some(buffer, Deadline(5s));
  EXPECT_EQ(r.status, IoStatus::kOk);
  EXPECT_GE(r.bytes, 1u);
  EXPECT_LE(r.bytes, 3u);
}

// A silent peer and a peer that sends one byte at a time, slower than the
// read needs: both end at the deadline, not when the peer pleases.
TEST(Socket, ReadsEndAtTheDeadline) {
  for (const bool trickle : {false, true}) {
    SCOPED_TRACE(trickle ? "trickle" : "silent");
    Peer peer([trickle](plat::Socket& s) {
      const uint8_t one = 0x55;
      for (int i = 0; trickle && i < 40; ++i) {
        if (!s.send_all({&one, 1}, Deadline(1s)).ok()) return;
        std::this_thread::sleep_for(25ms);
      }
      hold(s);
    });
    plat::Socket client = peer.connect();
    uint8_t buffer[100];
    const auto start = Clock::now();
    const plat::IoResult r = client.recv_exact(buffer, Deadline(300ms));
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.status, IoStatus::kTimedOut);
    EXPECT_LT(r.bytes, sizeof buffer);
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 3s);
  }
}

TEST(Socket, WritesToAPeerThatDoesNotReadEndAtTheDeadline) {
  // The peer stays silent until the client is done, however slow the machine.
  std::promise<void> client_done;
  Peer peer([done = client_done.get_future().share()](plat::Socket&) { done.wait_for(30s); });
  plat::Socket client = peer.connect();
  const std::vector<uint8_t> data(64 << 20);
  const plat::IoResult r = client.send_all(data, Deadline(300ms));
  client_done.set_value();
  EXPECT_EQ(r.status, IoStatus::kTimedOut);
  EXPECT_LT(r.bytes, data.size());
  client.close();
}

TEST(Socket, ClosesWhenItGoes) {
  Peer peer([](plat::Socket& s) {
    uint8_t b;
    const plat::IoResult r = s.recv_exact({&b, 1}, Deadline(5s));
    EXPECT_EQ(r.status, IoStatus::kClosed);
  });
  plat::Socket client = peer.connect();
  ASSERT_TRUE(client.valid());
  plat::Socket moved = std::move(client);
  EXPECT_FALSE(client.valid());
  EXPECT_TRUE(moved.valid());
  { plat::Socket gone = std::move(moved); }
  EXPECT_FALSE(moved.valid());
}

TEST(Socket, ConnectFailures) {
  uint16_t closed_port;
  {
    const plat::Listener l = plat::Listener::open_loopback();
    ASSERT_TRUE(l.valid());
    closed_port = l.port();
  }
  EXPECT_EQ(plat::connect_tcp("127.0.0.1", closed_port, Deadline(5s)).status,
            ConnectStatus::kFailed);
  // A text that begins with a digit is an address: never looked up by name.
  for (const char* host : {"127.0.0.1.5", "1host.example", "999.1.1.1", ""}) {
    SCOPED_TRACE(host);
    const plat::Connection c = plat::connect_tcp(host, closed_port, Deadline(5s));
    EXPECT_EQ(c.status, ConnectStatus::kUnresolved);
    EXPECT_FALSE(c.socket.valid());
  }
  EXPECT_EQ(
      plat::connect_tcp(std::string_view("127.0.0.1\0x", 11), closed_port, Deadline(5s)).status,
      ConnectStatus::kUnresolved);
}

TEST(Socket, ConnectsByName) {
  Peer peer(hold);
  const plat::Connection c = plat::connect_tcp("localhost", peer.port(), Deadline(5s));
  EXPECT_EQ(c.status, ConnectStatus::kOk);
}

// A listener that never accepts and whose queue is full leaves further
// attempts unanswered: the connection ends at its own deadline.
TEST(Socket, ConnectEndsAtTheDeadline) {
  const plat::Listener full = plat::Listener::open_loopback(0);
  ASSERT_TRUE(full.valid());
  std::vector<plat::Socket> queued;
  for (int i = 0; i < 16; ++i) {
    const auto start = Clock::now();
    plat::Connection c = plat::connect_tcp("127.0.0.1", full.port(), Deadline(300ms));
    if (c.status == ConnectStatus::kOk) {
      queued.push_back(std::move(c.socket));
      continue;
    }
    EXPECT_EQ(c.status, ConnectStatus::kTimedOut);
    EXPECT_FALSE(c.socket.valid());
    EXPECT_LT(Clock::now() - start, 3s);
    return;
  }
  GTEST_SKIP() << "the system queued every connection";
}

}  // namespace
