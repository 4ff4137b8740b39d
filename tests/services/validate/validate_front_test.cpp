// The validation front on the test PKI served by the test directory: chain
// building from the distribution points and the directory-server list,
// basic path validation with CRLs and ARLs, the trusted root, the options
// and the initial policy set.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/asn1/codec.h"
#include "services/ldap/ldap_cache.h"
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_front.h"
#include "support/test_peers.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

// Runs each test against the shared directory with npki-root trusted. The tests steer building and
// validation through vc_, mostly by calling T_SetValidationOptions, and validate() picks the
// changed options up.
class ValidateFront : public ValidateTest {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_DIRECTORY();
    ValidateTest::SetUp();
    const tk_test::Endpoint& dir = tk_test::test_directory();
    // The directory-server list names a server per organisation.
    for (const char* base : {"o=KISA,c=KR", "o=yessign,c=KR", "o=travo,c=KR", "o=CrossCert,c=KR",
                             "o=SignKorea,c=KR", "o=Government of Korea,c=KR"})
      ASSERT_EQ(T_AddDirServer(ctx_.get(), base, dir.host.c_str(), dir.port), 0);
    // The last argument lands in vc_.crlCheckOp: 0 looks at the user's CRL and the CAs' ARLs, 1 at
    // the user's CRL only, 2 at neither. The third turns policy-tree processing on, and the fourth
    // decides whether T_ValidateCertPathByMethod needs an OCSP responder (1) or not (2).
    ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 2, 0), 0);
    trust("npki-root");
  }
  // googletest runs this even when SetUp skipped, and then the pointers are still null from vc_{}.
  // The base TearDown comes last because it unlinks vc_ from ctx_, and the calls before it work on
  // state held in vc_.
  void TearDown() override {
    T_CloseLdapConnections(&vc_);
    T_FreeDirServerList(ctx_.get());
    T_FreeCertChainNodes(ctx_.get(), vc_.trustedRoot);
    vc_.trustedRoot = nullptr;
    T_Free(ctx_.get(), vc_.trustedRootName);
    T_FreePolicyTree(&vc_, vc_.policy.validPolicyTree);
    vc_.policy.validPolicyTree = nullptr;
    vc_.trustedRootName = nullptr;
    ValidateTest::TearDown();
  }

  // Sets the root that a path has to end in. A test may call it again to swap the root, as
  // TheTopMustBeTheTrustedRoot does with gpki-root.
  void trust(const std::string& root) {
    const Bytes der = cert_bytes(root);
    const CSSM_DATA data = view(der);
    ASSERT_EQ(T_SetTrustedRootCert(ctx_.get(), "root", nullptr, &data, nullptr, 0, ""), 0);
  }
  // Builds the chain of a certificate and validates it.
  int validate(const std::string& name, int usage = T_USAGE_SIGNING) {
    const Bytes der = cert_bytes(name);
    const CSSM_DATA data = view(der);
    T_CERT_CHAIN_NODE* chain = nullptr;
    // Building uses the options now in vc_, so a test changes the outcome by setting them first.
    // Validation runs only on a chain that was built, which makes rc the first failure of the two
    // steps.
    int rc = T_BuildCertChain(ctx_.get(), &data, vc_.pathValidationOp, vc_.crlCheckOp, 0, &chain);
    if (rc == 0) rc = T_ValidateCertPath(ctx_.get(), chain, usage);
    length_ = TI_GetChainLength(&vc_, chain);
    // Reached on failure as well, so a partly built chain is released too; chain starts as null
    // for the case where nothing was built.
    T_FreeCertChainNodes(ctx_.get(), chain);
    // The context must report the same code as the call, including 0 after a success that follows
    // an earlier failure.
    EXPECT_EQ(ctx_->lastError, rc);
    return rc;
  }
  int length_ = 0;
};

// Usage 2 asks for signing and 1 for encryption, hence 1 for the -km certificates. The cases share
// one context, so rows that pass after failing ones, such as user11 after user08, also show that
// an error does not carry over into the next validation.
TEST_F(ValidateFront, TheTestPkiUsersAsTheManifestSaysThem) {
  const struct {
    const char* cert;
    int usage;
    int expected;
  } cases[] = {
      {"user01-sign", 2, 0},     {"user01-km", 1, 0},       {"user02-sign", 2, 0},
      {"user03-sign", 2, 0},     {"user04-sign", 2, 50052}, {"user05-sign", 2, 50051},
      {"user06-sign", 2, 50010}, {"user07-sign", 2, 50007}, {"user08-sign", 2, 50007},
      {"user11-sign", 2, 0},     {"user11-km", 1, 0},       {"user12-sign", 2, 0},
      {"user21-sign", 2, 0},     {"user23-sign", 2, 50020}, {"user31-sign", 2, 50096},
      {"user01-sign", 1, 50023},  // a signing key asked to encrypt
      {"yessign-ca", 2, 0},      {"npki-root", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    EXPECT_EQ(validate(c.cert, c.usage), c.expected) << ctx_->detailText2;
  }
}

// The same certificate changes its result with the root alone: gpki01 goes from 50049 to 0 and
// user01 from 0 to 50049 once gpki-root is trusted. The last line is the edge case of a chain
// whose only node is a root, but not the trusted one.
TEST_F(ValidateFront, TheTopMustBeTheTrustedRoot) {
  EXPECT_EQ(validate("gpki01-sign"), 50049) << "a GPKI user under the NPKI root";
  trust("gpki-root");
  EXPECT_EQ(validate("gpki01-sign"), 0);
  EXPECT_EQ(validate("user01-sign"), 50049);
  EXPECT_EQ(validate("npki-root"), 50049) << "a self-signed certificate is not trusted by itself";
}

TEST_F(ValidateFront, WithoutTrustedRoot) {
  T_FreeCertChainNodes(ctx_.get(), vc_.trustedRoot);
  // TearDown frees this pointer again, so it must be null after the free above.
  vc_.trustedRoot = nullptr;
  EXPECT_EQ(validate("user01-sign"), 50088);
  T_SetPublicCaFlag(ctx_.get(), 1);
  T_CERT_CHAIN_NODE* chain = nullptr;
  const Bytes der = cert_bytes("user01-sign");
  const CSSM_DATA data = view(der);
  // The fifth argument, 1 here and 0 in validate(), makes building itself ask for the trusted
  // root. The failure therefore comes from this call and not from a later path check, and chain
  // keeps its null.
  EXPECT_EQ(T_BuildCertChain(ctx_.get(), &data, 1, 0, 1, &chain), 50088);
  EXPECT_EQ(chain, nullptr) << "nothing is fetched before the root is there";
}

// user04 and user31 fail for different lists. With both lists in use, as SetUp leaves it, they
// give 50052 and 50096. Option 2 lets both pass, and option 1 brings back only user04's error,
// since user31's comes from the ARL.
TEST_F(ValidateFront, CrlOptions) {
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 2, 2), 0);
  EXPECT_EQ(validate("user04-sign"), 0) << "no revocation check";
  EXPECT_EQ(validate("user31-sign"), 0);
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 2, 1), 0);
  EXPECT_EQ(validate("user04-sign"), 50052);
  EXPECT_EQ(validate("user31-sign"), 0) << "CA certificates are not looked up in ARLs";
}

TEST_F(ValidateFront, ChainBuildingFetchesIssuersAndCrls) {
  const struct {
    int pathOption;
    int crlOption;
    const char* cert;
    int nodes;
    int crls;
  } cases[] = {
      {1, 0, "user01-sign", 3, 2},  // user and CA covered by the CRL and the root's ARL
      {1, 2, "user01-sign", 3, 0}, {1, 1, "user01-sign", 3, 1},
      {0, 0, "user01-sign", 1, 1},  // only the start certificate's CRL
      {1, 0, "npki-root", 1, 0},    // self-issued: no issuer, no distribution point
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " " + std::to_string(c.pathOption) +
                 std::to_string(c.crlOption));
    const Bytes der = cert_bytes(c.cert);
    const CSSM_DATA data = view(der);
    T_CERT_CHAIN_NODE* chain = nullptr;
    // Options are passed directly here, so the values in vc_ from SetUp do not decide the case.
    ASSERT_EQ(T_BuildCertChain(ctx_.get(), &data, c.pathOption, c.crlOption, 0, &chain), 0);
    int crls = 0;
    // Counts the nodes that carry a CRL. For user01 with options 1 and 0 these are the user and
    // the CA, giving 2 on a chain of 3, as the root carries none.
    for (const T_CERT_CHAIN_NODE* n = chain; n != nullptr; n = n->next) crls += n->crl ? 1 : 0;
    EXPECT_EQ(TI_GetChainLength(&vc_, chain), c.nodes);
    EXPECT_EQ(crls, c.crls);
    // Complete means that building ended as asked, not that a root was reached: the row with path
    // option 0 stops at its single node and still expects 1.
    EXPECT_EQ(vc_.chainComplete, 1);
    // Only the rows with three nodes have an issuer to inspect. It must be byte for byte the CA's
    // certificate, and certFetched tells that it came from the directory rather than from the
    // caller.
    if (c.nodes == 3) {
      EXPECT_EQ(Bytes(chain->next->cert->Data, chain->next->cert->Data + chain->next->cert->Length),
                cert_bytes("yessign-ca"));
      EXPECT_EQ(chain->next->certFetched, 1);
    }
    T_FreeCertChainNodes(ctx_.get(), chain);
  }
}

// Chains given with nodes already in them: an issuer that is already on the
// chain, or a chain at the node bound, ends the building incomplete instead
// of fetching on.
TEST_F(ValidateFront, ChainBuildingStopsAtLoopsAndAtItsBound) {
  // Length counts the given nodes plus whatever was fetched. Two nodes become 3 with the root,
  // while the three of the loop case stay 3. In the last row the issuer of yessign-ca is not on
  // the chain, so the loop check cannot be what stops it and the bound must be.
  const struct {
    std::vector<const char*> nodes;
    int length;
    int complete;
  } cases[] = {
      {{"user01-sign", "yessign-ca"}, 3, 1},                 // the root is fetched
      {{"user01-sign", "yessign-ca", "user01-sign"}, 3, 0},  // user01's issuer is on the chain
      {std::vector<const char*>(T_CHAIN_MAX_NODES + 2, "yessign-ca"), T_CHAIN_MAX_NODES + 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nodes.size());
    // The caller supplies the head node. The first T_AddCertChainEntry fills it and later ones
    // append, which is why two names give two nodes and not three.
    auto* chain =
        static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx_.get(), 1, sizeof(T_CERT_CHAIN_NODE)));
    for (const char* name : c.nodes) {
      const Bytes der = cert_bytes(name);
      const CSSM_DATA data = view(der);
      ASSERT_EQ(T_AddCertChainEntry(ctx_.get(), name, nullptr, &data, nullptr, 0, chain), 0);
    }
    // A null certificate tells building to go on from the nodes already in chain. CRL option 2
    // keeps CRL fetching out of the case.
    ASSERT_EQ(T_BuildCertChain(ctx_.get(), nullptr, 1, 2, 0, &chain), 0);
    EXPECT_EQ(TI_GetChainLength(&vc_, chain), c.length);
    EXPECT_EQ(vc_.chainComplete, c.complete);
    T_FreeCertChainNodes(ctx_.get(), chain);
  }
}

// The chain holds only the user, yet the encoded path has two certificates: the issuers are found
// on the way and the user's own certificate is left out. The order runs from the top down, root
// first and then the CA that issued the user's certificate.
TEST_F(ValidateFront, EncodedCaPath) {
  const Bytes der = cert_bytes("user01-sign");
  const CSSM_DATA data = view(der);
  T_CERT_CHAIN_NODE* chain = nullptr;
  ASSERT_EQ(T_AddCertChainEntry(ctx_.get(), "user", nullptr, &data, nullptr, 0,
                                chain = static_cast<T_CERT_CHAIN_NODE*>(
                                    T_Alloc(ctx_.get(), 1, sizeof(T_CERT_CHAIN_NODE)))),
            0);
  CSSM_DATA out{0, nullptr};
  ASSERT_EQ(T_GetCertPathEncoded(ctx_.get(), chain, &out), 0);
  // Copied out first, because the toolkit's buffer is freed on the next line and decoding comes
  // after that.
  const Bytes encoded(out.Data, out.Data + out.Length);
  T_Free(ctx_.get(), out.Data);
  T_FreeCertChainNodes(ctx_.get(), chain);
  const auto path = asn1::decode<asn1::PCaPubs>(encoded, "PCaPubs");
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->size(), 2u);
  EXPECT_EQ((*path)[0].raw.bytes, cert_bytes("npki-root"));
  EXPECT_EQ((*path)[1].raw.bytes, cert_bytes("yessign-ca"));
}

// Basic path validation narrows the policy set as it walks down the chain. Were that done on
// vc_.initialPolicies itself, the second validation would start from a changed set; the count of 1
// after two runs checks that it is not.
TEST_F(ValidateFront, InitialPoliciesMeetTheMappedPolicyAndStayTheCallers) {
  ASSERT_EQ(T_SetInitialPolicies(ctx_.get(), "1.2.410.200004.2.1", 0), 0);
  EXPECT_EQ(validate("user21-sign"), 0);
  EXPECT_EQ(validate("user22-sign"), 50013);
  EXPECT_EQ(vc_.initialPolicies.count, 1) << "the mapping changed only the working copy";
  ASSERT_EQ(T_SetInitialPolicies(ctx_.get(), "1.2.3.4|", 0), 0);
  EXPECT_EQ(validate("user21-sign"), 50013);
}

// The valid-policy tree on the test PKI: the users' policy meets an initial
// set that names it; another policy fails once an explicit policy is asked
// for, and a path that cannot reach the trusted root is refused.
TEST_F(ValidateFront, PolicyTreeValidation) {
  // Does what validate() does, but through the policy-tree check and with path option 1 fixed. The
  // resulting tree stays in vc_.policy after the chain is freed, so the test has to release it.
  const auto with_policy = [&](const std::string& name) {
    const Bytes der = cert_bytes(name);
    const CSSM_DATA data = view(der);
    T_CERT_CHAIN_NODE* chain = nullptr;
    int rc = T_BuildCertChain(ctx_.get(), &data, 1, vc_.crlCheckOp, 0, &chain);
    if (rc == 0) rc = T_ValidateCertPathWithPolicy(ctx_.get(), chain, T_USAGE_SIGNING);
    T_FreeCertChainNodes(ctx_.get(), chain);
    return rc;
  };
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 1, 2, 0), 0);
  ASSERT_EQ(T_SetInitialPolicies(ctx_.get(), "1.2.410.200004.2.1", 0), 0);
  EXPECT_EQ(with_policy("user01-sign"), 0);
  EXPECT_EQ(vc_.policyProcessing, 1);
  EXPECT_EQ(with_policy("user06-sign"), 50010) << "revoked";
  // Chain building, asked for the trusted root, finds no way up to it.
  EXPECT_EQ(with_policy("gpki01-sign"), 50038);
  // A set that user01 does not meet is no error by itself. Only with initialExplicitPolicy at 1
  // does the same certificate, under the same set, turn from 0 to 50014.
  ASSERT_EQ(T_SetInitialPolicies(ctx_.get(), "1.2.3.4", 0), 0);
  EXPECT_EQ(with_policy("user01-sign"), 0) << "no explicit policy asked for";
  vc_.policy.initialExplicitPolicy = 1;
  EXPECT_EQ(with_policy("user01-sign"), 50014);
  vc_.policy.initialExplicitPolicy = 0;
  T_FreePolicyTree(&vc_, vc_.policy.validPolicyTree);
  // TearDown hands the same pointer to T_FreePolicyTree, so a stale value here would be freed
  // twice.
  vc_.policy.validPolicyTree = nullptr;
}

TEST_F(ValidateFront, SettingTheInitialPolicies) {
  // Pieces are split at bars, empty ones are skipped and repeats are merged: "|1.2.3||1.2.3|"
  // gives one policy. A text with no policy in it is refused with 50045 unless any is 1, in which
  // case null empties the list. In the failing rows the count of 1 is that of the "1.9" set before
  // the call.
  const struct {
    const char* text;
    int any;
    int expected;
    int count;
  } cases[] = {
      {nullptr, 1, 0, 0},       {"", 0, 50045, 1},          {nullptr, 0, 50045, 1},
      {"1.2.3|1.2.4", 0, 0, 2}, {"1.2.3|x.y", 0, 10001, 1}, {"|1.2.3||1.2.3|", 0, 0, 1},
      {"|||", 0, 50045, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // A failed call leaves the set as it was.
    ASSERT_EQ(T_SetInitialPolicies(ctx_.get(), "1.9", 0), 0);
    EXPECT_EQ(T_SetInitialPolicies(ctx_.get(), c.text, c.any), c.expected);
    EXPECT_EQ(vc_.initialPolicies.anyPolicy, c.any);
    EXPECT_EQ(vc_.initialPolicies.count, c.count);
  }
}

// The same single-node chain goes through both calls. With method option 1 a responder is needed
// and the call ends in 50066; with 2 it passes without one. crlCheckOp is read after the failing
// call, since an early return must not leave a changed option behind.
TEST_F(ValidateFront, ByMethodLeavesTheCrlOptionAsItWas) {
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 1, 0), 0);
  const Bytes der = cert_bytes("user01-sign");
  const CSSM_DATA data = view(der);
  T_CERT_CHAIN_NODE* chain =
      static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx_.get(), 1, sizeof(T_CERT_CHAIN_NODE)));
  ASSERT_EQ(T_AddCertChainEntry(ctx_.get(), "user", nullptr, &data, nullptr, 0, chain), 0);
  // No responder is configured.
  EXPECT_EQ(T_ValidateCertPathByMethod(ctx_.get(), chain, nullptr, nullptr, 2), 50066);
  EXPECT_EQ(vc_.crlCheckOp, 0);
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 2, 0), 0);
  EXPECT_EQ(T_ValidateCertPathByMethod(ctx_.get(), chain, nullptr, nullptr, 2), 0);
  T_FreeCertChainNodes(ctx_.get(), chain);
}

// Validation by OCSP against a real responder (openssl ocsp behind the fault
// server), with the certificates' own chains checked by path validation.
TEST_F(ValidateFront, ByMethodAsksTheResponder) {
  TK_SKIP_WITHOUT_PEERS();
  // Must live to the end of the test, because each case may connect to it; its port is known only
  // once it is running.
  const tk_test::FaultServer server("ocsp-openssl-http");
  std::strcpy(vc_.ocsp.defHost, "127.0.0.1");
  std::strcpy(vc_.ocsp.defPath, "/");
  vc_.ocsp.defPort = server.port();
  vc_.ocsp.protocol = 'H';
  vc_.ocsp.method = 'P';
  vc_.ocsp.signBool = 'F';
  vc_.ocsp.signWord = 0;
  // Sets crlCheckOp to 1 so that the check after each case compares against a value other than the
  // 0 that SetUp chose.
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 1, 1), 0);
  const struct {
    const char* cert;
    bool forge;
    int expected;
  } cases[] = {
      {"user01-sign", false, 0},     {"user04-sign", false, 50052}, {"user05-sign", false, 50051},
      {"user07-sign", false, 50007},  // expired: the responder is not asked
      {"user01-sign", true, 50008},   // a forged signature, however good the serial
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + (c.forge ? " forged" : ""));
    Bytes der = cert_bytes(c.cert);
    // The signature is the last field of a DER certificate, so the fifth byte from the end lies
    // inside it. Flipping one bit there keeps the lengths and the serial intact: the certificate
    // still decodes, and the responder would still call its serial good.
    if (c.forge) der[der.size() - 5] ^= 1;
    const CSSM_DATA data = view(der);
    T_CERT_CHAIN_NODE* chain =
        static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx_.get(), 1, sizeof(T_CERT_CHAIN_NODE)));
    ASSERT_EQ(T_AddCertChainEntry(ctx_.get(), "user", nullptr, &data, nullptr, 0, chain), 0);
    EXPECT_EQ(T_ValidateCertPathByMethod(ctx_.get(), chain, nullptr, nullptr, 2), c.expected);
    T_FreeCertChainNodes(ctx_.get(), chain);
    // The caller's settings must survive passing and failing cases alike, or one case would change
    // the conditions of the next.
    EXPECT_EQ(vc_.crlCheckOp, 1);
    EXPECT_EQ(vc_.keyUsageCheckOff, 0);
    EXPECT_EQ(vc_.initialPolicies.anyPolicy, 1);
  }
}

}  // namespace
}  // namespace validate_test
