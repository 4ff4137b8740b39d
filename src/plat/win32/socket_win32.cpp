#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "plat/socket_internal.h"

namespace plat::sockets {

namespace {

SOCKET socket_of(SocketHandle handle) { return static_cast<SOCKET>(handle); }

// SOCKET is pointer-sized and unsigned; INVALID_SOCKET (all ones) becomes
// kInvalidSocket (-1).
SocketHandle handle_of(SOCKET s) {
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(s);
}

int chunk(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

timeval timeval_of(std::chrono::milliseconds limit) {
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
  const int n = select(0, &readable, &writable, &failing, &tv);
  if (n == SOCKET_ERROR) return Readiness::kError;
  if (n == 0) return Readiness::kTimedOut;
  if (failed != nullptr) *failed = FD_ISSET(s, &failing) != 0;
  return Readiness::kReady;
}

sockaddr_in address_of(const Ipv4Address& address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  std::memcpy(&sa.sin_addr.s_addr, address.data(), address.size());
  return sa;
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
  return ioctlsocket(socket_of(handle), FIONBIO, &on) == 0;
}

void close_handle(SocketHandle handle) { closesocket(socket_of(handle)); }

void shutdown_send(SocketHandle handle) { shutdown(socket_of(handle), SD_SEND); }

Transfer try_send(SocketHandle handle, std::span<const uint8_t> data) {
  const int n =
      send(socket_of(handle), reinterpret_cast<const char*>(data.data()), chunk(data.size()), 0);
  if (n != SOCKET_ERROR) return {Attempt::kMoved, static_cast<std::size_t>(n)};
  return {WSAGetLastError() == WSAEWOULDBLOCK ? Attempt::kWouldBlock : Attempt::kError, 0};
}

Transfer try_recv(SocketHandle handle, std::span<uint8_t> out) {
  const int n = recv(socket_of(handle), reinterpret_cast<char*>(out.data()), chunk(out.size()), 0);
  if (n > 0) return {Attempt::kMoved, static_cast<std::size_t>(n)};
  if (n == 0) return {Attempt::kClosed, 0};
  return {WSAGetLastError() == WSAEWOULDBLOCK ? Attempt::kWouldBlock : Attempt::kError, 0};
}

Readiness wait_for(SocketHandle handle, bool write, std::chrono::milliseconds limit) {
  return select_one(socket_of(handle), write, limit, nullptr);
}

bool resolve_ipv4(const std::string& host, bool numeric_only, Ipv4Address* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numeric_only ? AI_NUMERICHOST : 0;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(address->data(), &sa->sin_addr.s_addr, address->size());
  freeaddrinfo(found);
  return true;
}

ConnectStatus connect_within(SocketHandle handle, const Ipv4Address& address, uint16_t port,
                             std::chrono::milliseconds limit) {
  const sockaddr_in sa = address_of(address, port);
  if (connect(socket_of(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
    return ConnectStatus::kOk;
  if (WSAGetLastError() != WSAEWOULDBLOCK) return ConnectStatus::kFailed;
  bool failed = false;
  switch (select_one(socket_of(handle), true, limit, &failed)) {
    case Readiness::kTimedOut:
      return ConnectStatus::kTimedOut;
    case Readiness::kError:
      return ConnectStatus::kFailed;
    case Readiness::kReady:
      break;
  }
  int error = 0;
  int size = sizeof error;
  if (failed ||
      getsockopt(socket_of(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
          0 ||
      error != 0)
    return ConnectStatus::kFailed;
  return ConnectStatus::kOk;
}

SocketHandle listen_loopback(int backlog, uint16_t* port) {
  const SocketHandle handle = open_tcp();
  if (handle == kInvalidSocket) return kInvalidSocket;
  sockaddr_in sa = address_of({127, 0, 0, 1}, 0);
  int size = sizeof sa;
  if (bind(socket_of(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(socket_of(handle), backlog) != 0 ||
      getsockname(socket_of(handle), reinterpret_cast<sockaddr*>(&sa), &size) != 0) {
    close_handle(handle);
    return kInvalidSocket;
  }
  *port = ntohs(sa.sin_port);
  return handle;
}

SocketHandle try_accept(SocketHandle listener) {
  return handle_of(accept(socket_of(listener), nullptr, nullptr));
}

}  // namespace plat::sockets
