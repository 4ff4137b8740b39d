// Every NIST PKITS test under NIST's settings (tests/data/validate/
// pkits_nist.txt): the trust anchor as trusted root, the path through
// T_AddCertChainEntry with each certificate's CRLs in its node (several
// CRLs one after another where its issuer has several), the CRLs of other
// issuers and the certificates beside the path handed in with
// T_AddValidationCrl and T_AddValidationCert, revocation on for every
// certificate, the key-usage check off. The policy entry gives NIST's
// verdict for all of them; the basic entry refuses every invalid path of
// the sections whose invalidity it processes (all but 4.8 to 4.12).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/asn1/codec.h"
#include "foundation/x509/dn_match.h"
#include "services/ldap/ldap_cache.h"
#include "services/validate/cert_chain.h"
#include "services/validate/policy_tree.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "support/test_paths.h"
#include "support/vector_file.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

constexpr const char* kTestPolicyArc = "2.16.840.1.101.3.2.1.48.";

std::string pkits_data() {
#ifdef TK_PYCA_VECTORS
  return tk_test::native_path(TK_PYCA_VECTORS "/x509/PKITS_data/");
#else
  return {};
#endif
}

std::vector<std::string> words(const tk_test::VectorCase& c, const char* field) {
  std::vector<std::string> out;
  if (!c.has(field)) return out;
  std::istringstream in(c.text(field));
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

Bytes read(const std::string& relative) { return peers_test::read_file(pkits_data() + relative); }

// The sections whose invalid paths are invalid for policy reasons alone.
bool policy_section(const std::string& test) {
  for (const char* s : {"4.8.", "4.9.", "4.10.", "4.11.", "4.12."})
    if (test.rfind(s, 0) == 0) return true;
  return false;
}

class PkitsNist : public ValidateTest {
 protected:
  void SetUp() override {
    if (pkits_data().empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    ValidateTest::SetUp();
    // Chain building asks the list for the suite's directory; nothing is
    // fetched from it: every test hands in what it needs.
    ASSERT_EQ(T_AddDirServer(ctx_.get(), "o=Test Certificates 2011,c=US", "127.0.0.1", 1), 0);
    ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 1, 2, 0), 0);
    T_SetPublicCaFlag(ctx_.get(), 1);
    const Bytes anchor = read("certs/TrustAnchorRootCertificate.crt");
    const CSSM_DATA data = view(anchor);
    ASSERT_EQ(T_SetTrustedRootCert(ctx_.get(), "anchor", nullptr, &data, nullptr, 0, ""), 0);
  }
  void TearDown() override {
    T_ClearValidationItems(ctx_.get());
    T_CloseLdapConnections(&vc_);
    T_FreeDirServerList(ctx_.get());
    T_FreeCertChainNodes(ctx_.get(), vc_.trustedRoot);
    vc_.trustedRoot = nullptr;
    T_FreePolicyTree(&vc_, vc_.policy.validPolicyTree);
    vc_.policy.validPolicyTree = nullptr;
    ValidateTest::TearDown();
  }

  void set_policies(const tk_test::VectorCase& c) {
    const std::string policies = c.text("Policies");
    if (policies == "any") {
      ASSERT_EQ(T_SetInitialPolicies(ctx_.get(), nullptr, 1), 0);
    } else {
      std::string joined;
      for (const std::string& arc : words(c, "Policies"))
        joined += (joined.empty() ? "" : "|") + std::string(kTestPolicyArc) + arc;
      ASSERT_EQ(T_SetInitialPolicies(ctx_.get(), joined.c_str(), 0), 0);
    }
    vc_.policy.initialExplicitPolicy = static_cast<int>(c.number("Explicit"));
    vc_.policy.initialPolicyMappingInhibit = static_cast<int>(c.number("MappingInhibit"));
    vc_.policy.initialAnyPolicyInhibit = static_cast<int>(c.number("AnyInhibit"));
  }

  // The chain from the end certificate up: each node with the CRLs of its
  // certificate's issuer, one after another; the other CRLs and the
  // certificates beside the path go beside the chain.
  T_CERT_CHAIN_NODE* chain_of(const tk_test::VectorCase& c) {
    T_ClearValidationItems(ctx_.get());
    std::vector<Bytes> crls;
    for (const std::string& name : words(c, "Crls")) crls.push_back(read("crls/" + name + ".crl"));
    std::vector<bool> placed(crls.size(), false);
    auto* chain =
        static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx_.get(), 1, sizeof(T_CERT_CHAIN_NODE)));
    const std::vector<std::string> path = words(c, "Path");
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const Bytes der = read("certs/" + *it + ".crt");
      const auto cert = decode_cert(der);
      Bytes mine;
      for (std::size_t i = 0; i < crls.size(); ++i) {
        const auto list = asn1::decode<asn1::CertificateList>(crls[i], "CertificateList");
        if (placed[i] || !list || cert == nullptr ||
            !tk::x509::names_match(list->tbsCertList.issuer, cert->tbsCertificate.issuer))
          continue;
        mine.insert(mine.end(), crls[i].begin(), crls[i].end());
        placed[i] = true;
      }
      const CSSM_DATA data = view(der);
      const CSSM_DATA crl = view(mine);
      EXPECT_EQ(T_AddCertChainEntry(ctx_.get(), it->c_str(), nullptr, &data, nullptr, 0, chain), 0);
      T_CERT_CHAIN_NODE* last = chain;
      while (last->next != nullptr) last = last->next;
      if (!mine.empty()) last->crl = TI_CopyDataRecord(ctx_.get(), &crl);
    }
    for (std::size_t i = 0; i < crls.size(); ++i) {
      const CSSM_DATA data = view(crls[i]);
      if (!placed[i]) {
        EXPECT_EQ(T_AddValidationCrl(ctx_.get(), &data), 0);
      }
    }
    for (const std::string& name : words(c, "Others")) {
      const Bytes der = read("certs/" + name + ".crt");
      const CSSM_DATA data = view(der);
      EXPECT_EQ(T_AddValidationCert(ctx_.get(), &data), 0);
    }
    return chain;
  }

  int run(const tk_test::VectorCase& c, bool withPolicy) {
    set_policies(c);
    T_CERT_CHAIN_NODE* chain = chain_of(c);
    const int rc = withPolicy ? T_ValidateCertPathWithPolicy(ctx_.get(), chain, T_USAGE_SIGNING)
                              : T_ValidateCertPath(ctx_.get(), chain, T_USAGE_SIGNING);
    T_FreeCertChainNodes(ctx_.get(), chain);
    return rc;
  }
};

TEST_F(PkitsNist, EveryTestUnderItsSettings) {
  const auto cases = tk_test::load_vector_file(tk_test::data_path("validate/pkits_nist.txt"));
  ASSERT_GE(cases.size(), 249u);
  // TK_PKITS_OUT=<file> writes the codes the run gave.
  const char* out = std::getenv("TK_PKITS_OUT");
  std::ofstream dump;
  if (out != nullptr) dump.open(out);
  for (const tk_test::VectorCase& c : cases) {
    const std::string test = c.text("Test");
    SCOPED_TRACE(test + " " + c.where());
    const bool valid = c.number("Valid") == 1;
    const int code = run(c, true);
    const int basic = run(c, false);
    if (dump.is_open()) dump << test << " " << code << " " << basic << "\n";
    EXPECT_EQ(code == 0, valid) << "policy entry " << code;
    EXPECT_EQ(code, static_cast<int>(c.number("Code")));
    EXPECT_EQ(basic, static_cast<int>(c.number("Basic")));
    if (!valid && !policy_section(test)) {
      EXPECT_NE(basic, 0) << "an invalid path passes the basic entry";
    }
  }
}

}  // namespace
}  // namespace validate_test
