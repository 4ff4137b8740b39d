// NIST PKITS (python3-cryptography-vectors) served by the test directory and
// run through chain building and basic path validation, with the trust
// anchor of the suite as trusted root, every CA of the suite found in its
// directory entry, initial any-policy, the usage check off and no
// revocation check (the suite's certificates name no distribution point,
// so chain building finds no CRL for them; pkits_nist_test.cpp hands them
// in). Each end certificate's result is compared with
// tests/data/validate/pkits.txt, which gives the code and, where it
// differs from the suite's verdict, the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "services/ldap/ldap_cache.h"
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "support/test_paths.h"
#include "support/test_peers.h"
#include "support/vector_file.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

namespace fs = std::filesystem;

std::string pkits_folder() {
#ifdef TK_PYCA_VECTORS
  return tk_test::native_path(TK_PYCA_VECTORS "/x509/PKITS_data/");
#else
  return {};
#endif
}

class Pkits : public ValidateTest {
 protected:
  void SetUp() override {
    if (pkits_folder().empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    // The directory that Windows programs get under Wine serves the test PKI
    // only; the suite runs natively.
    TK_SKIP_WITHOUT_PEERS();
    ValidateTest::SetUp();
    const tk_test::Endpoint& dir = tk_test::test_directory();
    ASSERT_EQ(
        T_AddDirServer(ctx_.get(), "o=Test Certificates 2011,c=US", dir.host.c_str(), dir.port), 0);
    ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 1, 2, 2), 0);
    const Bytes anchor =
        peers_test::read_file(pkits_folder() + "certs/TrustAnchorRootCertificate.crt");
    const CSSM_DATA data = view(anchor);
    ASSERT_EQ(T_SetTrustedRootCert(ctx_.get(), "anchor", nullptr, &data, nullptr, 0, ""), 0);
  }
  void TearDown() override {
    T_CloseLdapConnections(&vc_);
    T_FreeDirServerList(ctx_.get());
    T_FreeCertChainNodes(ctx_.get(), vc_.trustedRoot);
    vc_.trustedRoot = nullptr;
    ValidateTest::TearDown();
  }

  int validate(const std::string& file) {
    const Bytes der = peers_test::read_file(pkits_folder() + "certs/" + file);
    const CSSM_DATA data = view(der);
    T_CERT_CHAIN_NODE* chain = nullptr;
    int rc = T_BuildCertChain(ctx_.get(), &data, 1, vc_.crlCheckOp, 0, &chain);
    if (rc == 0) rc = T_ValidateCertPath(ctx_.get(), chain, T_USAGE_SIGNING);
    T_FreeCertChainNodes(ctx_.get(), chain);
    return rc;
  }
};

TEST_F(Pkits, EveryEndCertificateGivesTheRecordedCode) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(pkits_folder() + "certs")) {
    const std::string name = e.path().filename().string();
    if (name.size() > 6 && name.compare(name.size() - 6, 6, "EE.crt") == 0) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 200u);
  std::map<std::string, tk_test::VectorCase> expected;
  for (const tk_test::VectorCase& c :
       tk_test::load_vector_file(tk_test::data_path("validate/pkits.txt")))
    expected.emplace(c.text("Cert"), c);
  // TK_PKITS_OUT=<file> writes the results in the table's form.
  const char* out = std::getenv("TK_PKITS_OUT");
  std::ofstream dump;
  if (out != nullptr) dump.open(out);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const int rc = validate(file);
    if (dump.is_open()) dump << "Cert = " << file << "\nCode = " << rc << "\n\n";
    const auto it = expected.find(file);
    if (it == expected.end()) {
      ADD_FAILURE() << "not in the table";
      continue;
    }
    EXPECT_EQ(rc, static_cast<int>(it->second.number("Code"))) << it->second.where();
  }
}

}  // namespace
}  // namespace validate_test
