// The policy sections of NIST PKITS (certificate policies, required
// explicit policy, policy mappings, inhibited mapping and anyPolicy) through
// path validation with the valid-policy tree. Each case of
// tests/data/validate/pkits_policy.txt names the end certificate, the
// initial policy set ("any" or the suite's test policies by their last
// arc), the three initial inputs, the verdict of the suite (which
// `openssl verify -policy_check` gives as well: checked natively below) and
// our code. The suite's CAs are found in its directory entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/ldap/ldap_cache.h"
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "services/validate/policy_tree.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "support/test_paths.h"
#include "support/test_peers.h"
#include "support/vector_file.h"
#include "validate_fixture.h"
#ifndef _WIN32
#include "command.h"
#endif

namespace validate_test {
namespace {

// Ends with a dot so that the last arc of a test policy can be appended as it stands: "1" gives
// 2.16.840.1.101.3.2.1.48.1.
constexpr const char* kTestPolicyArc = "2.16.840.1.101.3.2.1.48.";

// An empty result means the build had no vector package, and both tests skip on it. Otherwise the
// path ends with a slash, so callers append a bare file name.
std::string pkits_certs() {
#ifdef TK_PYCA_VECTORS
  return tk_test::native_path(TK_PYCA_VECTORS "/x509/PKITS_data/certs/");
#else
  return {};
#endif
}

// Splits on white space, so "1 2" gives two full OIDs and an empty text gives none. The word "any"
// gets no special treatment here and would become the arc followed by "any"; validate() tests for
// it first, and the OpenSSL test replaces the result.
std::vector<std::string> policy_oids(const std::string& arcs) {
  std::vector<std::string> out;
  std::istringstream in(arcs);
  for (std::string arc; in >> arc;) out.push_back(kTestPolicyArc + arc);
  return out;
}

std::vector<tk_test::VectorCase> cases() {
  return tk_test::load_vector_file(tk_test::data_path("validate/pkits_policy.txt"));
}

// The case names the certificate without its common ending, which is added here.
std::string cert_file(const tk_test::VectorCase& c) {
  return pkits_certs() + c.text("Cert") + "EE.crt";
}

// All cases run in one test body and so share one context and one vc_. Whatever a case depends on
// has to be set again by validate(), or the case before it would decide the result.
class PkitsPolicy : public ValidateTest {
 protected:
  void SetUp() override {
    if (pkits_certs().empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    TK_SKIP_WITHOUT_PEERS();
    ValidateTest::SetUp();
    const tk_test::Endpoint& dir = tk_test::test_directory();
    // Registers the test directory under the suite's base name, where T_BuildCertChain looks for
    // the CA certificates; validate() hands in the end certificate alone.
    ASSERT_EQ(
        T_AddDirServer(ctx_.get(), "o=Test Certificates 2011,c=US", dir.host.c_str(), dir.port), 0);
    ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 1, 2, 2), 0);
    const Bytes anchor = peers_test::read_file(pkits_certs() + "TrustAnchorRootCertificate.crt");
    const CSSM_DATA data = view(anchor);
    ASSERT_EQ(T_SetTrustedRootCert(ctx_.get(), "anchor", nullptr, &data, nullptr, 0, ""), 0);
  }
  void TearDown() override {
    T_CloseLdapConnections(&vc_);
    T_FreeDirServerList(ctx_.get());
    T_FreeCertChainNodes(ctx_.get(), vc_.trustedRoot);
    // Cleared after the free, as is the policy tree below, so that the base TearDown does not meet
    // a pointer to freed memory.
    vc_.trustedRoot = nullptr;
    T_FreePolicyTree(&vc_, vc_.policy.validPolicyTree);
    vc_.policy.validPolicyTree = nullptr;
    ValidateTest::TearDown();
  }

  // Sets the policy inputs, builds the chain and validates it. The first non-zero code is
  // returned, so a failure to build the chain is compared with the recorded code just like a
  // failed validation. The checks are EXPECT and not ASSERT because ASSERT cannot be used in a
  // function that returns a value.
  int validate(const tk_test::VectorCase& c) {
    const std::string policies = c.text("Policies");
    if (policies == "any") {
      EXPECT_EQ(T_SetInitialPolicies(ctx_.get(), nullptr, 1), 0);
    } else {
      std::string joined;
      // The list is handed over as one text with a bar between the OIDs: arcs "1 2" become
      // 2.16.840.1.101.3.2.1.48.1|2.16.840.1.101.3.2.1.48.2.
      for (const std::string& oid : policy_oids(policies)) joined += (joined.empty() ? "" : "|") + oid;
      EXPECT_EQ(T_SetInitialPolicies(ctx_.get(), joined.c_str(), 0), 0);
    }
    // The three initial inputs are written straight into vc_, zeros included, so that a 1 from an
    // earlier case does not carry over.
    vc_.policy.initialExplicitPolicy = static_cast<int>(c.number("Explicit"));
    vc_.policy.initialPolicyMappingInhibit = static_cast<int>(c.number("MappingInhibit"));
    vc_.policy.initialAnyPolicyInhibit = static_cast<int>(c.number("AnyInhibit"));
    const Bytes der = peers_test::read_file(cert_file(c));
    const CSSM_DATA data = view(der);
    T_CERT_CHAIN_NODE* chain = nullptr;
    int rc = T_BuildCertChain(ctx_.get(), &data, 1, vc_.crlCheckOp, 0, &chain);
    if (rc == 0) rc = T_ValidateCertPathWithPolicy(ctx_.get(), chain, T_USAGE_SIGNING);
    // Reached after a failed build too, which is why chain starts as null.
    T_FreeCertChainNodes(ctx_.get(), chain);
    return rc;
  }
};

TEST_F(PkitsPolicy, EveryCaseGivesTheRecordedCode) {
  const char* out = std::getenv("TK_PKITS_OUT");
  // With TK_PKITS_OUT set, each case adds a line with certificate, policies and code; otherwise
  // the stream stays closed and nothing is written.
  std::ofstream dump;
  if (out != nullptr) dump.open(out);
  for (const tk_test::VectorCase& c : cases()) {
    SCOPED_TRACE(c.where());
    const int rc = validate(c);
    if (dump.is_open()) dump << c.text("Cert") << " " << c.text("Policies") << " " << rc << "\n";
    EXPECT_EQ(rc, static_cast<int>(c.number("Code")));
    // Where we differ from the suite, the case says why.
    const bool valid = c.number("Valid") == 1;
    // The code and the verdict are checked apart: a code of 0 with Valid = 0, or a non-zero code
    // with Valid = 1, passes only if the case carries a Departure field.
    if ((rc == 0) != valid) {
      EXPECT_TRUE(c.has("Departure"));
    }
  }
  EXPECT_EQ(vc_.policyProcessing, 1);
}

#ifndef _WIN32
// The suite's verdicts are OpenSSL's too, given the same inputs: the
// suite's CA certificates as untrusted candidates, its trust anchor as the
// only trusted certificate.
TEST(PkitsPolicyOpenssl, OpensslGivesTheSuiteVerdicts) {
  if (pkits_certs().empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  tk_test::TempDir folder;
  const std::string root = folder.file("root.pem");
  const std::string cas = folder.file("cas.pem");
  // The suite's files are DER, while -CAfile reads PEM; PEM also lets many certificates stand one
  // after another in a single file.
  const auto pem = [](const std::string& der, const std::string& to) {
    const auto r = peers_test::run({"openssl", "x509", "-inform", "DER", "-in", der, "-out", to});
    ASSERT_EQ(r.status, 0) << r.output;
  };
  pem(pkits_certs() + "TrustAnchorRootCertificate.crt", root);
  {
    // The block around this stream matters: leaving it closes the file, so the whole bundle is on
    // disk before openssl verify reads it.
    std::ofstream all(cas);
    for (const auto& e : std::filesystem::directory_iterator(pkits_certs())) {
      const std::string name = e.path().filename().string();
      // Leaves the CA certificates. End certificates are no issuers, and the anchor goes in
      // through -CAfile alone.
      if (name.find("EE.crt") != std::string::npos || name.rfind("TrustAnchor", 0) == 0) continue;
      // The same scratch file is overwritten for each certificate, then appended to the bundle.
      const std::string one = folder.file("one.pem");
      pem(e.path().string(), one);
      std::ifstream in(one);
      all << in.rdbuf();
    }
  }
  for (const tk_test::VectorCase& c : cases()) {
    SCOPED_TRACE(c.where());
    const std::string ee = folder.file("ee.pem");
    pem(cert_file(c), ee);
    std::vector<std::string> argv = {"openssl", "verify", "-CAfile", root, "-untrusted", cas,
                                     "-policy_check"};
    if (c.number("Explicit") == 1) argv.push_back("-explicit_policy");
    if (c.number("MappingInhibit") == 1) argv.push_back("-inhibit_map");
    if (c.number("AnyInhibit") == 1) argv.push_back("-inhibit_any");
    std::vector<std::string> oids = policy_oids(c.text("Policies"));
    // 2.5.29.32.0 is the anyPolicy OID of X.509. It replaces the malformed OID that policy_oids
    // makes of "any".
    if (c.text("Policies") == "any") oids = {"2.5.29.32.0"};
    // openssl takes one OID per -policy option, so the option is repeated for each.
    for (const std::string& oid : oids) argv.insert(argv.end(), {"-policy", oid});
    argv.push_back(ee);
    const auto r = peers_test::run(argv);
    // openssl verify exits with 0 only if the path verifies, so the exit status is the verdict.
    EXPECT_EQ(r.status == 0, c.number("Valid") == 1) << r.output;
  }
}
#endif

}  // namespace
}  // namespace validate_test
