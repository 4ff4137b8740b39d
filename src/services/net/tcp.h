// TCP connections as the C interface hands them around: a socket number
// that the caller closes with T_TcpClose. Serves the CMP transport, the
// time client and the control's connection check.
#pragma once

#include <chrono>
#include <cstdint>

#include "env/context.h"

namespace tk::net {

// How long a connection attempt may take.
inline constexpr std::chrono::seconds kConnectWait{180};

}  // namespace tk::net

// Connects to host:port within kConnectWait. A host text that begins with a
// decimal digit is a dotted-decimal address; any other text is resolved by
// name. Returns the socket (0 or above), -1 when the host does not resolve
// or the connection fails or times out, -2 when no socket can be created.
// The context is not used; nothing is stored in it.
int T_TcpConnect(T_CONTEXT* ctx, const char* host, uint16_t port);

// Closes a socket of T_TcpConnect; a negative one is ignored.
void T_TcpClose(T_CONTEXT* ctx, int socket);
