// A lone certificate whose issuer chain building cannot find goes on to its
// checks only when the trusted root's trust list in the test directory
// names it.
// The certificate and the lists are made by Python fixtures and published
// by the directory's manager (native only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command.h"
#include "plat/file.h"
#include "services/ldap/ldap_cache.h"
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "support/test_peers.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

constexpr const char* kEntry = "cn=Trust List,o=KISA,c=KR";

class TrustListRoute : public ValidateTest {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_PEERS();
    ValidateTest::SetUp();
    const tk_test::Endpoint& dir = tk_test::test_directory();
    for (const char* base : {"o=KISA,c=KR", "o=travo,c=KR"})
      ASSERT_EQ(T_AddDirServer(ctx_.get(), base, dir.host.c_str(), dir.port), 0);
    ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 2, 2), 0);
    T_SetPublicCaFlag(ctx_.get(), 1);
    run({"/usr/bin/python3", TK_VALIDATE_TEST_DIR "/lone_cert.py", root_, root_key_, lone_});
  }
  void TearDown() override {
    T_CloseLdapConnections(&vc_);
    T_FreeDirServerList(ctx_.get());
    T_FreeCertChainNodes(ctx_.get(), vc_.trustedRoot);
    vc_.trustedRoot = nullptr;
    T_Free(ctx_.get(), vc_.trustedRootName);
    vc_.trustedRootName = nullptr;
    ValidateTest::TearDown();
  }

  static void run(const std::vector<std::string>& argv) {
    const auto r = peers_test::run(argv);
    ASSERT_EQ(r.status, 0) << r.output;
  }
  void trust(const char* entryName) {
    const Bytes der = cert_bytes("npki-root");
    const CSSM_DATA data = view(der);
    ASSERT_EQ(T_SetTrustedRootCert(ctx_.get(), "root", nullptr, &data, nullptr, 0, entryName), 0);
  }
  // The entry's trust list: signed by the signer's key, naming the listed
  // certificate.
  void publish(const std::string& signer, const std::string& listed) {
    const std::string message = dir_.file(signer + ".ctl");
    run({"/usr/bin/python3", TK_CMS_FIXTURE_DIR "/ctl_fixture.py",
         tk_test::pki_path("certs/" + signer + ".der"), tk_test::pki_path("keys/" + signer + ".p8"),
         message, "1", "0", "1", listed});
    const std::string ldif = dir_.file("ctl.ldif");
    const std::string text = "dn: " + std::string(kEntry) +
                             "\nchangetype: add\nobjectClass: applicationProcess\n"
                             "objectClass: tkTrustListHolder\ncn: Trust List\n"
                             "certificateTrustList:< file://" + message + "\n";
    ASSERT_EQ(plat::write_file(ldif, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
              plat::FileStatus::ok);
    const std::string url = tk_test::test_directory_url();
    peers_test::run({"ldapdelete", "-x", "-H", url, "-D", "cn=admin,c=KR", "-w", "test-only-admin",
                     kEntry});
    run({"ldapmodify", "-x", "-H", url, "-D", "cn=admin,c=KR", "-w", "test-only-admin", "-f", ldif});
  }
  int validate_lone() {
    Bytes der;
    EXPECT_EQ(plat::read_file(lone_, der), plat::FileStatus::ok);
    const CSSM_DATA data = view(der);
    T_CERT_CHAIN_NODE* chain = nullptr;
    int rc = T_BuildCertChain(ctx_.get(), &data, 1, 2, 0, &chain);
    if (rc == 0) rc = T_ValidateCertPath(ctx_.get(), chain, T_USAGE_SIGNING);
    EXPECT_EQ(TI_GetChainLength(&vc_, chain), 1) << "the issuer stays unknown";
    T_FreeCertChainNodes(ctx_.get(), chain);
    return rc;
  }

  tk_test::TempDir dir_;
  const std::string root_ = tk_test::pki_path("certs/npki-root.der");
  const std::string root_key_ = tk_test::pki_path("keys/npki-root.p8");
  const std::string lone_ = dir_.file("lone.der");
};

// Listed, the certificate goes on to be checked against the trusted root as
// its issuer: the root's key signed it, but under another issuer name, so
// the name chain is what fails now.
TEST_F(TrustListRoute, TheRootsListLetsALoneCertificateOnToItsChecks) {
  trust(kEntry);
  publish("npki-root", lone_);
  EXPECT_EQ(validate_lone(), 50011) << ctx_->detailText2;
}

TEST_F(TrustListRoute, WithoutAListThatNamesItTheCertificateIsNotTrusted) {
  trust(kEntry);
  publish("npki-root", root_);  // a list of the root's own certificate
  EXPECT_EQ(validate_lone(), 50049);
  publish("yessign-ca", lone_);  // a list that another key signed
  EXPECT_EQ(validate_lone(), 50049);
  trust("");  // no trust-list entry for the root
  EXPECT_EQ(validate_lone(), 50049);
}

}  // namespace
}  // namespace validate_test
