#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "plat/socket_internal.h"

namespace plat::sockets {

namespace {

int fd_of(SocketHandle handle) { return static_cast<int>(handle); }

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int poll_ms(std::chrono::milliseconds limit) {
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(limit.count(), INT_MAX));
}

// Waits for the events on one descriptor; retries when a signal interrupts.
Readiness poll_one(int fd, short events, std::chrono::milliseconds limit) {
  pollfd p{fd, events, 0};
  int n;
  do {
    n = poll(&p, 1, poll_ms(limit));
  } while (n < 0 && errno == EINTR);
  if (n < 0 || (p.revents & POLLNVAL) != 0) return Readiness::kError;
  return n == 0 ? Readiness::kTimedOut : Readiness::kReady;
}

sockaddr_in address_of(const Ipv4Address& address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  std::memcpy(&sa.sin_addr.s_addr, address.data(), address.size());
  return sa;
}

}  // namespace

bool start() { return true; }

SocketHandle open_tcp() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kInvalidSocket;
  if (!set_nonblocking(fd)) {
    close(fd);
    return kInvalidSocket;
  }
  return fd;
}

bool set_nonblocking(SocketHandle handle) {
  const int flags = fcntl(fd_of(handle), F_GETFL);
  return flags >= 0 && fcntl(fd_of(handle), F_SETFL, flags | O_NONBLOCK) == 0;
}

void close_handle(SocketHandle handle) { close(fd_of(handle)); }

void shutdown_send(SocketHandle handle) { shutdown(fd_of(handle), SHUT_WR); }

Transfer try_send(SocketHandle handle, std::span<const uint8_t> data) {
  for (;;) {
    // MSG_NOSIGNAL: a peer that is gone gives EPIPE, not a signal.
    const ssize_t n = send(fd_of(handle), data.data(), data.size(), MSG_NOSIGNAL);
    if (n >= 0) return {Attempt::kMoved, static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    return {would_block(errno) ? Attempt::kWouldBlock : Attempt::kError, 0};
  }
}

Transfer try_recv(SocketHandle handle, std::span<uint8_t> out) {
  for (;;) {
    const ssize_t n = recv(fd_of(handle), out.data(), out.size(), 0);
    if (n > 0) return {Attempt::kMoved, static_cast<std::size_t>(n)};
    if (n == 0) return {Attempt::kClosed, 0};
    if (errno == EINTR) continue;
    return {would_block(errno) ? Attempt::kWouldBlock : Attempt::kError, 0};
  }
}

Readiness wait_for(SocketHandle handle, bool write, std::chrono::milliseconds limit) {
  return poll_one(fd_of(handle), write ? POLLOUT : POLLIN, limit);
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
  if (connect(fd_of(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
    return ConnectStatus::kOk;
  if (errno != EINPROGRESS && errno != EINTR) return ConnectStatus::kFailed;
  switch (poll_one(fd_of(handle), POLLOUT, limit)) {
    case Readiness::kTimedOut:
      return ConnectStatus::kTimedOut;
    case Readiness::kError:
      return ConnectStatus::kFailed;
    case Readiness::kReady:
      break;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd_of(handle), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
    return ConnectStatus::kFailed;
  return ConnectStatus::kOk;
}

SocketHandle listen_loopback(int backlog, uint16_t* port) {
  const SocketHandle handle = open_tcp();
  if (handle == kInvalidSocket) return kInvalidSocket;
  sockaddr_in sa = address_of({127, 0, 0, 1}, 0);
  socklen_t size = sizeof sa;
  if (bind(fd_of(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(fd_of(handle), backlog) != 0 ||
      getsockname(fd_of(handle), reinterpret_cast<sockaddr*>(&sa), &size) != 0) {
    close_handle(handle);
    return kInvalidSocket;
  }
  *port = ntohs(sa.sin_port);
  return handle;
}

SocketHandle try_accept(SocketHandle listener) {
  int fd;
  do {
    fd = accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kInvalidSocket : fd;
}

}  // namespace plat::sockets
