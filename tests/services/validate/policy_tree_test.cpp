// The valid-policy tree on its own: growth by a certificate's policies,
// anyPolicy expansion, mappings (allowed and inhibited), and the cut
// against the initial policy set, in the RFC's terms.
#include <gtest/gtest.h>

#include "services/validate/policy_checks.h"
#include "services/validate/policy_tree.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

asn1::Oid oid(const char* dotted) { return *asn1::Oid::from_text(dotted); }

class PolicyTree : public ValidateTest {
 protected:
  void SetUp() override {
    ValidateTest::SetUp();
    ASSERT_EQ(TI_StartPolicyTree(&vc_), 0);
  }
  void TearDown() override {
    TI_DropPolicyTree(&vc_);
    for (T_POLICY_SET* s : sets_) TI_PolicySetClear(ctx_.get(), s);
    ValidateTest::TearDown();
  }
  // A policy set of dotted OIDs ("2.5.29.32.0" sets the any-policy word).
  T_POLICY_SET* set(std::initializer_list<const char*> oids) {
    auto* s = new T_POLICY_SET{0, 0, nullptr};
    owned_.emplace_back(s);
    sets_.push_back(s);
    for (const char* o : oids) {
      if (std::string(o) == "2.5.29.32.0") s->anyPolicy = 1;
      EXPECT_EQ(TI_PolicySetAppend(ctx_.get(), s, oid(o).content()), 0);
    }
    return s;
  }
  std::vector<std::string> level(int i) {
    std::vector<std::string> out;
    for (const asn1::Oid& o : TI_PolicyTreeLevel(&vc_, i)) out.push_back(o.text());
    return out;
  }
  asn1::PolicyMappings mappings(std::initializer_list<std::pair<const char*, const char*>> m) {
    asn1::PolicyMappings out;
    for (const auto& [from, to] : m) out.push_back({oid(from), oid(to)});
    return out;
  }

  std::vector<std::unique_ptr<T_POLICY_SET>> owned_;
  std::vector<T_POLICY_SET*> sets_;
};

using Strings = std::vector<std::string>;

TEST_F(PolicyTree, PoliciesGrowUnderAnyPolicyAndThenOnlyUnderWhatIsExpected) {
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 1, set({"1.1", "1.2"}), true), 0);
  EXPECT_EQ(level(1), (Strings{"1.1", "1.2"}));
  // 1.3 is expected by no node and there is no anyPolicy node left: the
  // branch of 1.2 dies, and so does everything when nothing matches.
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 2, set({"1.1", "1.3"}), true), 0);
  EXPECT_EQ(level(2), (Strings{"1.1"}));
  EXPECT_EQ(level(1), (Strings{"1.1"}));
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 3, set({"1.3"}), true), 0);
  EXPECT_EQ(vc_.policy.validPolicyTree, nullptr);
}

TEST_F(PolicyTree, AnyPolicyStandsForTheExpectedPoliciesOnlyWhenAllowed) {
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 1, set({"1.1", "2.5.29.32.0"}), true), 0);
  EXPECT_EQ(level(1), (Strings{"1.1", "2.5.29.32.0"}));
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 2, set({"2.5.29.32.0"}), true), 0);
  EXPECT_EQ(level(2), (Strings{"1.1", "2.5.29.32.0"}));
  // Inhibited: anyPolicy in the certificate adds nothing.
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 3, set({"2.5.29.32.0"}), false), 0);
  EXPECT_EQ(vc_.policy.validPolicyTree, nullptr);
}

TEST_F(PolicyTree, MappingReplacesTheExpectedSetOrDeletesWhenInhibited) {
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 1, set({"1.1", "1.2"}), true), 0);
  ASSERT_EQ(TI_MapPolicyTree(&vc_, 1, mappings({{"1.1", "2.1"}, {"1.1", "2.2"}}), true), 0);
  // The mapped-from policy is no longer expected below 1.1.
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 2, set({"1.1", "2.2"}), true), 0);
  EXPECT_EQ(level(2), (Strings{"2.2"}));

  ASSERT_EQ(TI_StartPolicyTree(&vc_), 0);
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 1, set({"1.1", "1.2"}), true), 0);
  ASSERT_EQ(TI_MapPolicyTree(&vc_, 1, mappings({{"1.1", "2.1"}}), false), 0);
  EXPECT_EQ(level(1), (Strings{"1.2"}));
}

TEST_F(PolicyTree, MappingUnderAnyPolicyMakesTheIssuerDomainNode) {
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 1, set({"2.5.29.32.0"}), true), 0);
  ASSERT_EQ(TI_MapPolicyTree(&vc_, 1, mappings({{"1.1", "2.1"}}), true), 0);
  EXPECT_EQ(level(1), (Strings{"2.5.29.32.0", "1.1"}));
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 2, set({"2.1"}), true), 0);
  EXPECT_EQ(level(2), (Strings{"2.1"}));
  EXPECT_EQ(level(1), (Strings{"1.1"}));
}

TEST_F(PolicyTree, MappingsFromOrToAnyPolicyAreRefused) {
  EXPECT_EQ(TI_MapPolicyTree(&vc_, 0, mappings({{"2.5.29.32.0", "2.1"}}), true), -1);
  EXPECT_EQ(TI_MapPolicyTree(&vc_, 0, mappings({{"1.1", "2.5.29.32.0"}}), true), -1);
}

TEST_F(PolicyTree, TheCutKeepsInitialPoliciesAndResolvesAnAnyPolicyLeaf) {
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 1, set({"1.1", "1.2", "2.5.29.32.0"}), true), 0);
  ASSERT_EQ(TI_CutPolicyTree(&vc_, 1, set({"1.2", "1.3"})), 0);
  EXPECT_EQ(level(1), (Strings{"1.2", "1.3"}));

  ASSERT_EQ(TI_StartPolicyTree(&vc_), 0);
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 1, set({"1.1"}), true), 0);
  ASSERT_EQ(TI_CutPolicyTree(&vc_, 1, set({"1.2"})), 0);
  EXPECT_EQ(vc_.policy.validPolicyTree, nullptr);
  // An any-policy initial set keeps whatever is there.
  ASSERT_EQ(TI_StartPolicyTree(&vc_), 0);
  ASSERT_EQ(TI_GrowPolicyTree(&vc_, 1, set({"1.1"}), true), 0);
  ASSERT_EQ(TI_CutPolicyTree(&vc_, 1, set({"2.5.29.32.0"})), 0);
  EXPECT_EQ(level(1), (Strings{"1.1"}));
}

}  // namespace
}  // namespace validate_test
