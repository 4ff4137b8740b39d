// CRLs and ARLs fetched from the test directory: compared byte for byte with
// the fixture files; the attempt sequence, the fallback server and the
// checks that tie a CRL to the certificate chain building works on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "directory_fixture.h"
#include "services/ldap/ldap_codes.h"

namespace {

using ldap_test::Bytes;
using ldap_test::cert_file;
using ldap_test::crl_entry;
using ldap_test::crl_file;
using ldap_test::DirectoryTest;

// Tests that pass this port expect T_ERR_DIR_CONNECT, so nothing on the directory host may listen
// on port 1.
constexpr int kUnreachablePort = 1;

class DirectoryCrl : public DirectoryTest {
 protected:
  // The skip check comes first, so without a directory the base set-up does not run. GoogleTest
  // still calls TearDown after a skip, which means the teardown also has to work on a vc_ whose
  // owner was not set.
  void SetUp() override {
    TK_SKIP_WITHOUT_DIRECTORY();
    DirectoryTest::SetUp();
  }

  // Chain building works on this certificate, and wants CRLs for it.
  void work_on(const std::string& name) {
    // current_ only borrows these bytes, so they live in a member and data() is read after the
    // assignment. A second call in the same test replaces the buffer and points current_ at the
    // new one.
    current_bytes_ = cert_file(name);
    current_ = CSSM_DATA{static_cast<uint32_t>(current_bytes_.size()), current_bytes_.data()};
    vc_.policyProcessing = 1;
    vc_.currentCert = &current_;
  }
  void TearDown() override {
    // currentCert points at a member of this derived class, which is destroyed before the base's
    // vc_. Clearing it first also keeps the base teardown, which still works with vc_, from seeing
    // the chain certificate.
    vc_.currentCert = nullptr;
    DirectoryTest::TearDown();
  }

  Bytes current_bytes_;
  CSSM_DATA current_{};
};

// Kind 0 asks for a CRL and kind 1 for an ARL. The rows spread modes 1, 2 and 3 over both kinds,
// and each mode has to yield the same bytes as the file.
TEST_F(DirectoryCrl, CrlsAndArlsAreTheFixtureFiles) {
  const struct {
    const char* name;
    int kind;
    int mode;
  } cases[] = {
      {"yessign-crl", 0, 3},   {"travo-crl", 0, 1},     {"gpki-crl", 0, 2},
      {"npki-root-arl", 1, 3}, {"gpki-root-arl", 1, 1}, {"revoked-ca-crl", 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes got;
    ASSERT_EQ(crl(crl_entry(c.name), c.kind, c.mode, &got), 0) << ctx_->detailText2;
    EXPECT_EQ(got, crl_file(c.name));
  }
  // Every row uses the same host, port and default identity, so six fetches must leave a single
  // node on vc_.ldapConns. A count of six would mean that each fetch had opened a session of its
  // own.
  EXPECT_EQ(cached_sessions(), 1) << "one bound session serves every CRL of the server";
}

// The code tells how far the fetch got and what was asked for. For an entry that exists without
// the attribute, kind 0 gives T_ERR_DIR_NO_CRL and kind 1 T_ERR_DIR_NO_ARL; for an entry that does
// not exist, the two SEARCH codes take their place.
TEST_F(DirectoryCrl, EntriesThatGiveNoCrl) {
  const struct {
    std::string dn;
    int kind;
    int expected;
  } cases[] = {
      {crl_entry("yessign-crl-stale"), 0, T_ERR_CRL_EXPIRED},
      {"ou=dp,o=yessign,c=KR", 0, T_ERR_DIR_NO_CRL},
      {"ou=dp,o=yessign,c=KR", 1, T_ERR_DIR_NO_ARL},
      {"cn=nothing,ou=dp,o=yessign,c=KR", 0, T_ERR_DIR_CRL_SEARCH},
      {"cn=nothing,ou=dp,o=yessign,c=KR", 1, T_ERR_DIR_ARL_SEARCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dn);
    Bytes got;
    EXPECT_EQ(crl(c.dn, c.kind, 3, &got), c.expected);
    // Once the server has been reached, the detail text names the distribution point after the
    // address. A failed connection leaves the DP part out, as
    // AnUnreachableServerEndsTheFetchWithoutFallback checks.
    EXPECT_EQ(std::string(ctx_->detailText2),
              "IP:" + host() + " Port:" + std::to_string(port()) + " DP:" + c.dn);
  }
  // With this word set, the stale entry that gave T_ERR_CRL_EXPIRED in the table gives
  // T_ERR_CA_CRL_EXPIRED. It has to be set after the loop, or the first row would fail.
  vc_.caCertWord = 1;
  Bytes got;
  EXPECT_EQ(crl(crl_entry("yessign-crl-stale"), 0, 1, &got), T_ERR_CA_CRL_EXPIRED);
  EXPECT_EQ(crl(crl_entry("yessign-crl"), 0, 0, &got), 50000) << "no access mode 0";
  // The helper replaces only port 0 by the directory's port, so -1 reaches the fetch unchanged.
  EXPECT_EQ(crl("", 0, 1, &got, -1), T_ERR_DIR_NO_SERVER_INFO);
}

// The same CRL is accepted or refused depending on vc_.currentCert alone: good for user01-sign,
// refused for user11-sign. The last case does it for a CA certificate, whose revocation list is
// the ARL of the root, hence kind 1.
TEST_F(DirectoryCrl, ACrlMustBelongToTheChainCertificate) {
  Bytes got;
  work_on("user01-sign");
  ASSERT_EQ(crl(crl_entry("yessign-crl"), 0, 1, &got), 0) << ctx_->detailText2;
  EXPECT_EQ(got, crl_file("yessign-crl"));
  work_on("user11-sign");  // another CA's distribution point and issuer
  EXPECT_EQ(crl(crl_entry("yessign-crl"), 0, 1, &got), T_ERR_DIR_NO_GOOD_CRL);
  work_on("yessign-ca");
  ASSERT_EQ(crl(crl_entry("npki-root-arl"), 1, 1, &got), 0) << ctx_->detailText2;
  EXPECT_EQ(got, crl_file("npki-root-arl"));
}

TEST_F(DirectoryCrl, AnUnreachableServerEndsTheFetchWithoutFallback) {
  Bytes got;
  EXPECT_EQ(crl(crl_entry("yessign-crl"), 0, 3, &got, kUnreachablePort), T_ERR_DIR_CONNECT);
  EXPECT_EQ(std::string(ctx_->detailText2), "IP:" + host() + " Port:1");
}

TEST_F(DirectoryCrl, AnUnreachableServerIsTriedAgainAtTheFallback) {
  TK_SKIP_WITHOUT_PEERS();  // a second slapd on the fallback port
  // Declared outside the try block so that the second server keeps running until the test ends;
  // inside, it would be destroyed before the first fetch.
  std::unique_ptr<tk_test::PeerProcess> fallback;
  try {
    fallback = std::make_unique<tk_test::PeerProcess>(
        std::vector<std::string>{tk_test::peers_path("slapd_server.py"), "--no-pkits", "--port",
                                 "22389", "--pki", tk_test::pki_path("")});
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 22389 is taken on this machine";
  }
  // Only the host is configured here. The fallback port is not handed to the client, so the peer
  // above must listen on the port the client uses by itself.
  std::snprintf(cm_.dirBind.fallbackHost, sizeof cm_.dirBind.fallbackHost, "%s", host().c_str());
  Bytes got;
  ASSERT_EQ(crl(crl_entry("yessign-crl"), 0, 1, &got, kUnreachablePort), 0) << ctx_->detailText2;
  EXPECT_EQ(got, crl_file("yessign-crl"));
  // The first fetch may leave a bound session in the cache. Closing it forces the next call to
  // connect and bind again, so that the wrong password is really put to the server.
  T_CloseLdapConnections(&vc_);
  EXPECT_EQ(
      crl(crl_entry("yessign-crl"), 0, 1, &got, kUnreachablePort, ldap_test::kAdminDn, "wrong"),
      T_ERR_DIR_CONNECT)
      << "the fallback binds with the identity; refused there, the fetch ends";
}

TEST_F(DirectoryCrl, APlainAttemptIsRepeatedWithTheNamedBind) {
  configure_directory();
  Bytes got;
  // The configured directory is reachable, yet mode 2 at a dead port still fails: this mode does
  // not turn to the configured server. Mode 6 is then asked at the real port and delivers the CRL.
  EXPECT_EQ(crl(crl_entry("yessign-crl"), 0, 2, &got, kUnreachablePort), T_ERR_DIR_CONNECT);
  ASSERT_EQ(crl(crl_entry("yessign-crl"), 0, 6, &got), 0);
  EXPECT_EQ(got, crl_file("yessign-crl"));
}

TEST_F(DirectoryCrl, CollectingKeepsEveryCurrentCrlOnce) {
  T_DIR_CRL_ENTRY* list = nullptr;
  // Two rounds show that a refused call leaves the list as it was, so that the next one starts
  // from the same null head.
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(TI_CollectCrlsFromDirectory(&vc_, nullptr, host().c_str(), port(),
                                          crl_entry("yessign-crl").c_str(), 0, 1, nullptr, nullptr,
                                          0, &list),
              T_ERR_ASN1_INIT)
        << "without a working world nothing is copied";
  EXPECT_EQ(list, nullptr);
  T_ASN1_WORLD world{};
  // The copy is taken from the session that DirectoryTest::SetUp opened on ctx_. The list's nodes
  // are made with this world and have to be freed with it.
  ASSERT_EQ(T_CopyAsn1World(ctx_.get(), &world, 0), 0);
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(TI_CollectCrlsFromDirectory(&vc_, &world, host().c_str(), port(),
                                          crl_entry("yessign-crl").c_str(), 0, 1, nullptr, nullptr,
                                          0, &list),
              0);
  ASSERT_NE(list, nullptr);
  // Both rounds fetched the same CRL and returned 0, but the second added no node: a duplicate
  // counts as success.
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(Bytes(list->crl->raw.bytes.begin(), list->crl->raw.bytes.end()),
            crl_file("yessign-crl"));
  // The collector reports a CRL that does not fit the chain certificate as T_ERR_DIR_BAD_CERT,
  // where the single fetch in ACrlMustBelongToTheChainCertificate gives T_ERR_DIR_NO_GOOD_CRL.
  work_on("user11-sign");
  EXPECT_EQ(TI_CollectCrlsFromDirectory(&vc_, &world, host().c_str(), port(),
                                        crl_entry("yessign-crl").c_str(), 0, 1, nullptr, nullptr, 0,
                                        &list),
            T_ERR_DIR_BAD_CERT);
  // The list goes first because freeing it still needs the world, which the next call releases.
  TI_FreeNamedCrls(&vc_, &world, list);
  T_ReleaseAsn1World(ctx_.get(), &world);
}

}  // namespace
