// CMP messages on a socket of T_TcpConnect, framed in the byte order of the
// CA server information of the certificate-manager context (its
// "COMMON_ISNTCA" flag: 1 = little-endian host order).
#pragma once

#include <cstdint>

#include "env/context.h"

// Sends one message of the given type (the client sends 0, pkiReq): 0 when
// all of it was sent; -1 when it cannot be framed, the connection fails or
// the send does not end within 180 seconds; 80000 without the context or
// the certificate-manager context (stored only in the second case).
int TI_CmpTcpSend(T_CONTEXT* ctx, int socket, uint8_t type, const uint8_t* data, uint32_t length);

// Receives one message: the header within 180 seconds, then the payload
// within 180 seconds of the header. 0 when the whole message arrived; the
// positive count of bytes still missing when the peer closed early (or the
// connection broke) within the payload; -1 on a time-out, a header cut
// short, or a payload announced as longer than 100000 bytes or with no room
// for the type byte; 80000 as for sending. With 0 or a missing count, *data
// is a new block (T_Alloc, freed by the caller) of the announced length
// *length; otherwise *data is null and *length 0.
int TI_CmpTcpRecv(T_CONTEXT* ctx, int socket, uint8_t** data, uint32_t* length);
