// The TCP messages of CMP (RFC 2510, section 5.2): a 4-byte length (the
// payload's length + 1, since the type byte counts), the message type, the
// DER PKIMessage.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "plat/socket.h"

namespace tk::net {

// The byte order of the length: network order, or the little-endian host
// order of the NT CA servers (the CA server's "COMMON_ISNTCA" flag).
enum class LengthOrder { kNetwork, kHost };

inline constexpr std::size_t kCmpHeaderSize = 5;
// The largest payload accepted from a CA.
inline constexpr std::size_t kCmpMaxPayload = 100000;
// The payload goes out in pieces of at most this many bytes.
inline constexpr std::size_t kCmpSendPiece = 2048;
// How long a send may take; a receive gets this long for the header and as
// long again for the payload once the header has come.
inline constexpr std::chrono::seconds kCmpWait{180};
// The type the client sends (pkiReq).
inline constexpr uint8_t kCmpPkiReq = 0;

using CmpHeader = std::array<uint8_t, kCmpHeaderSize>;

// False when the payload is too long for the length field.
bool encode_cmp_header(std::size_t payload_length, uint8_t type, LengthOrder order, CmpHeader* out);

// The payload length a header announces; false for an announced length of
// 0 (no room for the type byte) or a payload over kCmpMaxPayload.
bool decode_cmp_header(const CmpHeader& header, LengthOrder order, std::size_t* payload_length);

// Sends one message within `wait`; false when the payload cannot be framed
// or the connection fails or stalls.
bool send_cmp_message(plat::SocketRef socket, uint8_t type, std::span<const uint8_t> payload,
                      LengthOrder order, std::chrono::milliseconds wait);

enum class CmpReceive {
  kOk,
  kTimedOut,   // no header, or not all of the payload, in time
  kBadHeader,  // a header cut short, or a length out of range
  kShort,      // the peer closed (or the connection broke) within the payload
};

struct CmpMessage {
  uint8_t type = 0;              // as received; the client does not examine it
  std::vector<uint8_t> payload;  // the announced length; zeros where bytes are missing
  std::size_t missing = 0;       // bytes that did not come (kShort)
};

// Receives one message: the header within `wait`, then the payload within
// `wait` of the header.
CmpReceive receive_cmp_message(plat::SocketRef socket, LengthOrder order,
                               std::chrono::milliseconds wait, CmpMessage* out);

}  // namespace tk::net
