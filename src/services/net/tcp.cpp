#include "services/net/tcp.h"

#include <climits>

#include "plat/socket.h"

int T_TcpConnect(T_CONTEXT*, const char* host, uint16_t port) {
  if (host == nullptr) return -1;
  plat::Connection c = plat::connect_tcp(host, port, plat::Deadline(tk::net::kConnectWait));
  switch (c.status) {
    case plat::ConnectStatus::kOk:
      break;
    case plat::ConnectStatus::kNoSocket:
      return -2;
    default:
      return -1;
  }
  // The interface carries sockets as int; a system handle beyond that
  // range (never seen in practice) cannot be handed out.
  if (c.socket.handle() > INT_MAX) return -2;
  return static_cast<int>(c.socket.release());
}

void T_TcpClose(T_CONTEXT*, int socket) {
  if (socket >= 0) plat::close_socket(socket);
}
