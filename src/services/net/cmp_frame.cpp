/*
 * Builds and parses the five-byte CMP header and moves whole messages over a socket. Sending
 * encodes the header, then writes it and the payload; receiving reads exactly one header, and the
 * length decoded from it fixes how much payload is read next. Both ends must use the same
 * LengthOrder, or the length is misread.
 */
#include "services/net/cmp_frame.h"

#include <algorithm>
#include <cstdint>

#include "plat/bytes.h"

namespace tk::net {

bool encode_cmp_header(std::size_t payload_length, uint8_t type, LengthOrder order,
                       CmpHeader* out) {
  // The type byte adds 1 to the length, so UINT32_MAX itself would wrap to 0. A payload of 300
  // bytes announces 301: 00 00 01 2D in network order, 2D 01 00 00 in host order.
  if (payload_length >= UINT32_MAX) return false;
  const auto announced = static_cast<uint32_t>(payload_length + 1);
  if (order == LengthOrder::kNetwork)
    plat::store_be32(out->data(), announced);
  else
    plat::store_le32(out->data(), announced);
  (*out)[4] = type;
  return true;
}

bool decode_cmp_header(const CmpHeader& header, LengthOrder order, std::size_t* payload_length) {
  const uint32_t announced = order == LengthOrder::kNetwork ? plat::load_be32(header.data())
                                                            : plat::load_le32(header.data());
  // Accepts announced lengths from 1, an empty payload, to 100001. The cap applies to receiving
  // only.
  if (announced == 0 || announced - 1 > kCmpMaxPayload) return false;
  *payload_length = announced - 1;
  return true;
}

bool send_cmp_message(plat::SocketRef socket, uint8_t type, std::span<const uint8_t> payload,
                      LengthOrder order, std::chrono::milliseconds wait) {
  CmpHeader header{};
  if (!encode_cmp_header(payload.size(), type, order, &header)) return false;
  // One deadline spans the header and all pieces, so a long payload gets no extra time.
  const plat::Deadline deadline(wait);
  if (!socket.send_all(header, deadline).ok()) return false;
  // A payload of 5000 bytes goes out as 2048, 2048 and 904. A failure here leaves part of a
  // message on the stream, so the connection cannot carry another one.
  for (std::size_t sent = 0; sent < payload.size(); sent += kCmpSendPiece) {
    const auto piece = payload.subspan(sent, std::min(kCmpSendPiece, payload.size() - sent));
    if (!socket.send_all(piece, deadline).ok()) return false;
  }
  return true;
}

CmpReceive receive_cmp_message(plat::SocketRef socket, LengthOrder order,
                               std::chrono::milliseconds wait, CmpMessage* out) {
  CmpHeader header{};
  const plat::IoResult got = socket.recv_exact(header, plat::Deadline(wait));
  if (got.status == plat::IoStatus::kTimedOut) return CmpReceive::kTimedOut;
  std::size_t length = 0;
  if (!got.ok() || !decode_cmp_header(header, order, &length)) return CmpReceive::kBadHeader;
  out->type = header[4];
  // The length has passed the cap, so a peer cannot force a larger allocation than that.
  out->payload.assign(length, 0);
  const plat::IoResult body = socket.recv_exact(out->payload, plat::Deadline(wait));
  out->missing = length - body.bytes;
  switch (body.status) {
    case plat::IoStatus::kOk:
      return CmpReceive::kOk;
    case plat::IoStatus::kTimedOut:
      return CmpReceive::kTimedOut;
    default:
      return CmpReceive::kShort;
  }
}

}  // namespace tk::net
