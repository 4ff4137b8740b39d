// The time protocol of RFC 868: the server sends the seconds since
// 1900-01-01 00:00:00 UTC as 4 big-endian bytes and closes. The toolkit
// sets the PC's clock from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "env/context.h"

namespace tk::net {

// How long the answer may take once connected.
inline constexpr std::chrono::seconds kTimeAnswerWait{10};
// 1900-01-01 to 1970-01-01.
inline constexpr int64_t kSeconds1900To1970 = 2208988800;

// The count is read as the unsigned 32-bit number it is, so its range ends
// on 2036-02-07 06:28:15 UTC.
constexpr int64_t unix_time_from_rfc868(uint32_t seconds_since_1900) {
  return int64_t{seconds_since_1900} - kSeconds1900To1970;
}

// The time this toolkit was built (UTC midnight of its build day): no
// clock it sets can be earlier.
int64_t toolkit_build_time();

// How far after the build a time server's answer may lie.
inline constexpr int64_t kLatestAfterBuild = int64_t{20} * 366 * 86400;

// Whether a time server's answer can be the present: not before the build
// (built) and not more than kLatestAfterBuild after it. An answer outside
// (a server that sends 0 or 1, a broken one) would move the clock that
// every validity check reads.
constexpr bool believable_time(int64_t t, int64_t built) {
  return t >= built && t - built <= kLatestAfterBuild;
}

enum class TimeFetch {
  kOk,
  kNoConnection,  // the host does not resolve, refuses, or no socket
  kNoAnswer,      // fewer than 4 bytes, or not in time
};

// Asks the time server: the connection within connect_wait, the 4 bytes
// within answer_wait of it.
TimeFetch fetch_rfc868_time(std::string_view host, uint16_t port,
                            std::chrono::milliseconds connect_wait,
                            std::chrono::milliseconds answer_wait, uint32_t* seconds_since_1900);

}  // namespace tk::net

// Sets the system clock from the time server at host:port (through
// plat::set_system_clock). 0; 80000 without a context; 80001 for a null
// host or a port outside 1 to 65535; 80006 when the connection fails; 80008
// when the answer does not come whole within 10 seconds; 80023 when the
// answer is not believable (believable_time; the clock stays, the time
// received is the detail text); 80022 when the system does not let the
// clock be set. The code is stored in the context.
int T_SetSystemTimeFromServer(T_CONTEXT* ctx, const char* host, int port);
