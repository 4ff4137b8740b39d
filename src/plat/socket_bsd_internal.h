// The socket calls that WinSock and POSIX share (the BSD socket API), for
// the socket files of plat: one spelling of the handle and address types.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "plat/socket_internal.h"

namespace plat::sockets {

#ifdef _WIN32
using NativeSocket = SOCKET;
using AddressLength = int;
#else
using NativeSocket = int;
using AddressLength = socklen_t;
#endif

inline NativeSocket native(SocketHandle handle) { return static_cast<NativeSocket>(handle); }

sockaddr_in address_of(const Ipv4Address& address, uint16_t port);

// One platform each: whether the connect() that just failed is still under
// way on the non-blocking socket, and the wait for its end (kError when the
// system already tells that it failed).
bool connect_pending();
Readiness wait_connect_end(SocketHandle handle, std::chrono::milliseconds limit);

}  // namespace plat::sockets
