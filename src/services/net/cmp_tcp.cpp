/*
 * Carries CMP messages between the callers' integer sockets and raw buffers and the framing
 * functions. Both calls first take the length order from the certificate-manager context, then
 * check their arguments, and hand the transfer to tk::net. Their -1 returns store no result in the
 * context.
 */
#include "services/net/cmp_tcp.h"

#include <algorithm>
#include <span>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/socket.h"
#include "services/net/cmp_frame.h"
#include "storage/config/cm_context.h"

namespace {

// 0 with the length order of the configured CA server, or 80000 (stored
// when only the certificate-manager context is missing).
int length_order(T_CONTEXT* ctx, tk::net::LengthOrder* order) {
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  // The caServer flag is read through this pointer. Only a value of exactly 1 selects host order;
  // anything else means network order.
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_CMP_NO_CONTEXT);
  *order = ctx->certMgrCtx->caServer.isNtCa == 1 ? tk::net::LengthOrder::kHost
                                                 : tk::net::LengthOrder::kNetwork;
  return T_OK;
}

}  // namespace

int TI_CmpTcpSend(T_CONTEXT* ctx, int socket, uint8_t type, const uint8_t* data, uint32_t length) {
  tk::net::LengthOrder order{};
  if (const int code = length_order(ctx, &order); code != T_OK) return code;
  // Null data is accepted with length 0, which sends a message with an empty payload.
  if (socket < 0 || (data == nullptr && length != 0)) return -1;
  const std::span<const uint8_t> payload(data, length);
  return tk::net::send_cmp_message(plat::SocketRef(socket), type, payload, order, tk::net::kCmpWait)
             ? 0
             : -1;
}

int TI_CmpTcpRecv(T_CONTEXT* ctx, int socket, uint8_t** data, uint32_t* length) {
  tk::net::LengthOrder order{};
  if (const int code = length_order(ctx, &order); code != T_OK) return code;
  if (data == nullptr || length == nullptr) return -1;
  *data = nullptr;
  *length = 0;
  if (socket < 0) return -1;
  tk::net::CmpMessage message;
  const tk::net::CmpReceive result =
      tk::net::receive_cmp_message(plat::SocketRef(socket), order, tk::net::kCmpWait, &message);
  // A payload cut short by the peer is still delivered, while one that timed out is dropped even
  // if some bytes came.
  if (result != tk::net::CmpReceive::kOk && result != tk::net::CmpReceive::kShort) return -1;
  const auto size = static_cast<uint32_t>(message.payload.size());
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, 1, size));
  // The outputs are still null and 0 here, so the caller has nothing to free.
  if (block == nullptr) return -1;
  std::copy(message.payload.begin(), message.payload.end(), block);
  *data = block;
  *length = size;
  // If 1000 bytes were announced and 600 came, this returns 400 with *length at 1000, and the last
  // 400 bytes of the block are zeros.
  return static_cast<int>(message.missing);
}
