// The C interface of the OCSP transport: one request sent and one response
// received on a socket of TI_SocketConnect, by the protocol and method words
// of the OCSP settings block (1 HTTP, 2 TCP/IP; 1 GET, 2 POST).
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"

// Sends the DER request. HTTP: a request over 192 bytes, or a GET line of
// 256 characters or more, goes by POST and leaves the method word at 2; the
// responder path of the settings block must be a safe request path (else
// 80007). TCP/IP: the 4-byte length, then the request. Any other protocol
// word sends nothing. 0; 80007 (stored) when the path is unsafe or the
// send fails or does not end in time; 20006; 70000 without a verification
// context. On a failure with mode 1, *fallback (when given) becomes 1.
int TI_OcspSend(T_CONTEXT* ctx, int socket, const CSSM_DATA* der, int mode, int* fallback);

// Receives the response into *out (a T_Alloc block, freed by the caller).
// 0; 80021 an HTTP status or header line did not come in time; 80008 a
// malformed, refused, short or late response or a length over 1000000
// (all stored); 70000. A TCP/IP failure with mode 1 sets *fallback to 1.
int TI_OcspReceive(T_CONTEXT* ctx, int socket, CSSM_DATA* out, int mode, int* fallback);

// The socket of a connection to the responder (T_TcpConnect): 0 or above,
// -1 when the host does not resolve or does not answer, -2 no socket.
int TI_SocketConnect(T_CONTEXT* ctx, const char* host, unsigned short port);
void TI_SocketClose(int socket);
