// The C interface of the CMP transport: the length order comes from the CA
// server information, received messages are toolkit blocks, and the codes
// the CMP client maps to its errors.
#include <gtest/gtest.h>

#include <memory>

#include "env/result.h"
#include "services/net/cmp_tcp.h"
#include "services/net/tcp.h"
#include "storage/config/cm_context.h"
#include "support/test_peers.h"
#include "support/toolkit_context.h"

namespace {

using tk_test::Bytes;
using tk_test::from_hex;
using tk_test::to_hex;

class CmpTcp : public ::testing::Test {
 protected:
  void SetUp() override { ctx_->certMgrCtx = &cm_; }
  void TearDown() override { ctx_->certMgrCtx = nullptr; }

  // Connects to the server, sends the request and receives the reply.
  int exchange(const tk_test::FaultServer& server, const Bytes& request, Bytes* reply) {
    const int socket = T_TcpConnect(ctx_.get(), "127.0.0.1", server.port());
    EXPECT_GE(socket, 0);
    // A server that closes at once may already have refused the request:
    // the send's failure is then the exchange's.
    const int sent =
        TI_CmpTcpSend(ctx_.get(), socket, 0, request.data(), static_cast<uint32_t>(request.size()));
    if (sent != 0) {
      T_TcpClose(ctx_.get(), socket);
      reply->clear();
      return sent;
    }
    uint8_t* data = nullptr;
    uint32_t length = 0;
    const int result = TI_CmpTcpRecv(ctx_.get(), socket, &data, &length);
    T_TcpClose(ctx_.get(), socket);
    const tk_test::Block owned(reinterpret_cast<char*>(data));
    if (data == nullptr) {
      EXPECT_EQ(length, 0u);
    }
    reply->assign(data, data + length);
    return result;
  }

  T_CERTMGR_CONTEXT cm_{};
  tk_test::ContextPtr ctx_ = tk_test::new_context();
};

TEST_F(CmpTcp, TheConfiguredOrderFramesBothWays) {
  Bytes request(300);
  for (std::size_t i = 0; i < request.size(); ++i) request[i] = static_cast<uint8_t>(i);
  for (const auto& [scenario, nt_ca] : {std::pair{"cmp-echo", 0}, {"cmp-echo-host-order", 1}}) {
    SCOPED_TRACE(scenario);
    cm_.caServer.isNtCa = nt_ca;
    const tk_test::FaultServer server(scenario);
    Bytes reply;
    EXPECT_EQ(exchange(server, request, &reply), 0);
    EXPECT_EQ(reply, request);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], request);
  }
}

TEST_F(CmpTcp, ReceiveResults) {
  struct Case {
    const char* scenario;
    int result;
    const char* reply;  // hex, zeros where bytes are missing
  };
  const Case cases[] = {
      {"cmp-reply", 0, "30820004aabbccdd"},
      {"cmp-split-header", 0, "3000"},
      {"cmp-half-payload", 4, "3082000400000000"},
      {"cmp-oversized", -1, ""},
      {"cmp-zero-length", -1, ""},
      {"cmp-truncated-header", -1, ""},
      {"early-close", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const tk_test::FaultServer server(c.scenario);
    Bytes reply;
    EXPECT_EQ(exchange(server, from_hex("3000"), &reply), c.result);
    EXPECT_EQ(to_hex(reply), c.reply);
  }
  EXPECT_EQ(ctx_->lastError, 0);  // nothing is stored but 80000
}

TEST_F(CmpTcp, ContextsAndArguments) {
  const uint8_t payload[] = {0x30, 0x00};
  uint8_t* data = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(TI_CmpTcpSend(nullptr, 0, 0, payload, 2), T_ERR_CMP_NO_CONTEXT);
  EXPECT_EQ(TI_CmpTcpRecv(nullptr, 0, &data, &length), T_ERR_CMP_NO_CONTEXT);
  EXPECT_EQ(TI_CmpTcpSend(ctx_.get(), -1, 0, payload, 2), -1);
  EXPECT_EQ(TI_CmpTcpSend(ctx_.get(), 0, 0, nullptr, 2), -1);
  EXPECT_EQ(TI_CmpTcpRecv(ctx_.get(), -1, &data, &length), -1);
  EXPECT_EQ(TI_CmpTcpRecv(ctx_.get(), 0, nullptr, &length), -1);
  EXPECT_EQ(ctx_->lastError, 0);
  ctx_->certMgrCtx = nullptr;
  EXPECT_EQ(TI_CmpTcpSend(ctx_.get(), 0, 0, payload, 2), T_ERR_CMP_NO_CONTEXT);
  EXPECT_EQ(ctx_->lastError, T_ERR_CMP_NO_CONTEXT);
  ctx_->lastError = 0;
  EXPECT_EQ(TI_CmpTcpRecv(ctx_.get(), 0, &data, &length), T_ERR_CMP_NO_CONTEXT);
  EXPECT_EQ(ctx_->lastError, T_ERR_CMP_NO_CONTEXT);
}

}  // namespace
