#include <cstring>

#include "plat/socket_bsd_internal.h"

namespace plat::sockets {

sockaddr_in address_of(const Ipv4Address& address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  std::memcpy(&sa.sin_addr.s_addr, address.data(), address.size());
  return sa;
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

namespace {

// After the wait: whether the connection came up (the socket holds no error).
bool connected_without_error(SocketHandle handle) {
  int error = 0;
  AddressLength size = sizeof error;
  return getsockopt(native(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) ==
             0 &&
         error == 0;
}

}  // namespace

ConnectStatus connect_within(SocketHandle handle, const Ipv4Address& address, uint16_t port,
                             std::chrono::milliseconds limit) {
  const sockaddr_in sa = address_of(address, port);
  if (connect(native(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
    return ConnectStatus::kOk;
  if (!connect_pending()) return ConnectStatus::kFailed;
  switch (wait_connect_end(handle, limit)) {
    case Readiness::kTimedOut:
      return ConnectStatus::kTimedOut;
    case Readiness::kError:
      return ConnectStatus::kFailed;
    case Readiness::kReady:
      break;
  }
  return connected_without_error(handle) ? ConnectStatus::kOk : ConnectStatus::kFailed;
}

SocketHandle listen_loopback(int backlog, uint16_t* port) {
  const SocketHandle handle = open_tcp();
  if (handle == kInvalidSocket) return kInvalidSocket;
  sockaddr_in sa = address_of({127, 0, 0, 1}, 0);
  AddressLength size = sizeof sa;
  if (bind(native(handle), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(native(handle), backlog) != 0 ||
      getsockname(native(handle), reinterpret_cast<sockaddr*>(&sa), &size) != 0) {
    close_handle(handle);
    return kInvalidSocket;
  }
  *port = ntohs(sa.sin_port);
  return handle;
}

}  // namespace plat::sockets
