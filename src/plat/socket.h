// TCP over IPv4 for the toolkit's peers (CA, OCSP responders, directory and
// time servers), and a loopback listener for the peers of tests.
//
// Every wait has a deadline: sockets are non-blocking underneath and each
// read or write loop waits for readiness only as long as its deadline
// leaves, so no call blocks past it, whatever the peer does. A Socket closes
// its handle when it goes, on every path.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace plat {

// A socket handle of the system, in a type every build shares (on Windows
// a SOCKET, on POSIX a file descriptor).
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kInvalidSocket = -1;

// The moment by which an exchange must be over.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(std::chrono::milliseconds budget) : until_(Clock::now() + budget) {}

  // What is left of it, never negative.
  std::chrono::milliseconds remaining() const;
  bool passed() const { return remaining().count() == 0; }

 private:
  Clock::time_point until_;
};

enum class IoStatus {
  kOk,        // every byte asked for moved (recv_some: at least one)
  kTimedOut,  // the deadline came first
  kClosed,    // the peer closed its side first
  kFailed,    // the system reported an error (reset, not a socket)
};

struct IoResult {
  IoStatus status;
  std::size_t bytes;  // moved before the end, whatever the status
  bool ok() const { return status == IoStatus::kOk; }
};

// I/O on a socket that someone else owns (the C interfaces hand sockets
// around as integers). The handle must be non-blocking, as every socket of
// connect_tcp and Listener::accept is, or the deadlines cannot hold.
class SocketRef {
 public:
  explicit SocketRef(SocketHandle handle) : handle_(handle) {}

  SocketHandle handle() const { return handle_; }

  // Writes all of data, through short writes, before the deadline.
  IoResult send_all(std::span<const uint8_t> data, const Deadline& deadline) const;
  // Fills all of out, through short reads, before the deadline; kClosed
  // when the peer ends the stream first (bytes tells how far it came).
  IoResult recv_exact(std::span<uint8_t> out, const Deadline& deadline) const;
  // Waits for data and reads what has arrived, at most out.size() bytes.
  IoResult recv_some(std::span<uint8_t> out, const Deadline& deadline) const;

 protected:
  SocketHandle handle_;
};

// An owned socket: closed when it goes out of scope.
class Socket : public SocketRef {
 public:
  Socket() : SocketRef(kInvalidSocket) {}
  // Takes ownership of an open handle and makes it non-blocking.
  explicit Socket(SocketHandle owned);
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : SocketRef(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool valid() const { return handle_ != kInvalidSocket; }
  // Hands the handle over to the caller, who must close it (close_socket).
  SocketHandle release();
  // Ends this side's stream; the peer reads the end after the data sent.
  void shutdown_send();
  void close();
};

// Closes a handle that was released from a Socket.
void close_socket(SocketHandle handle);

enum class ConnectStatus {
  kOk,
  kNoSocket,    // the system gave no socket
  kUnresolved,  // the host is neither an IPv4 address nor a name that resolves
  kFailed,      // refused or unreachable, or the system's sockets did not start
  kTimedOut,    // no answer before the deadline
};

struct Connection {
  ConnectStatus status;
  Socket socket;  // open when status is kOk
};

// Connects to host:port. A host text that begins with a decimal digit is a
// numeric IPv4 address and is never looked up by name; any other text is
// resolved and its first IPv4 address is used.
Connection connect_tcp(std::string_view host, uint16_t port, const Deadline& deadline);

// A listening socket on 127.0.0.1 with a port the system chose.
class Listener {
 public:
  // An invalid listener when the system refuses.
  static Listener open_loopback(int backlog = 16);

  bool valid() const { return socket_.valid(); }
  uint16_t port() const { return port_; }
  // The next connection, or an invalid socket when none comes in time.
  Socket accept(const Deadline& deadline) const;

 private:
  Socket socket_;
  uint16_t port_ = 0;
};

}  // namespace plat
