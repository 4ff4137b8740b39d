#include "services/net/time_client.h"

#include <array>

#include "env/result.h"
#include "plat/bytes.h"
#include "plat/clock.h"
#include "plat/socket.h"
#include "services/net/tcp.h"

namespace tk::net {

TimeFetch fetch_rfc868_time(std::string_view host, uint16_t port,
                            std::chrono::milliseconds connect_wait,
                            std::chrono::milliseconds answer_wait, uint32_t* seconds_since_1900) {
  const plat::Connection c = plat::connect_tcp(host, port, plat::Deadline(connect_wait));
  if (c.status != plat::ConnectStatus::kOk) return TimeFetch::kNoConnection;
  std::array<uint8_t, 4> answer{};
  if (!c.socket.recv_exact(answer, plat::Deadline(answer_wait)).ok()) return TimeFetch::kNoAnswer;
  *seconds_since_1900 = plat::load_be32(answer.data());
  return TimeFetch::kOk;
}

}  // namespace tk::net

int T_SetSystemTimeFromServer(T_CONTEXT* ctx, const char* host, int port) {
  using namespace tk::net;
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  if (host == nullptr || port < 1 || port > UINT16_MAX) return TI_SetResult(ctx, T_ERR_CMP_INPUT);
  uint32_t seconds = 0;
  switch (fetch_rfc868_time(host, static_cast<uint16_t>(port), kConnectWait, kTimeAnswerWait,
                            &seconds)) {
    case TimeFetch::kOk:
      break;
    case TimeFetch::kNoConnection:
      return TI_SetResult(ctx, T_ERR_CONNECT);
    case TimeFetch::kNoAnswer:
      return TI_SetResult(ctx, T_ERR_RECEIVE);
  }
  if (!plat::set_system_clock(unix_time_from_rfc868(seconds)))
    return TI_SetResult(ctx, T_ERR_SET_CLOCK);
  return TI_SetResult(ctx, T_OK);
}
