/*
 * Wraps WinSock TCP sockets as non-blocking handles. start() has to succeed before the other calls
 * can work. A transfer that cannot proceed comes back at once as kWouldBlock; the caller then
 * waits in wait_for and tries again, while a connect under way is awaited in wait_connect_end.
 * Both waits go through select_one and share its timeout and error handling.
 */
#include <algorithm>
#include <climits>

#include "plat/socket_bsd_internal.h"

namespace plat::sockets {

namespace {

// SOCKET is pointer-sized and unsigned; INVALID_SOCKET (all ones) becomes
// kInvalidSocket (-1).
SocketHandle handle_of(SOCKET s) {
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

// send and recv take an int length, so a larger buffer moves at most INT_MAX bytes per call and
// the caller goes on from the count returned.
int chunk(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

timeval timeval_of(std::chrono::milliseconds limit) {
  // 1500 ms becomes 1 s and 500000 us. Limits above 2147483 ms (LONG_MAX / 1000 with the 32-bit
  // long of Windows) are cut to that, about 35 minutes.
  const auto ms = std::min<std::chrono::milliseconds::rep>(limit.count(), LONG_MAX / 1000);
  timeval tv{};
  tv.tv_sec = static_cast<long>(ms / 1000);
  tv.tv_usec = static_cast<long>((ms % 1000) * 1000);
  return tv;
}

// select, not WSAPoll: older WinSock versions never report a failed
// connection attempt through WSAPoll. A failed connect shows in the
// exception set, so it is always watched.
Readiness select_one(SOCKET s, bool write, std::chrono::milliseconds limit, bool* failed) {
  fd_set readable, writable, failing;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failing);
  FD_SET(s, write ? &writable : &readable);
  FD_SET(s, &failing);
  timeval tv = timeval_of(limit);
  // WinSock ignores the first argument. select rewrites the sets to hold just the ready sockets,
  // which is what FD_ISSET reads below.
  const int n = select(0, &readable, &writable, &failing, &tv);
  if (n == SOCKET_ERROR) return Readiness::kError;
  if (n == 0) return Readiness::kTimedOut;
  if (failed != nullptr) *failed = FD_ISSET(s, &failing) != 0;
  return Readiness::kReady;
}

}  // namespace

// WinSock is started once and never shut down: other parts of the process
// may hold sockets at any time.
bool start() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SocketHandle open_tcp() {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  if (!set_nonblocking(handle_of(s))) {
    closesocket(s);
    return kInvalidSocket;
  }
  return handle_of(s);
}

bool set_nonblocking(SocketHandle handle) {
  u_long on = 1;
  return ioctlsocket(native(handle), FIONBIO, &on) == 0;
}

void close_handle(SocketHandle handle) { closesocket(native(handle)); }

void shutdown_send(SocketHandle handle) { shutdown(native(handle), SD_SEND); }

Transfer try_send(SocketHandle handle, std::span<const uint8_t> data) {
  const int n =
      send(native(handle), reinterpret_cast<const char*>(data.data()), chunk(data.size()), 0);
  if (n != SOCKET_ERROR) return {Attempt::kMoved, static_cast<std::size_t>(n)};
  return {WSAGetLastError() == WSAEWOULDBLOCK ? Attempt::kWouldBlock : Attempt::kError, 0};
}

Transfer try_recv(SocketHandle handle, std::span<uint8_t> out) {
  const int n = recv(native(handle), reinterpret_cast<char*>(out.data()), chunk(out.size()), 0);
  if (n > 0) return {Attempt::kMoved, static_cast<std::size_t>(n)};
  if (n == 0) return {Attempt::kClosed, 0};
  return {WSAGetLastError() == WSAEWOULDBLOCK ? Attempt::kWouldBlock : Attempt::kError, 0};
}

Readiness wait_for(SocketHandle handle, bool write, std::chrono::milliseconds limit) {
  return select_one(native(handle), write, limit, nullptr);
}

// WinSock keeps the last error per thread, so ask right after the connect, before another socket
// call replaces it.
bool connect_pending() { return WSAGetLastError() == WSAEWOULDBLOCK; }

Readiness wait_connect_end(SocketHandle handle, std::chrono::milliseconds limit) {
  bool failed = false;
  const Readiness ready = select_one(native(handle), true, limit, &failed);
  // select counts a failed connect as ready, through the exception set; without this test it would
  // pass for a connection made.
  return ready == Readiness::kReady && failed ? Readiness::kError : ready;
}

SocketHandle try_accept(SocketHandle listener) {
  return handle_of(accept(native(listener), nullptr, nullptr));
}

}  // namespace plat::sockets
