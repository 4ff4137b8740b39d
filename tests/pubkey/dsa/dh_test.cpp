// Diffie-Hellman: the parameter classes of each generator, agreement, and
// the peer values that are refused.
#include "pubkey/dsa/dh.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>

#include "pubkey/dsa/dl_keys.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "pubkey/prime/prime.h"

namespace {

using tk_test::MpValue;

// Puts DH_InitState ahead of any use of the state. Copying is disabled, and tests that need the
// same parameters copy p and g number by number.
struct State {
  State() { DH_InitState(&s); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  DH_STATE s;
};

TEST(DiffieHellman, ParameterClassOfEachGenerator) {
  struct Case {
    uint32_t g;
    uint32_t modulus, residue;
  };
  // These residues make g a non-residue: 11 mod 24 means p = 3 mod 8 for g = 2, and 3 mod 10 means
  // p = 3 mod 5 for g = 5. With p and (p - 1) / 2 both prime, g then generates the whole group.
  // Small examples are p = 11 for 2 and p = 23 for 5.
  for (const Case& c : {Case{2, 24, 11}, Case{5, 10, 3}}) {
    State st;
    ASSERT_EQ(DH_GenerateParams(&st.s, 128, c.g), 1);
    EXPECT_EQ(MP_BitLength(&st.s.p), 128);
    EXPECT_EQ(MP_ModWord(&st.s.p, c.modulus), c.residue);
    MpValue half;
    // p is odd, so the shift gives (p - 1) / 2.
    MP_ShiftRight1(half, &st.s.p);
    EXPECT_EQ(MP_IsProbablePrime(&st.s.p, 10), 1);
    EXPECT_EQ(MP_IsProbablePrime(half, 10), 1);
    EXPECT_EQ(MP_Compare(&st.s.g, MpValue(c.g == 2 ? "2" : "5")), 0);
  }
  State refused;
  // Generator 3 and a size of 63 bits are both refused, and p is still zero afterwards.
  EXPECT_EQ(DH_GenerateParams(&refused.s, 256, 3), 0);
  EXPECT_EQ(DH_GenerateParams(&refused.s, 63, 2), 0);
  EXPECT_EQ(MP_BitLength(&refused.s.p), 0);
}

class DhAgreement : public testing::Test {
 protected:
  // The prime search is the slow part, so one set of parameters is generated for the whole suite.
  static void SetUpTestSuite() {
    params_ = std::make_unique<State>();
    ASSERT_EQ(DH_GenerateParams(&params_->s, 128, 5), 1);
  }
  static void TearDownTestSuite() { params_.reset(); }
  // Copies only p and g. Each side still has to make its own x and y.
  static void share(DH_STATE* into) {
    MP_Copy(&into->p, &params_->s.p);
    MP_Copy(&into->g, &params_->s.g);
  }

 private:
  static std::unique_ptr<State> params_;
};

std::unique_ptr<State> DhAgreement::params_;

TEST_F(DhAgreement, BothSidesAgree) {
  State a, b;
  share(&a.s);
  share(&b.s);
  std::array<uint8_t, 32> secret{};
  EXPECT_EQ(DH_ComputeKey(secret.data(), &b.s.y, &a.s), -1);  // no private value yet
  ASSERT_EQ(DH_GenerateKey(&a.s, 0), 1);
  // The second argument sets the bit length of the private value, which the next check expects to
  // be exact.
  ASSERT_EQ(DH_GenerateKey(&b.s, 100), 1);
  EXPECT_EQ(MP_BitLength(&b.s.x), 100);

  std::array<uint8_t, 32> ab{}, ba{};
  const int32_t abLength = DH_ComputeKey(ab.data(), &b.s.y, &a.s);
  const int32_t baLength = DH_ComputeKey(ba.data(), &a.s.y, &b.s);
  ASSERT_GT(abLength, 0);
  ASSERT_EQ(abLength, baLength);
  EXPECT_EQ(tk_test::to_hex({ab.data(), static_cast<std::size_t>(abLength)}),
            tk_test::to_hex({ba.data(), static_cast<std::size_t>(baLength)}));

  // The private value is made once; a second key generation keeps it.
  MpValue y;
  MP_Copy(y, &a.s.y);
  ASSERT_EQ(DH_GenerateKey(&a.s, 0), 1);
  EXPECT_EQ(MP_Compare(y, &a.s.y), 0);
}

// 0, 1 and p - 1 would fix the secret at 0, 1 or +-1; p and beyond are no
// group elements.
TEST_F(DhAgreement, PeerValuesOutsideTwoToPMinusTwo) {
  State st;
  share(&st.s);
  ASSERT_EQ(DH_GenerateKey(&st.s, 0), 1);
  const MP_INT* p = &st.s.p;
  MpValue zero, one, two, pm1, pm2, pp1, minusTwo;
  MP_SetWord(one, 1);
  MP_SetWord(two, 2);
  MP_SubWord(pm1, p, 1);
  MP_SubWord(pm2, p, 2);
  MP_AddWord(pp1, p, 1);
  MP_SetWord(minusTwo, 2);
  // The magnitude 2 alone would be in range, so this value is refused only if the sign is looked
  // at.
  minusTwo.get()->sign = 1;
  std::array<uint8_t, 32> secret{};
  for (const MP_INT* refused : std::initializer_list<const MP_INT*>{
           zero.get(), one.get(), pm1.get(), p, pp1.get(), minusTwo.get()}) {
    EXPECT_EQ(DH_ComputeKey(secret.data(), refused, &st.s), -1)
        << tk_test::to_hex(tk_test::octets(refused));
  }
  // The two ends of the accepted range, each next to a refused value: 2 beside 1, and p - 2 beside
  // p - 1.
  for (const MP_INT* taken : std::initializer_list<const MP_INT*>{two.get(), pm2.get()})
    EXPECT_GT(DH_ComputeKey(secret.data(), taken, &st.s), 0);
}

}  // namespace
