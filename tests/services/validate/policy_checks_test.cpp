// Policies and name constraints along the CrossCert path of the test PKI
// (policy 1.2.410.200004.2.1 mapped to 1.2.410.200004.5.4.1.1, explicit
// policy required from the CA on, permitted subtree
// ou=TestPolicy,o=CrossCert,c=KR), and the limit of a policy set.
#include <gtest/gtest.h>

#include "foundation/asn1/oid.h"
#include "services/validate/path_cert_check.h"
#include "services/validate/policy_checks.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

constexpr asn1::OidLiteral kIssuerPolicy = asn1::oid_literal("1.2.410.200004.2.1");
constexpr asn1::OidLiteral kMappedPolicy = asn1::oid_literal("1.2.410.200004.5.4.1.1");

// Runs the per-certificate check by hand, without chain building. The policy and name state lives
// in vc_ and passes from one certificate to the next, so the CA has to be checked before the user.
class PolicyPath : public ValidateTest {
 protected:
  void SetUp() override {
    ValidateTest::SetUp();
    vc_.crlCheckOp = 2;
    // With anyPolicy off, only the OIDs listed in the set are acceptable; the set starts with the
    // issuer's policy alone.
    vc_.initialPolicies.anyPolicy = 0;
    ASSERT_EQ(TI_PolicySetAppend(ctx_.get(), &vc_.initialPolicies, kIssuerPolicy.content()), 0);
  }
  // The CA at index 2 of a three-certificate path, then the user at 3.
  int run(const char* user) {
    auto root = cert("npki-root");
    auto ca = cert("policy-ca");
    // A failure at the CA ends the run, and its code is what the test sees.
    const int rc = TI_CheckPathCert(&vc_, T_PATH_KIND_CA, 2, ca.get(), root.get(), 2, nullptr);
    if (rc != 0) return rc;
    return TI_CheckPathCert(&vc_, T_PATH_KIND_END, 2, cert(user).get(), ca.get(), 3, nullptr);
  }
};

TEST_F(PolicyPath, MappedPoliciesNamesAndExplicitPolicy) {
  EXPECT_EQ(run("user21-sign"), 0);
  // SetUp did not put this OID in the set, so finding it shows that the CA's mapping was applied.
  EXPECT_TRUE(TI_PolicySetContains(&vc_.initialPolicies, kMappedPolicy.content()))
      << "the mapping extends the working initial set";
}

TEST_F(PolicyPath, UnmappedPolicyFailsTheExplicitPolicyCheck) {
  EXPECT_EQ(run("user22-sign"), 50013);
}

// The code differs from the 50013 of a policy failure, so the two causes cannot be confused.
TEST_F(PolicyPath, SubjectOutsideThePermittedSubtree) { EXPECT_EQ(run("user23-sign"), 50020); }

TEST_F(PolicyPath, WithoutThePolicyInTheInitialSetTheMappingDoesNotApply) {
  // Same path and user as in the passing test; only the initial set differs, now holding an
  // unrelated OID.
  TI_PolicySetClear(ctx_.get(), &vc_.initialPolicies);
  ASSERT_EQ(
      TI_PolicySetAppend(ctx_.get(), &vc_.initialPolicies, asn1::oid_literal("1.2.3.4").content()),
      0);
  EXPECT_EQ(run("user21-sign"), 50013);
}

TEST(PolicySets, HoldAtMostFortyNineOids) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  T_POLICY_SET set{0, 0, nullptr};
  for (int i = 0; i < T_POLICY_SET_MAX; ++i) {
    const auto oid = asn1::Oid::from_text("1.2.3." + std::to_string(i));
    ASSERT_EQ(TI_PolicySetAppend(ctx.get(), &set, oid->content()), 0);
  }
  // One more OID is refused with -1, and the count stays at the limit.
  EXPECT_EQ(TI_PolicySetAppend(ctx.get(), &set, asn1::oid_literal("1.2.4").content()), -1);
  EXPECT_EQ(set.count, T_POLICY_SET_MAX);
  T_POLICY_SET copy{0, 0, nullptr};
  ASSERT_EQ(TI_PolicySetCopy(ctx.get(), &set, &copy), 0);
  EXPECT_EQ(copy.count, T_POLICY_SET_MAX);
  // The last OID added is the one a copy that stopped one short would lose.
  EXPECT_TRUE(TI_PolicySetContains(&copy, asn1::Oid::from_text("1.2.3.48")->content()));
  TI_PolicySetClear(ctx.get(), &set);
  TI_PolicySetClear(ctx.get(), &copy);
}

}  // namespace
}  // namespace validate_test
