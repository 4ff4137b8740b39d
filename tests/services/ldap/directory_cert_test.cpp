// Certificates fetched from the test directory: compared byte for byte with
// the fixture files, and the entries that must not give one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "directory_fixture.h"
#include "foundation/text/cp949.h"
#include "plat/ldap.h"
#include "services/ldap/ldap_codes.h"
#include "services/ocsp/ocsp_client.h"

namespace {

using ldap_test::Bytes;
using ldap_test::cert_dn;
using ldap_test::cert_file;
using ldap_test::DirectoryTest;

// Runs certificate fetches against a live test directory and checks the result code, the bytes and
// the number of cached sessions. Most tests go through cert() with a DN, a kind, a usage and an
// access mode; others call the URL, session and collecting functions directly. The fixture's
// context keeps the last error and its detail text, while vc_ holds the cached sessions and the
// chain-building state, so the order of calls within a test matters.
class DirectoryCert : public DirectoryTest {
 protected:
  // The directory check comes first. The test body runs only if this function neither skips nor
  // fails fatally.
  void SetUp() override {
    TK_SKIP_WITHOUT_DIRECTORY();
    DirectoryTest::SetUp();
  }
};

TEST_F(DirectoryCert, CaAndUserCertificatesAreTheFixtureFiles) {
  const struct {
    const char* name;
    const char* entry;  // the manifest certificate whose entry holds it
    // In these rows 0 goes with the roots, 1 with the CAs and 2 with end users.
    int kind;
    // Rows for "km" certificates ask for 1, the others for 2. user01-sign and user01-km share one
    // entry, so only this number decides which of the two comes back.
    int usage;
    int mode;
  } cases[] = {
      {"npki-root", "npki-root", 0, 2, 3},
      {"yessign-ca", "yessign-ca", 1, 2, 3},
      {"travo-ca", "travo-ca", 1, 2, 2},  // plain attribute name asked, ";binary" served
      {"gpki-root", "gpki-root", 0, 2, 1},
      {"user01-sign", "user01-sign", 2, 2, 3},  // after the "NULL" placeholder
      {"user01-km", "user01-sign", 2, 1, 3},    // the key usage picks the value
      {"user11-sign", "user11-sign", 2, 2, 1},  // KCDSA
      {"gpki01-sign", "gpki01-sign", 2, 2, 3},  // signCertificate of a government DN
      {"gpki01-km", "gpki01-sign", 2, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes got;
    // Fatal, so a failed fetch is not followed by a misleading comparison of bytes; the trace
    // names the row.
    ASSERT_EQ(cert(cert_dn(c.entry), c.kind, c.usage, c.mode, &got), 0) << ctx_->detailText2;
    EXPECT_EQ(got, cert_file(c.name));
  }
}

TEST_F(DirectoryCert, AKoreanDnIsSearchedInUtf8) {
  const std::string dn_text = cert_dn("user02-sign");
  // CSSM_DATA has a non-const pointer, hence the cast; the text is passed by length, without its
  // terminating null.
  const CSSM_DATA utf8{static_cast<uint32_t>(dn_text.size()),
                       reinterpret_cast<uint8_t*>(const_cast<char*>(dn_text.data()))};
  char* cp949 = nullptr;
  ASSERT_EQ(T_Utf8ToCp949(ctx_.get(), &utf8, &cp949), 0);
  const tk_test::Block owned(cp949);
  // Pure ASCII is the same in both encodings, so such a DN would pass without any conversion
  // taking place.
  ASSERT_NE(std::string(cp949), dn_text) << "the DN must carry Korean text";
  Bytes got;
  ASSERT_EQ(cert(cp949, 2, 2, 3, &got), 0) << ctx_->detailText2;
  EXPECT_EQ(got, cert_file("user02-sign"));
}

TEST_F(DirectoryCert, EntriesThatGiveNoCertificate) {
  // Several rows ask for the same DN under two kinds. An entry without a certificate gives
  // T_ERR_DIR_NO_CERT for kind 2 but T_ERR_DIR_NO_CA_CERT for kind 1, and a missing entry likewise
  // has a separate code for each kind.
  const struct {
    std::string dn;
    int kind;
    int usage;
    int expected;
  } cases[] = {
      {cert_dn("user05-sign"), 2, 2, T_ERR_DIR_BAD_CERT},    // suspension mark below the entry
      {cert_dn("user07-sign"), 2, 2, T_ERR_DIR_BAD_CERT},    // expired
      {cert_dn("user08-sign"), 2, 2, T_ERR_DIR_BAD_CERT},    // not yet valid
      {cert_dn("yessign-ocsp"), 2, 1, T_ERR_DIR_KEY_USAGE},  // no key-management usage
      {"o=yessign,c=KR", 2, 2, T_ERR_DIR_BAD_DN},            // neither cn= nor ou= first
      {"cn=a=b=c,,", 2, 2, T_ERR_DIR_BAD_DN},                // does not parse
      // user05's mark lies below a user of this entry: not this entry's.
      {"ou=TestBank,ou=personal4IB,o=yessign,c=KR", 2, 2, T_ERR_DIR_NO_CERT},
      {"ou=dp,o=yessign,c=KR", 2, 2, T_ERR_DIR_NO_CERT},
      {"ou=dp,o=yessign,c=KR", 1, 2, T_ERR_DIR_NO_CA_CERT},
      {"cn=Nobody,ou=AccreditedCA,o=yessign,c=KR", 1, 2, T_ERR_DIR_NO_CA_ENTRY},
      // A user's entry not found is that, whatever the attempt's bind.
      {"cn=Nobody,ou=AccreditedCA,o=yessign,c=KR", 2, 2, T_ERR_DIR_NO_ENTRY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dn);
    Bytes got;
    EXPECT_EQ(cert(c.dn, c.kind, c.usage, 3, &got), c.expected);
    // The context must record the same code that the call returned.
    EXPECT_EQ(ctx_->lastError, c.expected);
  }
  Bytes got;
  // This entry is served under other modes, so the refusal comes from the mode alone.
  EXPECT_EQ(cert(cert_dn("yessign-ca"), 1, 2, 8, &got), 50000) << "no access mode 8";
}

// One search brings at most the session's byte limit: past it the search
// is abandoned and nothing of it is kept.
TEST_F(DirectoryCert, ASearchPastItsByteLimitIsRefused) {
  using plat::ldap::SearchStatus;
  // 200 bytes is too little even for the single entry, while 16 << 20 (16,777,216) leaves room for
  // the whole subtree. The larger limit is the control: it shows that the same searches succeed
  // when only the limit changes.
  for (const std::size_t limit : {std::size_t{200}, std::size_t{16} << 20}) {
    SCOPED_TRACE(limit);
    plat::ldap::Limits limits;
    limits.max_bytes = limit;
    plat::ldap::OpenStatus status{};
    auto session = plat::ldap::Session::open(host(), port(), limits, &status);
    ASSERT_NE(session, nullptr);
    // A null name and password make this an anonymous bind.
    ASSERT_TRUE(session->bind(nullptr, nullptr));
    std::vector<plat::ldap::Entry> entries;
    const SearchStatus one = session->search(cert_dn("user01-sign"), plat::ldap::Scope::kBase,
                                             "(objectclass=*)", nullptr, &entries);
    EXPECT_EQ(one, limit == 200 ? SearchStatus::kTooLarge : SearchStatus::kOk);
    EXPECT_EQ(entries.empty(), limit == 200);
    // The same vector is reused, now for a subtree search that must bring more than five entries
    // under the large limit.
    const SearchStatus all = session->search("o=yessign,c=KR", plat::ldap::Scope::kSubtree,
                                             "(objectclass=*)", nullptr, &entries);
    EXPECT_EQ(all, limit == 200 ? SearchStatus::kTooLarge : SearchStatus::kOk);
    EXPECT_EQ(entries.size() > 5, limit != 200);
  }
}

TEST_F(DirectoryCert, NamedBindsReachOnlyConfiguredServers) {
  Bytes got;
  // The server is reachable, but configure_directory() has not run yet. The identical call after
  // it succeeds, so the server list makes the difference.
  EXPECT_EQ(
      cert(cert_dn("yessign-ca"), 1, 2, 4, &got, ldap_test::kAdminDn, ldap_test::kAdminPassword),
      T_ERR_DIR_CONNECT)
      << "a server outside the directory-server list never sees the identity";
  EXPECT_EQ(std::string(ctx_->detailText2), "IP:" + host() + " Port:" + std::to_string(port()));
  configure_directory();
  ASSERT_EQ(
      cert(cert_dn("yessign-ca"), 1, 2, 4, &got, ldap_test::kAdminDn, ldap_test::kAdminPassword),
      0);
  EXPECT_EQ(got, cert_file("yessign-ca"));
  EXPECT_EQ(cert(cert_dn("yessign-ca"), 1, 2, 7, &got, ldap_test::kAdminDn, "wrong"),
            T_ERR_DIR_CONNECT)
      << "a refused bind ends a certificate fetch";
  // A fetch with the right password succeeded earlier in this test, so the zero covers its session
  // as well.
  EXPECT_EQ(cached_sessions(), 0) << "a failed bind leaves no session";
}

TEST_F(DirectoryCert, AnUnreachableServerEndsTheFetch) {
  Bytes got;
  // The last argument replaces the fixture's port; the test relies on nothing listening on port 1.
  // The detail text must name the port that was tried.
  EXPECT_EQ(cert(cert_dn("yessign-ca"), 1, 2, 3, &got, nullptr, nullptr, 1), T_ERR_DIR_CONNECT);
  EXPECT_EQ(std::string(ctx_->detailText2), "IP:" + host() + " Port:1");
}

TEST_F(DirectoryCert, RawValuesThroughAnLdapUrl) {
  const std::string url =
      "ldap://" + host() + ":" + std::to_string(port()) + "/" + cert_dn("yessign-ca");
  CSSM_DATA data{};
  // Kind 4 returns the stored value as it is, which is why it can be compared directly with the
  // file.
  ASSERT_EQ(T_GetCertFromLdapUrl(ctx_.get(), url.c_str(), 4, 2, &data), 0) << ctx_->detailText2;
  EXPECT_EQ(ldap_test::take(&data), cert_file("yessign-ca"));
  // A scheme other than ldap and a null context are each refused with their own code.
  EXPECT_EQ(T_GetCertFromLdapUrl(ctx_.get(), "http://host/x", 4, 2, &data), 70014);
  EXPECT_EQ(T_GetCertFromLdapUrl(nullptr, url.c_str(), 4, 2, &data), 70000);
}

TEST_F(DirectoryCert, EachAttemptBindsAnewAndLeavesOneSession) {
  Bytes got;
  ASSERT_EQ(cert(cert_dn("yessign-ca"), 1, 2, 3, &got), 0);
  ASSERT_EQ(cert(cert_dn("travo-ca"), 1, 2, 3, &got), 0);
  // Two fetches of different entries leave one session, not two.
  EXPECT_EQ(cached_sessions(), 1);
  T_CloseLdapConnections(&vc_);
  EXPECT_EQ(cached_sessions(), 0);
}

TEST_F(DirectoryCert, ChainBuildingAcceptsOnlyTheIssuer) {
  Bytes user = cert_file("user01-sign");
  CSSM_DATA current{static_cast<uint32_t>(user.size()), user.data()};
  // These two fields turn on the issuer check: a fetched CA is accepted only if it issued
  // currentCert. travo-ca can be fetched in other tests but is refused here, because it did not
  // issue user01's certificate.
  vc_.policyProcessing = 1;
  vc_.currentCert = &current;
  Bytes got;
  EXPECT_EQ(cert(cert_dn("yessign-ca"), 1, 2, 1, &got), 0);
  EXPECT_EQ(cert(cert_dn("travo-ca"), 1, 2, 1, &got), T_ERR_DIR_BAD_CERT);
  // vc_ outlives this function, while current and the bytes it points to do not, so the pointer
  // must not stay behind.
  vc_.currentCert = nullptr;
}

TEST_F(DirectoryCert, CollectedCertificatesAreNamedOnce) {
  // Starts as null and is passed by address, so the first round creates the list and the second
  // finds the certificate already in it.
  T_DIR_CERT_ENTRY* list = nullptr;
  for (int round = 0; round < 2; ++round)
    ASSERT_EQ(
        TI_CollectCertFromDirectory(&vc_, host().c_str(), port(), cert_dn("yessign-ca").c_str(), 1,
                                    2, 1, nullptr, nullptr, 0, &list),
        0);
  ASSERT_NE(list, nullptr);
  // A second node here would mean that the repeated round added a duplicate.
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(std::string(list->name), cert_dn("yessign-ca"));
  EXPECT_EQ(Bytes(list->cert->raw.bytes.begin(), list->cert->raw.bytes.end()),
            cert_file("yessign-ca"));
  EXPECT_EQ(cached_sessions(), 1) << "collecting searches share the cached session";
  TI_FreeNamedCerts(&vc_, nullptr, list);
}

// Kinds 3 and 4 collect the stored value into an OCSP certificate list.
TEST_F(DirectoryCert, RawKindsCollectIntoOcspLists) {
  T_OCSP_CERT_ENTRY* list = nullptr;
  for (int round = 0; round < 2; ++round)
    ASSERT_EQ(
        TI_CollectOcspCertFromDirectory(&vc_, host().c_str(), port(), cert_dn("yessign-ca").c_str(),
                                        4, 2, 1, nullptr, nullptr, 0, &list),
        0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(std::string(list->name), cert_dn("yessign-ca"));
  // These lists hold the undecoded bytes, unlike the decoded certificate in the test above.
  EXPECT_EQ(Bytes(list->cert->Data, list->cert->Data + list->cert->Length),
            cert_file("yessign-ca"));
  // No WTLS certificate in that entry; and the decoding kinds go elsewhere.
  EXPECT_NE(
      TI_CollectOcspCertFromDirectory(&vc_, host().c_str(), port(), cert_dn("yessign-ca").c_str(),
                                      3, 2, 1, nullptr, nullptr, 0, &list),
      0);
  EXPECT_EQ(
      TI_CollectOcspCertFromDirectory(&vc_, host().c_str(), port(), cert_dn("yessign-ca").c_str(),
                                      1, 2, 1, nullptr, nullptr, 0, &list),
      T_ERR_CERT_INPUT);
  // The two refused calls were given the same list and must leave its single node as it was.
  EXPECT_EQ(list->next, nullptr);
  T_FreeOcspCertList(ctx_.get(), list);
}

}  // namespace
