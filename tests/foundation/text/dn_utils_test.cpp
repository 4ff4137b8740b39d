/*
 * Checks how single values are read out of a distinguished name, how its organisation is
 * classified, and how its parts are put in reverse order. One table runs the common name, unit,
 * organisation and government calls over the same text, so each row shows where they differ.
 * Allocated results pass through part() and caller-buffer results through org(). Flags start at 7,
 * which is neither 0 nor 1, so an untouched output shows.
 */
#include "foundation/text/dn_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "env/result.h"
#include "support/toolkit_context.h"

namespace {

using tk_test::Block;

constexpr const char* kNone = "(none)";

std::string part(T_CONTEXT* ctx, int (*get)(T_CONTEXT*, const char*, char**), const char* dn,
                 int* rc) {
  char* out = nullptr;
  *rc = get(ctx, dn, &out);
  // The returned string is built before owner is destroyed, so the text is copied while the block
  // is still held.
  const Block owner(out);
  return out != nullptr ? out : kNone;
}

std::string org(T_CONTEXT* ctx, const char* dn, int* rc) {
  // T_GetOrgFromDN is given no size, so an organisation read through here must stay below 600
  // bytes. The zero fill makes a call that writes nothing read as empty text.
  char buffer[600] = {};
  *rc = T_GetOrgFromDN(ctx, dn, buffer);
  return buffer;
}

struct DnCase {
  const char* dn;
  const char* cn;
  const char* ou;
  const char* org;
  int government;  // -1: the caller's preset stays
};

// An unescaped plus ends a value, so A+serialNumber=1 gives A. Without o= the first dc= value
// serves as organisation. Units come back with ASCII letters raised, but 0x61 stays as it is when
// it is the second byte of a double-byte character. That literal is split because the hex escape
// would otherwise take in the letters after it.
const DnCase kCases[] = {
    {"cn=Hong Gildong()0001,ou=people,o=Government of Korea,c=KR", "Hong Gildong()0001", "PEOPLE",
     "Government of Korea", 1},
    {"cn=A+serialNumber=1,o=X", "A", kNone, "X", 0},
    {"CN=Kim,OU=Dev,O=Corp,C=KR", "Kim", "DEV", "Corp", 0},
    // Only "cn=" and "CN=" announce a common name; the value is then the first
    // in any case.
    {"Cn=Lee,o=Public of Korea,c=KR", kNone, kNone, "Public of Korea", 1},
    {"Cn=Lee,cn=Kim,o=Public of Korea,c=KR", "Lee", kNone, "Public of Korea", 1},
    {"cn=x,dc=example,dc=com", "x", kNone, "example", 0},
    {"cn=x,ou=y,c=KR", "x", "Y", "c=KR", 0},
    {"cn=x,c=KR", "x", kNone, "", -1},
    {"ou=Sales,o=PRIVATE OF KOREA", kNone, "SALES", "PRIVATE OF KOREA", 1},
    {"cn= Park  Jisung ,ou=,o=Corp", "Park Jisung", "", "Corp", 0},
    // The formatter escapes commas in UTF-8 common names.
    {"cn=Kim\\, Lee,ou=x,o=y", "Kim, Lee", "X", "y", 0},
    {"cn=Kim\\,Lee\\+1+sn=2,o=y", "Kim, Lee+1", kNone, "y", 0},
    // Korean values keep their double-byte characters whole.
    {"cn=\xc8\xab\xb1\xe6\xb5\xbf,ou=\x81\x61"
     "ab,o=\xc7\xd1\xb1\xb9",
     "\xc8\xab\xb1\xe6\xb5\xbf",
     "\x81\x61"
     "AB",
     "\xc7\xd1\xb1\xb9", 0},
};

TEST(DnParts, CommonNameUnitOrganisationAndGovernment) {
  auto ctx = tk_test::open_context();
  for (const DnCase& c : kCases) {
    int rc = 0;
    EXPECT_EQ(part(ctx.get(), T_GetCNFromDN, c.dn, &rc), c.cn) << c.dn;
    // This compares addresses, not text, so a row without a value must use kNone itself. An empty
    // value such as ou= counts as found and gives 0.
    EXPECT_EQ(rc, c.cn == kNone ? -1 : 0) << c.dn;
    EXPECT_EQ(ctx->lastError, rc);
    EXPECT_EQ(part(ctx.get(), T_GetOUFromDN, c.dn, &rc), c.ou) << c.dn;
    EXPECT_EQ(rc, c.ou == kNone ? -1 : 0) << c.dn;
    EXPECT_EQ(ctx->lastError, rc);
    EXPECT_EQ(org(ctx.get(), c.dn, &rc), c.org) << c.dn;
    EXPECT_EQ(rc, 0);
    int government = 7;
    EXPECT_EQ(T_IsGPKIDN(ctx.get(), c.dn, &government), 0) << c.dn;
    EXPECT_EQ(government, c.government == -1 ? 7 : c.government) << c.dn;
  }
}

TEST(DnParts, OrganisationWithoutKeywordLeavesTheResultAlone) {
  auto ctx = tk_test::open_context();
  // A missing organisation is a success that stores nothing, so this preset has to survive both
  // calls.
  ctx->lastError = 40010;
  int rc = 1;
  EXPECT_EQ(org(ctx.get(), "cn=x,c=KR", &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ctx->lastError, 40010);
  EXPECT_EQ(org(ctx.get(), "", &rc), "");
  EXPECT_EQ(ctx->lastError, 40010);
}

TEST(DnParts, AccreditedCaMatchesTheWholeValueIgnoringCase) {
  auto ctx = tk_test::open_context();
  // The value must match from end to end: extra text after a listed name gives 0. A dc= value is
  // matched when there is no o=.
  const std::pair<const char*, int> cases[] = {
      {"o=YESSIGN,c=KR", 1}, {"ou=x,o=CrossCert,c=KR", 1}, {"o=kica", 1},
      {"o=NCASign", 1},      {"o=signkorea", 1},           {"o=TradeSign,c=kr", 1},
      {"o=yessign ca", 0},   {"o=KISA,c=KR", 0},           {"dc=yessign,dc=or", 1},
  };
  for (const auto& [dn, expected] : cases) {
    int accredited = 7;
    EXPECT_EQ(T_IsAccreditedCADN(ctx.get(), dn, &accredited), 0) << dn;
    EXPECT_EQ(accredited, expected) << dn;
  }
}

TEST(DnParts, BadArguments) {
  auto ctx = tk_test::open_context();
  char* out = nullptr;
  int flag = 7;
  char buffer[8] = {};
  EXPECT_EQ(T_GetCNFromDN(ctx.get(), "", &out), T_ERR_INPUT);
  EXPECT_EQ(T_GetCNFromDN(ctx.get(), nullptr, &out), T_ERR_INPUT);
  EXPECT_EQ(T_GetOUFromDN(ctx.get(), "", &out), T_ERR_INPUT);
  EXPECT_EQ(T_GetOrgFromDN(ctx.get(), nullptr, buffer), T_ERR_INPUT);
  EXPECT_EQ(T_IsGPKIDN(ctx.get(), nullptr, &flag), T_ERR_INPUT);
  EXPECT_EQ(flag, 7);
  // Checked before the calls with a null context, which return -1 and have no context to store a
  // code in.
  EXPECT_EQ(ctx->lastError, T_ERR_INPUT);
  EXPECT_EQ(T_GetCNFromDN(nullptr, "cn=x", &out), -1);
  EXPECT_EQ(T_GetOUFromDN(nullptr, "ou=x", &out), -1);
  EXPECT_EQ(T_GetOrgFromDN(nullptr, "o=x", buffer), -1);
  EXPECT_EQ(T_IsGPKIDN(nullptr, "o=x", &flag), -1);
  EXPECT_EQ(T_IsAccreditedCADN(nullptr, "o=x", &flag), -1);
  EXPECT_EQ(out, nullptr);
}

TEST(DnParts, LongNamesHaveNoLimit) {
  auto ctx = tk_test::open_context();
  const std::string long_org(700, 'G');
  // The 700-byte organisation is reached only through T_IsGPKIDN, since org() has room for 600
  // bytes.
  const std::string dn =
      "cn=" + std::string(600, 'n') + ",ou=" + std::string(300, 'u') + ",o=" + long_org;
  int rc = 0;
  EXPECT_EQ(part(ctx.get(), T_GetCNFromDN, dn.c_str(), &rc), std::string(600, 'n'));
  EXPECT_EQ(part(ctx.get(), T_GetOUFromDN, dn.c_str(), &rc), std::string(300, 'U'));
  int government = 7;
  EXPECT_EQ(T_IsGPKIDN(ctx.get(), dn.c_str(), &government), 0);
  EXPECT_EQ(government, 0);
}

TEST(ReverseDnComponents, ReversesEveryCommaPart) {
  struct Case {
    const char* text;
    const char* separator;
    const char* reversed;
    // What remains of the input afterwards, as the call ends it at the first comma.
    const char* cut;
  };
  const Case cases[] = {
      {"cn=x,ou=y,o=z,c=KR", ",", "c=KR,o=z,ou=y,cn=x", "cn=x"},
      {"cn=x, ou=y,  o=z", "|", "o=z|ou=y|cn=x", "cn=x"},
      {"ou=Sales,Marketing,o=Corp", ",", "o=Corp,Marketing,ou=Sales", "ou=Sales"},
      {"o=z", ",", "o=z", "o=z"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // The result is appended to what the buffer already holds, so the buffer must start as a
    // terminated string.
    char out[64] = "<";
    EXPECT_EQ(TI_ReverseDNComponents(nullptr, text.data(), c.separator, out), 0);
    EXPECT_EQ(std::string(out), std::string("<") + c.reversed) << c.text;
    EXPECT_STREQ(text.c_str(), c.cut);
  }
  char out[8] = {};
  char text[] = "a,b";
  EXPECT_EQ(TI_ReverseDNComponents(nullptr, nullptr, ",", out), -1);
  EXPECT_EQ(TI_ReverseDNComponents(nullptr, text, nullptr, out), -1);
  EXPECT_EQ(TI_ReverseDNComponents(nullptr, text, ",", nullptr), -1);
}

}  // namespace
