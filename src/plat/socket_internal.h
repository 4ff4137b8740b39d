// The system calls under plat/socket.h, one set per platform
// (posix/socket_posix.cpp, win32/socket_win32.cpp). Every handle here is
// non-blocking: each call tries once and says when it would have to wait.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "plat/socket.h"

namespace plat::sockets {

// Starts the system's socket library once per process (WinSock); false
// when it cannot be started.
bool start();

// A TCP socket over IPv4, non-blocking; kInvalidSocket when the system refuses.
SocketHandle open_tcp();
bool set_nonblocking(SocketHandle handle);
void close_handle(SocketHandle handle);
void shutdown_send(SocketHandle handle);

enum class Attempt { kMoved, kWouldBlock, kClosed, kError };
struct Transfer {
  Attempt attempt;
  std::size_t bytes;  // moved, for kMoved
};
// One send or recv of at most the span's size.
Transfer try_send(SocketHandle handle, std::span<const uint8_t> data);
Transfer try_recv(SocketHandle handle, std::span<uint8_t> out);

enum class Readiness { kReady, kTimedOut, kError };
// Waits until the socket can be read (or written); also ready when the
// peer closed or the socket failed, so that the next attempt tells which.
Readiness wait_for(SocketHandle handle, bool write, std::chrono::milliseconds limit);

using Ipv4Address = std::array<uint8_t, 4>;  // in network order
// With numeric_only the text must be an IPv4 address; otherwise it may be a
// name, resolved by the system; the first IPv4 address is taken.
bool resolve_ipv4(const std::string& host, bool numeric_only, Ipv4Address* address);

// Connects within the limit.
ConnectStatus connect_within(SocketHandle handle, const Ipv4Address& address, uint16_t port,
                             std::chrono::milliseconds limit);

// A socket listening on 127.0.0.1 with a port the system chose.
SocketHandle listen_loopback(int backlog, uint16_t* port);
// One accept; kInvalidSocket when no connection is waiting (or on failure).
SocketHandle try_accept(SocketHandle listener);

}  // namespace plat::sockets
