// Known answers computed with Python's integers (tests/data/pubkey/
// mp-arith.txt): the portable check of the arithmetic, run in every build.
// Exponentiations with odd moduli also go through both limb widths of the
// kernel, so a 64-bit build checks the 32-bit kernel as well, and on every
// code path of the processor (the 64-bit kernel's products go by ADX rows
// from eight limbs where it has BMI2 and ADX).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pubkey/mp/mont_kernel_internal.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_mod.h"
#include "pubkey/mp/mp_values.h"
#include "support/cpu_paths.h"
#include "support/test_paths.h"
#include "support/vector_file.h"

namespace {

using tk_test::MpValue;
using tk_test::VectorCase;

std::string signed_hex(const VectorCase& c, const std::string& name) {
  std::string hex = tk_test::to_hex(c.bytes(name));
  hex.erase(0, hex.find_first_not_of('0'));
  if (hex.empty()) return "0";
  return (c.has("Neg" + name) && c.number("Neg" + name) == 1 ? "-" : "") + hex;
}

MpValue value(const VectorCase& c, const std::string& name) { return MpValue(signed_hex(c, name)); }

// g^e mod m by the kernel of the given limb width, as hex.
template <class L>
std::string kernel_power(const MpValue& g, const MpValue& e, const MpValue& m,
                         mp::detail::Exponent kind) {
  MpValue base;
  MP_Mod(base, g, m);
  if (base.get()->sign != 0) MP_Add(base, base, m);
  std::vector<uint32_t> out(static_cast<std::size_t>(m.get()->used));
  mp::detail::mont_power<L>(out.data(), base.get()->words, base.get()->used, e.get()->words,
                            e.get()->used, MP_BitLength(e), m.get()->words, m.get()->used, kind);
  MpValue r;
  MP_Copy(r, MpValue::of_words(0, out));
  return r.hex();
}

void run(const VectorCase& c) {
  const std::string op = c.text("Op");
  const std::string want = signed_hex(c, "R");
  MpValue r;
  if (op == "add" || op == "sub" || op == "mul" || op == "gcd" || op == "lcm") {
    const MpValue a = value(c, "A"), b = value(c, "B");
    using Binary = int (*)(MP_INT*, const MP_INT*, const MP_INT*);
    const Binary f = op == "add"   ? MP_Add
                     : op == "sub" ? MP_Sub
                     : op == "mul" ? MP_Mul
                     : op == "gcd" ? MP_Gcd
                                   : MP_Lcm;
    ASSERT_EQ(f(r, a, b), 1);
  } else if (op == "sqr") {
    ASSERT_EQ(MP_Sqr(r, value(c, "A")), 1);
  } else if (op == "divmod") {
    MpValue q;
    ASSERT_EQ(MP_DivMod(q, r, value(c, "A"), value(c, "B")), 1);
    EXPECT_EQ(q.hex(), signed_hex(c, "Q")) << c.where();
  } else if (op == "shl" || op == "shr") {
    const auto n = static_cast<int32_t>(c.number("N"));
    ASSERT_EQ((op == "shl" ? MP_ShiftLeft : MP_ShiftRight)(r, value(c, "A"), n), 1);
  } else if (op == "modinv") {
    const int found = MP_ModInverse(r, value(c, "A"), value(c, "M"));
    EXPECT_EQ(found, want != "0" ? 1 : 0) << c.where();
  } else if (op == "modexp") {
    const MpValue g = value(c, "A"), e = value(c, "E"), m = value(c, "M");
    MpValue p;
    ASSERT_EQ(MP_ModExpPublic(p, g, e, m), 1) << c.where();
    EXPECT_EQ(p.hex(), want) << "public exponent, " << c.where();
    ASSERT_EQ(MP_ModExp(r, g, e, m), 1) << c.where();
    if ((m.get()->words[0] & 1u) != 0 && MP_BitLength(e) > 0 && MP_BitLength(m) > 1) {
      for (const auto kind : {mp::detail::Exponent::kPublic, mp::detail::Exponent::kSecret}) {
        EXPECT_EQ(kernel_power<uint32_t>(g, e, m, kind), want) << "32-bit kernel, " << c.where();
#if defined(TK_MP_HAVE_U128)
        EXPECT_EQ(kernel_power<uint64_t>(g, e, m, kind), want) << "64-bit kernel, " << c.where();
#endif
      }
    }
  } else {
    FAIL() << "unknown operation " << op << " at " << c.where();
  }
  EXPECT_EQ(r.hex(), want) << op << " at " << c.where();
  EXPECT_TRUE(tk_test::is_normal(r)) << c.where();
}

TEST(MpKnownAnswers, EveryCaseOfTheFile) {
  const auto cases = tk_test::load_vector_file(tk_test::data_path("pubkey/mp-arith.txt"));
  ASSERT_GE(cases.size(), 80u);
  tk_test::on_every_cpu_path([&] {
    for (const auto& c : cases) run(c);
  });
}

}  // namespace
