// The DN of a distribution point's LDAP URL, as the storage layer names CRL
// folders with it.
#include <gtest/gtest.h>

#include <string>

#include "env/alloc.h"
#include "storage/chain/cert_chain_store.h"
#include "storage/chain/cert_dn_text.h"
#include "storage/config/cm_context.h"
#include "support/toolkit_context.h"
#include "validate_fixture.h"

namespace {

TEST(DnFromLdapUrl, Table) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  T_CERTMGR_CONTEXT cm{};
  cm.owner = ctx.get();
  // The DN begins after the slash that ends the host part, which may be empty, and stops at a
  // question mark or the next slash, so a second URL behind it is ignored. Blanks after commas are
  // dropped. A URL without a DN or with another scheme gives -1; null and empty text give 70001.
  const struct {
    const char* url;
    int expected;
    const char* dn;
  } cases[] = {
      {"ldap://ds.yessign.or.kr:389/cn=dp1p1,ou=dp,o=yessign,c=KR", 0,
       "cn=dp1p1,ou=dp,o=yessign,c=KR"},
      {"ldap:///cn=dp1p1, ou=dp,  o=yessign,c=KR?certificateRevocationList;binary", 0,
       "cn=dp1p1,ou=dp,o=yessign,c=KR"},
      {"ldap://host/ou=a,c=KR/ldap://other/ou=b,c=KR", 0, "ou=a,c=KR"},
      {"ldap://host", -1, nullptr},
      {"ldap://host/", -1, nullptr},
      {"http://host/ou=a,c=KR", -1, nullptr},
      {"", 70001, nullptr},
      {nullptr, 70001, nullptr},
  };
  for (const auto& c : cases) {
    // A std::string cannot be built from a null pointer, so the null row needs a label of its own.
    SCOPED_TRACE(c.url ? c.url : "(null)");
    // Null again for each row, so a pointer found afterwards came from this call.
    char* dn = nullptr;
    EXPECT_EQ(T_GetDnFromLdapUrl(&cm, c.url, &dn), c.expected);
    EXPECT_EQ(dn != nullptr, c.dn != nullptr);
    if (dn != nullptr && c.dn != nullptr) {
      EXPECT_EQ(std::string(dn), c.dn);
    }
    T_Free(ctx.get(), dn);
  }
}

// Both texts are allocated for the caller and released through the same toolkit context that cm
// names as its owner. The names are searched for a part, which leaves the order and spelling of
// the attributes open.
TEST(CertDnText, SubjectAndIssuerOfADecodedCertificate) {
  tk_test::ContextPtr ctx = tk_test::open_context();
  T_CERTMGR_CONTEXT cm{};
  cm.owner = ctx.get();
  const auto ca = validate_test::cert("gpki-ca");
  ASSERT_NE(ca, nullptr);
  char* subject = nullptr;
  char* issuer = nullptr;
  ASSERT_EQ(TI_SubjectDNTextOf(&cm, ca.get(), &subject), 0);
  ASSERT_EQ(TI_IssuerDNTextOf(&cm, ca.get(), &issuer), 0);
  EXPECT_NE(std::string(subject).find("CA131100001"), std::string::npos) << subject;
  EXPECT_NE(std::string(issuer).find("GPKIRootCA1"), std::string::npos) << issuer;
  EXPECT_NE(std::string(subject).find("Government of Korea"), std::string::npos) << subject;
  T_Free(ctx.get(), subject);
  T_Free(ctx.get(), issuer);
  char* none = nullptr;
  // A missing context or certificate gives 70000, and the output pointer stays as it was.
  EXPECT_EQ(TI_SubjectDNTextOf(nullptr, ca.get(), &none), 70000);
  EXPECT_EQ(TI_IssuerDNTextOf(&cm, nullptr, &none), 70000);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
