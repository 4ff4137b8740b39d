/*
 * Supplies the socket calls that differ between systems, built on non-blocking descriptors. An
 * attempt to send or receive returns at once with what happened, and wait_for polls until another
 * attempt is worthwhile. Calls interrupted by a signal are repeated here, so callers do not see
 * EINTR from them.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "plat/socket_bsd_internal.h"

namespace plat::sockets {

namespace {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// poll takes an int, so longer limits are cut to INT_MAX. A negative limit stays negative, which
// poll takes as no limit.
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
  // An error or hang-up on the socket counts as ready: the next send or receive then reports it.
  if (n < 0 || (p.revents & POLLNVAL) != 0) return Readiness::kError;
  return n == 0 ? Readiness::kTimedOut : Readiness::kReady;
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

// Reads the flags first so that the others survive the change.
bool set_nonblocking(SocketHandle handle) {
  const int flags = fcntl(native(handle), F_GETFL);
  return flags >= 0 && fcntl(native(handle), F_SETFL, flags | O_NONBLOCK) == 0;
}

void close_handle(SocketHandle handle) { close(native(handle)); }

// Ends only the sending side; the peer sees end of stream while data can still be received.
void shutdown_send(SocketHandle handle) { shutdown(native(handle), SHUT_WR); }

Transfer try_send(SocketHandle handle, std::span<const uint8_t> data) {
  for (;;) {
    // MSG_NOSIGNAL: a peer that is gone gives EPIPE, not a signal.
    const ssize_t n = send(native(handle), data.data(), data.size(), MSG_NOSIGNAL);
    // May be less than was offered; the caller sends the rest.
    if (n >= 0) return {Attempt::kMoved, static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    return {would_block(errno) ? Attempt::kWouldBlock : Attempt::kError, 0};
  }
}

Transfer try_recv(SocketHandle handle, std::span<uint8_t> out) {
  for (;;) {
    const ssize_t n = recv(native(handle), out.data(), out.size(), 0);
    if (n > 0) return {Attempt::kMoved, static_cast<std::size_t>(n)};
    if (n == 0) return {Attempt::kClosed, 0};
    if (errno == EINTR) continue;
    return {would_block(errno) ? Attempt::kWouldBlock : Attempt::kError, 0};
  }
}

Readiness wait_for(SocketHandle handle, bool write, std::chrono::milliseconds limit) {
  return poll_one(native(handle), write ? POLLOUT : POLLIN, limit);
}

// Reads errno, so it must directly follow the failed connect. An interrupted connect goes on in
// the background and counts as pending.
bool connect_pending() { return errno == EINPROGRESS || errno == EINTR; }

// A socket turns writable when connecting fails too, so kReady means the attempt is over, not that
// it succeeded.
Readiness wait_connect_end(SocketHandle handle, std::chrono::milliseconds limit) {
  return wait_for(handle, true, limit);
}

SocketHandle try_accept(SocketHandle listener) {
  int fd;
  do {
    fd = accept4(native(listener), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kInvalidSocket : fd;
}

}  // namespace plat::sockets
