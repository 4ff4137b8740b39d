/*
 * Fetches the time from an RFC 868 server and sets the system clock from it, refusing an answer
 * that cannot be the present. T_SetSystemTimeFromServer checks its input, leaves the network
 * exchange to fetch_rfc868_time, converts the count to Unix time and compares it with the day this
 * code was compiled, taken from __DATE__. The clock is touched last, once the checks have passed.
 * Outcomes other than a null context go through TI_SetResult.
 */
#include "services/net/time_client.h"

#include <array>
#include <cstdio>

#include "env/result.h"
#include "plat/bytes.h"
#include "plat/civil_time.h"
#include "plat/clock.h"
#include "plat/socket.h"
#include "services/net/tcp.h"

namespace tk::net {

namespace {

constexpr int month_of(const char* date) {
  constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  for (int m = 0; m < 12; ++m)
    if (kMonths[3 * m] == date[0] && kMonths[3 * m + 1] == date[1] && kMonths[3 * m + 2] == date[2])
      return m + 1;
  return 1;
}

// Anything but a digit counts as 0, so the blank in "Jan  1 2000" gives day 0 * 10 + 1 = 1.
constexpr int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// __DATE__ is "Mmm dd yyyy" (the day blank-padded).
constexpr int64_t build_day(const char* date) {
  const int day = digit(date[4]) * 10 + digit(date[5]);
  const int year = digit(date[7]) * 1000 + digit(date[8]) * 100 + digit(date[9]) * 10 +
                   digit(date[10]);
  return plat::days_from_civil(year, month_of(date), day);
}

static_assert(build_day("Jan  1 2000") == 10957 && build_day("Feb 29 2036") == 24165);

void set_detail(T_CONTEXT* ctx, int64_t t) {
  const plat::CivilTime c = plat::civil_from_seconds(t);
  std::snprintf(ctx->detailText, sizeof ctx->detailText, "%04lld-%02d-%02d %02d:%02d:%02d UTC",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
}

}  // namespace

int64_t toolkit_build_time() { return build_day(__DATE__) * 86400; }

TimeFetch fetch_rfc868_time(std::string_view host, uint16_t port,
                            std::chrono::milliseconds connect_wait,
                            std::chrono::milliseconds answer_wait, uint32_t* seconds_since_1900) {
  const plat::Connection c = plat::connect_tcp(host, port, plat::Deadline(connect_wait));
  if (c.status != plat::ConnectStatus::kOk) return TimeFetch::kNoConnection;
  std::array<uint8_t, 4> answer{};
  // This deadline is created after the connection stands, so a slow connect does not use up the
  // time for the answer. The output is written only once all 4 bytes are in.
  if (!c.socket.recv_exact(answer, plat::Deadline(answer_wait)).ok()) return TimeFetch::kNoAnswer;
  *seconds_since_1900 = plat::load_be32(answer.data());
  return TimeFetch::kOk;
}

}  // namespace tk::net

int T_SetSystemTimeFromServer(T_CONTEXT* ctx, const char* host, int port) {
  using namespace tk::net;
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  // The range is checked on the int, before the cast to 16 bits: 65536 would otherwise turn into
  // port 0.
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
  const int64_t t = unix_time_from_rfc868(seconds);
  if (!believable_time(t, toolkit_build_time())) {
    // The rejected time is kept as text for the caller: a server that sends 0 gives t =
    // -2208988800, shown as "1900-01-01 00:00:00 UTC".
    set_detail(ctx, t);
    return TI_SetResult(ctx, T_ERR_SERVER_TIME);
  }
  if (!plat::set_system_clock(t)) return TI_SetResult(ctx, T_ERR_SET_CLOCK);
  return TI_SetResult(ctx, T_OK);
}
