#include "plat/socket.h"

#include <algorithm>
#include <string>
#include <utility>

#include "plat/socket_internal.h"

namespace plat {

namespace {

using sockets::Attempt;
using sockets::Readiness;

bool starts_with_digit(std::string_view text) {
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// The one loop under every read and write: try, and when the socket would
// block, wait for it only as long as the deadline leaves. The deadline is
// checked on every turn, so a peer that trickles bytes cannot stretch it.
template <typename Try>
IoResult transfer(SocketHandle handle, std::size_t wanted, bool write, bool whole,
                  const Deadline& deadline, Try try_once) {
  std::size_t done = 0;
  while (done < wanted) {
    if (deadline.passed()) return {IoStatus::kTimedOut, done};
    const sockets::Transfer t = try_once(done);
    switch (t.attempt) {
      case Attempt::kMoved:
        done += t.bytes;
        if (!whole) return {IoStatus::kOk, done};
        continue;
      case Attempt::kClosed:
        return {IoStatus::kClosed, done};
      case Attempt::kError:
        return {IoStatus::kFailed, done};
      case Attempt::kWouldBlock:
        break;
    }
    switch (sockets::wait_for(handle, write, deadline.remaining())) {
      case Readiness::kReady:
        break;
      case Readiness::kTimedOut:
        return {IoStatus::kTimedOut, done};
      case Readiness::kError:
        return {IoStatus::kFailed, done};
    }
  }
  return {IoStatus::kOk, done};
}

}  // namespace

std::chrono::milliseconds Deadline::remaining() const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until_ - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

IoResult SocketRef::send_all(std::span<const uint8_t> data, const Deadline& deadline) const {
  return transfer(handle_, data.size(), true, true, deadline,
                  [&](std::size_t done) { return sockets::try_send(handle_, data.subspan(done)); });
}

IoResult SocketRef::recv_exact(std::span<uint8_t> out, const Deadline& deadline) const {
  return transfer(handle_, out.size(), false, true, deadline,
                  [&](std::size_t done) { return sockets::try_recv(handle_, out.subspan(done)); });
}

IoResult SocketRef::recv_some(std::span<uint8_t> out, const Deadline& deadline) const {
  return transfer(handle_, out.size(), false, false, deadline,
                  [&](std::size_t) { return sockets::try_recv(handle_, out); });
}

Socket::Socket(SocketHandle owned) : SocketRef(owned) {
  if (handle_ != kInvalidSocket) sockets::set_nonblocking(handle_);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.release();
  }
  return *this;
}

SocketHandle Socket::release() { return std::exchange(handle_, kInvalidSocket); }

void Socket::shutdown_send() {
  if (handle_ != kInvalidSocket) sockets::shutdown_send(handle_);
}

void Socket::close() { close_socket(release()); }

void close_socket(SocketHandle handle) {
  if (handle != kInvalidSocket) sockets::close_handle(handle);
}

Connection connect_tcp(std::string_view host, uint16_t port, const Deadline& deadline) {
  if (!sockets::start()) return {ConnectStatus::kFailed, Socket()};
  sockets::Ipv4Address address{};
  if (host.empty() || host.find('\0') != std::string_view::npos ||
      !sockets::resolve_ipv4(std::string(host), starts_with_digit(host), &address))
    return {ConnectStatus::kUnresolved, Socket()};
  Socket socket(sockets::open_tcp());
  if (!socket.valid()) return {ConnectStatus::kNoSocket, Socket()};
  const ConnectStatus status =
      sockets::connect_within(socket.handle(), address, port, deadline.remaining());
  if (status != ConnectStatus::kOk) return {status, Socket()};
  return {ConnectStatus::kOk, std::move(socket)};
}

Listener Listener::open_loopback(int backlog) {
  Listener listener;
  if (!sockets::start()) return listener;
  listener.socket_ = Socket(sockets::listen_loopback(backlog, &listener.port_));
  return listener;
}

Socket Listener::accept(const Deadline& deadline) const {
  for (;;) {
    Socket accepted(sockets::try_accept(socket_.handle()));
    if (accepted.valid()) return accepted;
    if (sockets::wait_for(socket_.handle(), false, deadline.remaining()) != Readiness::kReady)
      return Socket();
  }
}

}  // namespace plat
