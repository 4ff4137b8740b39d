// A toolkit context with a verification context and a certificate-manager
// context, the test directory's address, and the fixture files the
// directory serves.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "env/alloc.h"
#include "env/env.h"
#include "env/result.h"
#include "foundation/asn1/glue.h"
#include "manifest.h"
#include "services/ldap/ldap_cache.h"
#include "services/ldap/ldap_client.h"
#include "services/validate/server_lists.h"
#include "storage/config/cm_context.h"
#include "storage/config/verify_context.h"
#include "support/test_peers.h"
#include "support/toolkit_context.h"

namespace ldap_test {

using tk_test::Bytes;

// The directory's manager, for named binds (test-only secret).
inline constexpr const char* kAdminDn = "cn=admin,c=KR";
inline constexpr const char* kAdminPassword = "test-only-admin";

// Tests name fixtures by their manifest key; the manifest supplies the file path, so a moved file
// needs a change only there.
inline Bytes cert_file(const std::string& name) {
  return peers_test::pki_file(peers_test::manifest()["certificates"][name]["file"]);
}
inline std::string cert_dn(const std::string& name) {
  return peers_test::manifest()["certificates"][name]["dn"].text();
}
inline Bytes crl_file(const std::string& name) {
  return peers_test::pki_file(peers_test::manifest()["crls"][name]["file"]);
}
// The DN under which the directory serves the CRL that crl_file() reads from disk; the same key in
// both gives the two sides of a comparison.
inline std::string crl_entry(const std::string& name) {
  return peers_test::manifest()["crls"][name]["entry"].text();
}

// Takes a toolkit block.
inline Bytes take(CSSM_DATA* data) {
  // The bytes are copied before the block is freed, and the descriptor is then zeroed so that it
  // cannot be freed twice. The caller must pass a filled descriptor whose block came from the
  // toolkit.
  Bytes out(data->Data, data->Data + data->Length);
  T_Free(nullptr, data->Data);
  *data = CSSM_DATA{};
  return out;
}

class DirectoryTest : public ::testing::Test {
 protected:
  // The links run both ways: each context names ctx_ as its owner, and ctx_ points at both
  // contexts. The fetches enter through either side, so a test needs all four.
  void SetUp() override {
    ASSERT_EQ(T_OpenAsn1Session(ctx_.get()), 0);
    vc_.owner = ctx_.get();
    cm_.owner = ctx_.get();
    ctx_->verifyCtx = &vc_;
    ctx_->certMgrCtx = &cm_;
  }
  void TearDown() override {
    // Connections and the server list are released while the contexts are still attached. The
    // pointers are cleared afterwards because ctx_ outlives vc_ and cm_.
    T_CloseLdapConnections(&vc_);
    T_FreeDirServerList(ctx_.get());
    ctx_->verifyCtx = nullptr;
    ctx_->certMgrCtx = nullptr;
  }

  const std::string& host() const { return tk_test::test_directory().host; }
  int port() const { return tk_test::test_directory().port; }
  // The test directory as a configured directory server.
  void configure_directory() {
    ASSERT_EQ(T_AddDirServer(ctx_.get(), "c=KR", host().c_str(), port()), 0);
  }

  int cert(const std::string& dn, int kind, int usage, int mode, Bytes* out,
           const char* bind_dn = nullptr, const char* password = nullptr, int at_port = 0) {
    // at_port 0 stands for the directory's own port; other values go through as they are, which
    // lets a test aim at a dead port.
    CSSM_DATA data{};
    const int rc =
        T_GetCertFromDirectory(ctx_.get(), host().c_str(), at_port ? at_port : port(), dn.c_str(),
                               kind, usage, mode, bind_dn, password, 0, &data);
    if (rc == 0) *out = take(&data);
    // take() has zeroed the descriptor after a success, so this check really bears on failures:
    // the fetch must not leave a block behind.
    EXPECT_EQ(data.Data, nullptr) << "out is written only on success";
    return rc;
  }

  // Unlike cert(), which passes no identity by default, this binds as the directory's manager
  // unless told otherwise. *out changes only when the result is 0.
  int crl(const std::string& dn, int kind, int mode, Bytes* out, int at_port = 0,
          const char* bind_dn = kAdminDn, const char* password = kAdminPassword) {
    CSSM_DATA data{};
    const int rc = T_GetCrlFromDirectory(ctx_.get(), host().c_str(), at_port ? at_port : port(),
                                         dn.c_str(), kind, mode, bind_dn, password, 0, &data);
    if (rc == 0) *out = take(&data);
    return rc;
  }

  int cached_sessions() const {
    int n = 0;
    for (const T_LDAP_CONN* c = vc_.ldapConns; c != nullptr; c = c->next) ++n;
    return n;
  }

  // Declared first and so destroyed last: vc_ and cm_ refer to it through their owner fields.
  tk_test::ContextPtr ctx_ = tk_test::new_context();
  T_VERIFY_CONTEXT vc_{};
  T_CERTMGR_CONTEXT cm_{};
};

}  // namespace ldap_test
