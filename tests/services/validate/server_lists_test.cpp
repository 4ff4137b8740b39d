// The directory-server and responder lists: which node a DN or name finds,
// and the "oid_dsmap.ini" lines that add servers.
#include <gtest/gtest.h>

#include <string>

#include "env/alloc.h"
#include "env/env.h"
#include "plat/file.h"
#include "services/ocsp/oid_dsmap.h"
#include "services/validate/server_lists.h"
#include "storage/config/verify_context.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace {

// The lists hang from the verify context, here a plain member tied to the toolkit context. It
// starts zeroed for each test, so both lists begin empty.
class ServerLists : public ::testing::Test {
 protected:
  void SetUp() override {
    vc_.owner = ctx_.get();
    ctx_->verifyCtx = &vc_;
  }
  void TearDown() override {
    // The lists are reached through verifyCtx, so they are freed before it is detached. Detaching
    // is needed because vc_ is declared after ctx_ and so destroyed first, which would leave the
    // context with a dangling pointer.
    T_FreeDirServerList(ctx_.get());
    T_FreeOcspServerList(ctx_.get());
    ctx_->verifyCtx = nullptr;
  }

  // The host and port found, "rc=<code>" when the search fails.
  std::string find(const char* key, const char* dn) {
    char* host = nullptr;
    int port = 0;
    const int rc = T_FindDirServer(ctx_.get(), key, dn, &host, &port);
    // Takes over the host block at once, so it is freed on both returns. host starts as null for
    // searches that find nothing.
    const tk_test::Block owned(host);
    if (rc != 0) return "rc=" + std::to_string(rc);
    return std::string(host) + ":" + std::to_string(port);
  }

  tk_test::ContextPtr ctx_ = tk_test::new_context();
  T_VERIFY_CONTEXT vc_{};
};

TEST_F(ServerLists, AnEmptyDirectoryListIsReportedAndStored) {
  EXPECT_EQ(find(nullptr, "cn=a,o=yessign,c=KR"), "rc=50048");
  EXPECT_EQ(ctx_->lastError, 50048);
  ctx_->verifyCtx = nullptr;
  EXPECT_EQ(find(nullptr, "o=x"), "rc=50000");
}

TEST_F(ServerLists, DirectoryServerByKeyPrefixAndOrganisation) {
  ASSERT_EQ(T_AddDirServer(ctx_.get(), "1.2.410.200004", "oid.host", 389), 0);
  ASSERT_EQ(T_AddDirServer(ctx_.get(), "ou=AccreditedCA,O=Yessign,c=KR", "ys.host", 1389), 0);
  ASSERT_EQ(T_AddDirServer(ctx_.get(), "o=Government of Korea,c=KR", "gov.host", 2389), 0);
  // A key or DN is first tried as a prefix of the stored base DN: 1.2.410 fits 1.2.410.200004, the
  // longer 1.2.410.200004.5 does not. When no prefix fits, the o= value of the DN decides; a null
  // DN leaves nothing to fall back on and gives -1.
  const struct {
    const char* key;
    const char* dn;
    const char* expected;
  } cases[] = {
      {"1.2.410", nullptr, "oid.host:389"},          // key is a prefix of the base DN
      {"1.2.410.200004.5", nullptr, "rc=-1"},        // the base DN must begin with the key
      {"OU=ACCREDITEDCA", nullptr, "rc=-1"},         // a key compares with case
      {nullptr, "OU=ACCREDITEDCA", "ys.host:1389"},  // a DN compares without case
      {nullptr, "cn=u1,ou=AccreditedCA,O=Yessign,c=KR", "ys.host:1389"},  // longer DN: by o=
      {nullptr, "cn=u1,o=yessign,c=KR", "ys.host:1389"},                  // O=Yessign and o=yessign
      {"9.9", "cn=x,o=Government of Korea,c=KR", "gov.host:2389"},        // no key match: by o=
      {nullptr, "cn=x,o=Nobody,c=KR", "rc=-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key ? c.key : "-") + " / " + (c.dn ? c.dn : "-"));
    EXPECT_EQ(find(c.key, c.dn), c.expected);
  }
}

TEST_F(ServerLists, ResponderByNamePrefix) {
  char* host = nullptr;
  char* path = nullptr;
  int port = 0;
  EXPECT_EQ(T_FindOcspServer(ctx_.get(), "OCSP", &host, &port, &path), 50087);
  ASSERT_EQ(T_AddOcspServer(ctx_.get(), "OCSPServer1", "ocsp.host", 4612, "/OCSPServer"), 0);
  ASSERT_EQ(T_AddOcspServer(ctx_.get(), "Other", "other.host", 80, nullptr), 0);
  EXPECT_EQ(T_FindOcspServer(ctx_.get(), nullptr, &host, &port, &path), 50001);
  // The stored name must begin with the name asked for, in any case: ocsp fits OCSPServer1, while
  // ocspserver1x is one letter too long.
  EXPECT_EQ(T_FindOcspServer(ctx_.get(), "ocspserver1x", &host, &port, &path), -1);
  ASSERT_EQ(T_FindOcspServer(ctx_.get(), "ocsp", &host, &port, &path), 0);
  EXPECT_STREQ(host, "ocsp.host");
  EXPECT_STREQ(path, "/OCSPServer");
  EXPECT_EQ(port, 4612);
  T_Free(nullptr, host);
  T_Free(nullptr, path);
  // A non-null start value shows that the call itself writes the null. The old pointer was freed
  // just before, as host and path belong to the caller.
  path = reinterpret_cast<char*>(1);
  ASSERT_EQ(T_FindOcspServer(ctx_.get(), "Oth", &host, &port, &path), 0);
  EXPECT_EQ(path, nullptr) << "a responder without path gives none";
  T_Free(nullptr, host);
}

TEST_F(ServerLists, OidDsMapLinesFromTheToolkitFolder) {
  tk_test::TempDir folder;
  std::string(folder.path()).copy(ctx_->toolkitFolder, sizeof ctx_->toolkitFolder - 1);
  ASSERT_EQ(T_OpenAsn1Session(ctx_.get()), 0);  // files are read through the environment
  EXPECT_EQ(T_LoadOidDsMap(ctx_.get()), 0) << "no file adds nothing";
  EXPECT_EQ(vc_.dirServers, nullptr);
  // Two of these lines count. A line needs X in the first column and three fields; in
  // Xa1.2.410.200005 the second character is passed over and the base DN starts at the third. The
  // leading space, the Y, the missing port and the 300-letter base DN each drop their own line
  // without ending the load.
  const std::string text =
      "# comment\r\n"
      "X=1.2.410.200004:ldap.yessign.test:389\r\n"
      " X=skipped:host:1\n"
      "Y=2.5:host:2\n"
      "X=no-port-field:host\n"
      "Xa1.2.410.200005:kica.test:1389\n"
      "X=" +
      std::string(300, 'a') + ":long:3\n";
  const std::string file = folder.file("oid_dsmap.ini");
  ASSERT_EQ(plat::write_file(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
            plat::FileStatus::ok);
  EXPECT_EQ(T_LoadOidDsMap(ctx_.get()), 0);
  std::string seen;
  // Joined in list order, so one comparison checks the number of servers, their order and their
  // fields.
  for (const T_DIR_SERVER* n = vc_.dirServers; n != nullptr; n = n->next)
    seen += std::string(n->baseDn) + "|" + n->host + "|" + std::to_string(n->port) + ";";
  EXPECT_EQ(seen, "1.2.410.200004|ldap.yessign.test|389;1.2.410.200005|kica.test|1389;");
}

}  // namespace
