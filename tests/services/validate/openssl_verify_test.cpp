// The RSA users of the test PKI, validated with CRLs and ARLs, against
// `openssl verify` with the same root, CA certificates and revocation lists:
// both accept and refuse the same certificates. OpenSSL checks the user's
// CRL (-crl_check), and every CRL of the chain below the root for the user
// of the revoked CA (-crl_check_all; for the others it would also ask for a
// CRL covering the root itself, which no PKI issues). Native only (the
// OpenSSL command line is a native peer).
#include <gtest/gtest.h>

#include <fstream>

#include "command.h"
#include "services/ldap/ldap_cache.h"
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "support/test_peers.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

class AgainstOpenssl : public ValidateTest {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_PEERS();
    ValidateTest::SetUp();
    const tk_test::Endpoint& dir = tk_test::test_directory();
    for (const char* base : {"o=KISA,c=KR", "o=yessign,c=KR", "o=SignKorea,c=KR"})
      ASSERT_EQ(T_AddDirServer(ctx_.get(), base, dir.host.c_str(), dir.port), 0);
    ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 2, 0), 0);
    const Bytes root = cert_bytes("npki-root");
    const CSSM_DATA data = view(root);
    ASSERT_EQ(T_SetTrustedRootCert(ctx_.get(), "root", nullptr, &data, nullptr, 0, ""), 0);
  }
  void TearDown() override {
    T_CloseLdapConnections(&vc_);
    T_FreeDirServerList(ctx_.get());
    T_FreeCertChainNodes(ctx_.get(), vc_.trustedRoot);
    vc_.trustedRoot = nullptr;
    ValidateTest::TearDown();
  }

  // The concatenated PEM forms of certificates or CRLs of the manifest.
  std::string pem_file(const std::string& kind, std::initializer_list<const char*> names) {
    const std::string path = folder_.file(kind + std::to_string(files_++) + ".pem");
    std::ofstream out(path);
    for (const char* name : names) {
      const std::string one = folder_.file(std::string(name) + ".pem");
      const auto r = peers_test::run(
          {"openssl", kind == "crls" ? "crl" : "x509", "-inform", "DER", "-in",
           tk_test::pki_path(peers_test::manifest()[kind][name]["file"].text()), "-out", one});
      EXPECT_EQ(r.status, 0) << r.output;
      std::ifstream in(one);
      out << in.rdbuf();
    }
    return path;
  }

  tk_test::TempDir folder_;
  int files_ = 0;
};

TEST_F(AgainstOpenssl, SameVerdictOnEveryRsaUser) {
  const std::string root = pem_file("certificates", {"npki-root"});
  const std::string cas = pem_file("certificates", {"yessign-ca", "revoked-ca"});
  const std::string crls = pem_file("crls", {"npki-root-arl", "yessign-crl", "revoked-ca-crl"});
  for (const char* user :
       {"user01-sign", "user02-sign", "user03-sign", "user04-sign", "user05-sign", "user06-sign",
        "user07-sign", "user08-sign", "user31-sign"}) {
    SCOPED_TRACE(user);
    const std::string cert = pem_file("certificates", {user});
    const bool wholeChain = std::string(user) == "user31-sign";
    const auto r =
        peers_test::run({"openssl", "verify", "-CAfile", root, "-untrusted", cas,
                         wholeChain ? "-crl_check_all" : "-crl_check", "-CRLfile", crls, cert});
    if (wholeChain) {
      EXPECT_NE(r.output.find("at 1 depth lookup: certificate revoked"), std::string::npos)
          << r.output;
    }
    const Bytes der = cert_bytes(user);
    const CSSM_DATA data = view(der);
    T_CERT_CHAIN_NODE* chain = nullptr;
    int rc = T_BuildCertChain(ctx_.get(), &data, 1, 0, 0, &chain);
    if (rc == 0) rc = T_ValidateCertPath(ctx_.get(), chain, T_USAGE_SIGNING);
    T_FreeCertChainNodes(ctx_.get(), chain);
    EXPECT_EQ(rc == 0, r.status == 0) << "ours " << rc << ", OpenSSL: " << r.output;
  }
}

}  // namespace
}  // namespace validate_test
