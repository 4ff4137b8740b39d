// The RFC 868 time client against time servers of the fault server, and
// the clock it sets through the injected setter only: CI runs as root, and
// the machine's clock must never move.
#include <gtest/gtest.h>

#include <chrono>

#include "env/messages.h"
#include "env/result.h"
#include "plat/civil_time.h"
#include "plat/clock.h"
#include "plat/socket.h"
#include "services/net/time_client.h"
#include "support/test_peers.h"
#include "support/toolkit_context.h"

namespace {

using namespace std::chrono_literals;
using tk::net::TimeFetch;

std::string utc_text(int64_t t) {
  const plat::CivilTime c = plat::civil_from_seconds(t);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

TEST(TimeClient, SecondsSince1900) {
  EXPECT_EQ(utc_text(tk::net::unix_time_from_rfc868(0xe0000000)), "2019-02-02 11:39:44");
  EXPECT_EQ(utc_text(tk::net::unix_time_from_rfc868(0xffffffff)), "2036-02-07 06:28:15");
  EXPECT_EQ(utc_text(tk::net::unix_time_from_rfc868(0)), "1900-01-01 00:00:00");
  EXPECT_EQ(tk::net::unix_time_from_rfc868(2208988800u), 0);
}

uint16_t closed_port() {
  const plat::Listener l = plat::Listener::open_loopback();
  return l.port();
}

TEST(TimeClient, AnswersAndFaults) {
  struct Case {
    const char* scenario;
    TimeFetch result;
    uint32_t seconds;
    bool stalls = false;  // the answer never comes: the read deadline ends it
  };
  const Case cases[] = {
      {"time-2019", TimeFetch::kOk, 0xe0000000},
      {"time-last", TimeFetch::kOk, 0xffffffff},
      {"time-split", TimeFetch::kOk, 0xe0000000},
      {"time-short", TimeFetch::kNoAnswer, 0},
      {"time-stall", TimeFetch::kNoAnswer, 0, true},
      {"time-silent", TimeFetch::kNoAnswer, 0, true},
      {"early-close", TimeFetch::kNoAnswer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const tk_test::FaultServer server(c.scenario);
    uint32_t seconds = 0;
    const auto start = std::chrono::steady_clock::now();
    // A short read deadline only where it is meant to pass: a peer on a
    // busy machine may take longer than that to answer at all.
    EXPECT_EQ(tk::net::fetch_rfc868_time("127.0.0.1", server.port(), 5s,
                                         c.stalls ? 500ms : 10000ms, &seconds),
              c.result);
    if (c.stalls) {
      EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    }
    EXPECT_EQ(seconds, c.seconds);
  }
  uint32_t seconds = 0;
  EXPECT_EQ(tk::net::fetch_rfc868_time("127.0.0.1", closed_port(), 5s, 500ms, &seconds),
            TimeFetch::kNoConnection);
}

// What the injected setter was asked to do, and what it answers.
int64_t g_set_to = 0;
int g_set_calls = 0;
bool g_set_result = true;

class SetSystemTime : public ::testing::Test {
 protected:
  void SetUp() override {
    g_set_to = 0;
    g_set_calls = 0;
    g_set_result = true;
    plat::set_clock_setter([](int64_t t) {
      g_set_to = t;
      ++g_set_calls;
      return g_set_result;
    });
  }
  void TearDown() override { plat::set_clock_setter(nullptr); }

  tk_test::ContextPtr ctx_ = tk_test::new_context();
};

TEST_F(SetSystemTime, SetsTheClockInUtc) {
  const tk_test::FaultServer server("time-last");
  EXPECT_EQ(T_SetSystemTimeFromServer(ctx_.get(), "127.0.0.1", server.port()), 0);
  EXPECT_EQ(ctx_->lastError, 0);
  EXPECT_EQ(g_set_calls, 1);
  EXPECT_EQ(utc_text(g_set_to), "2036-02-07 06:28:15");
}

// The system's refusal is reported, not swallowed.
TEST_F(SetSystemTime, ARefusedClockIsAFailure) {
  const tk_test::FaultServer server("time-last");
  g_set_result = false;
  EXPECT_EQ(T_SetSystemTimeFromServer(ctx_.get(), "127.0.0.1", server.port()), T_ERR_SET_CLOCK);
  EXPECT_EQ(ctx_->lastError, T_ERR_SET_CLOCK);
  EXPECT_EQ(g_set_calls, 1);
  // "시스템 시간을 설정하는데 실패하였습니다."
  EXPECT_STREQ(T_GetErrorMessage(ctx_.get(), T_ERR_SET_CLOCK),
               "\xbd\xc3\xbd\xba\xc5\xdb \xbd\xc3\xb0\xa3\xc0\xbb \xbc\xb3\xc1\xa4\xc7\xcf\xb4\xc2"
               "\xb5\xa5 \xbd\xc7\xc6\xd0\xc7\xcf\xbf\xb4\xbd\xc0\xb4\xcf\xb4\xd9.");
}

// An answer that cannot be the present (before this toolkit was built, as
// a server answering 1 or a stale one) moves no clock, and says why.
TEST_F(SetSystemTime, AnUnbelievableTimeLeavesTheClockAlone) {
  for (const char* scenario : {"time-one", "time-2019"}) {
    SCOPED_TRACE(scenario);
    const tk_test::FaultServer server(scenario);
    EXPECT_EQ(T_SetSystemTimeFromServer(ctx_.get(), "127.0.0.1", server.port()),
              T_ERR_SERVER_TIME);
    EXPECT_EQ(ctx_->lastError, T_ERR_SERVER_TIME);
  }
  EXPECT_EQ(g_set_calls, 0);
  // "시간 서버가 보낸 시간이 올바르지 않아 시스템 시간을 바꾸지 않았습니다. : <the time>"
  const std::string message = T_GetErrorMessage(ctx_.get(), T_ERR_SERVER_TIME);
  EXPECT_NE(message.find(" : 2019-02-02 11:39:44 UTC"), std::string::npos) << message;
}

TEST(TimeClient, BelievableTimesLieBetweenTheBuildAndTwentyYearsAfter) {
  const int64_t built = 1798761600;  // 2027-01-01
  struct Case {
    int64_t t;
    bool believable;
  } const cases[] = {
      {tk::net::unix_time_from_rfc868(1), false},
      {built - 1, false},
      {built, true},
      {built + 5 * 366 * 86400, true},
      {built + tk::net::kLatestAfterBuild, true},
      {built + tk::net::kLatestAfterBuild + 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(tk::net::believable_time(c.t, built), c.believable) << c.t;
  // The build day is this source's own compile day, a midnight.
  EXPECT_EQ(tk::net::toolkit_build_time() % 86400, 0);
  EXPECT_LE(tk::net::toolkit_build_time(), plat::now());
  EXPECT_GT(tk::net::toolkit_build_time(), built - 366 * 86400);
}

TEST_F(SetSystemTime, FailuresLeaveTheClockAlone) {
  const tk_test::FaultServer short_answer("time-short");
  struct Case {
    const char* host;
    int port;
    int code;
  };
  const Case cases[] = {
      {"127.0.0.1", short_answer.port(), T_ERR_RECEIVE},
      {"127.0.0.1", closed_port(), T_ERR_CONNECT},
      {"", short_answer.port(), T_ERR_CONNECT},
      {nullptr, short_answer.port(), T_ERR_CMP_INPUT},
      {"127.0.0.1", 0, T_ERR_CMP_INPUT},
      {"127.0.0.1", -1, T_ERR_CMP_INPUT},
      {"127.0.0.1", 65536 + short_answer.port(), T_ERR_CMP_INPUT},  // never a truncated port
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(T_SetSystemTimeFromServer(ctx_.get(), c.host, c.port), c.code);
    EXPECT_EQ(ctx_->lastError, c.code);
  }
  EXPECT_EQ(T_SetSystemTimeFromServer(nullptr, "127.0.0.1", short_answer.port()),
            T_ERR_CMP_NO_CONTEXT);
  EXPECT_EQ(g_set_calls, 0);
}

}  // namespace
