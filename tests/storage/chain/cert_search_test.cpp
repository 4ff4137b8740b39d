// Certificates of other parties: on the hard disk and a removable disk,
// within one record's folder, from the test directory, and the server
// certificate kept with the product.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain_fixture.h"
#include "plat/system.h"
#include "services/cms/named_cert.h"
#include "storage/chain/cert_search.h"

namespace chain_test {
namespace {

using Found = std::vector<std::pair<std::string, Bytes>>;

// Copied to the hard disk by SetUp, as user07 is; the tests ask for both the sign and the km
// certificate of this DN.
const std::string kUser01 =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
// SetUp leaves this user off the hard disk, so its certificate can only come from the directory or
// from a disk that a test adds itself.
const std::string kUser03 =
    "cn=TestUser03()0061234567890103,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const std::string kUser07 =
    "cn=TestUser07()0061234567890107,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
// Its o=Elsewhere,c=KR matches neither base DN of the fixture's configuration (o=yessign,c=KR and
// o=KISA,c=KR), which is what makes a directory search end with 70014.
const std::string kNoServer = "cn=Nobody,o=Elsewhere,c=KR";

// The two users are copied under the folder that the fixture's configuration gives as MPATH of the
// yessign hard-disk medium, so the searches reach them through the configuration and not through a
// path passed in. The searches put their results in found_, which take() turns into plain values
// for comparison.
class CertSearch : public ChainTest {
 protected:
  void SetUp() override {
    ChainTest::SetUp();
    // A skip or a failed ASSERT in the base SetUp only leaves that function. Without this check
    // the copying would go on with no started context.
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* user : {"user01", "user07"})
      tk_test::copy_user_set(ctx(), user, drive_.path("NPKI\\yessign\\USER\\" + dn_of(user)));
  }
  void TearDown() override {
    // Frees what a failed ASSERT may have left before take() ran; after take() the pointer is
    // null.
    T_FreeNamedCertList(ctx(), found_);
    // The drive is set without a context, so it would outlast this test's toolkit. Going back to C
    // keeps the removable-disk test from steering later searches.
    TI_SetCertSearchDrive('C');
    ChainTest::TearDown();
  }
  std::string dn_of(const char* user) {
    return tk_test::system_text(ctx(), tk_test::pki_user(user)["dn"].text());
  }
  // Empties found_ as well as copying it: the list is freed and the pointer set to null, so the
  // next search starts with no list and TearDown does not free the same nodes again. An entry
  // without a name comes out as an empty string.
  Found take() {
    Found out;
    for (auto* n = found_; n != nullptr; n = n->next)
      out.emplace_back(n->name ? n->name : "", Bytes(n->cert.Data, n->cert.Data + n->cert.Length));
    T_FreeNamedCertList(ctx(), found_);
    found_ = nullptr;
    return out;
  }

  T_NAMED_CERT_ENTRY* found_ = nullptr;
};

TEST_F(CertSearch, LocalSearchByDn) {
  // No names at all, whether "" or a lone separator, is a success with an empty list, while a null
  // pointer is an error. The last row has a usable name, so its 40003 comes from usage 5.
  const struct {
    const char* names;
    int usage;
    int mode;
    int expected;
    Found found;
  } cases[] = {
      {"", 3, 1, 0, {}},
      {nullptr, 3, 1, 120010, {}},
      {"|", 3, 1, 0, {}},
      {"x", 5, 1, 40003, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names ? c.names : "(null)");
    EXPECT_EQ(T_FindCerts(ctx(), c.names, c.usage, c.mode, &found_), c.expected);
    EXPECT_EQ(take(), c.found);
  }
  // Repeated names are searched once.
  const std::string twice = kUser01 + "|" + upper(kUser01);
  // The second name differs from the first only in case and counts as the same DN. One entry comes
  // back, under the spelling given first.
  ASSERT_EQ(T_FindCerts(ctx(), twice.c_str(), 3, 1, &found_), 0);
  EXPECT_EQ(take(), (Found{{kUser01, cert_file("user01-sign")}}));
  // The beginning of a DN finds the certificate; an expired certificate
  // found by DN is still handed out.
  ASSERT_EQ(T_FindCerts(ctx(), "cn=TestUser07()0061234567890107", 3, 1, &found_), 0);
  // The entry carries the text that was searched for, not the full subject DN of the certificate.
  EXPECT_EQ(take(), (Found{{"cn=TestUser07()0061234567890107", cert_file("user07-sign")}}));
}

TEST_F(CertSearch, LocalOnlyFindsNothingWithoutAskingTheDirectories) {
  // Natively the directory would answer for user03; a directory search
  // would also end at the name without a server with 70014.
  const std::string names = kUser03 + "|" + kNoServer;
  EXPECT_EQ(T_FindCerts(ctx(), names.c_str(), 3, 1, &found_), 70006);
  EXPECT_TRUE(take().empty());
}

TEST_F(CertSearch, DirectoriesForTheNamesNotFoundLocally) {
  const std::string names = kUser01 + "|" + kUser03;
  // Mode 0 joins both sources: user01 comes from the disk, user03 from the directory, and the
  // entries keep the order of the names.
  ASSERT_EQ(T_FindCerts(ctx(), names.c_str(), 3, 0, &found_), 0) << ctx()->lastError;
  EXPECT_EQ(take(), (Found{{kUser01, cert_file("user01-sign")}, {kUser03, cert_file("user03-sign")}}));
  // Usage 4 picks the km certificate of the same DN for which usage 3 gives the sign certificate.
  ASSERT_EQ(T_FindCerts(ctx(), kUser01.c_str(), 4, 2, &found_), 0);
  EXPECT_EQ(take(), (Found{{kUser01, cert_file("user01-km")}}));
}

TEST_F(CertSearch, ANameWithoutDirectoryServerEndsTheSearch) {
  const std::string names = kUser01 + "|" + kNoServer + "|" + kUser03;
  EXPECT_EQ(T_FindCerts(ctx(), names.c_str(), 3, 2, &found_), 70014);
  // The failed call still hands out what it found before the error, so a caller has to free the
  // list whatever the result is.
  EXPECT_EQ(take(), (Found{{kUser01, cert_file("user01-sign")}})) << "user03 is not searched";
}

TEST_F(CertSearch, ARemovableDiskIsSearchedWhenItsDriveIsChosen) {
  // The medium after the hard disk: "\Removable" on the chosen drive.
#ifndef _WIN32
  tk_test::TempDir removable;
  // The mapping has to exist before the copy, whose target path already starts with E:.
  plat::map_drive('E', removable.path());
  tk_test::copy_user_set(ctx(), "user03", "E:\\Removable\\" + dn_of("user03"));
  TI_SetCertSearchDrive('E');
  const std::string names = kUser01 + "|" + kUser03;
  ASSERT_EQ(T_FindCerts(ctx(), names.c_str(), 3, 1, &found_), 0);
  // user01 is on the hard disk only and drops out once E is chosen. One name found out of two is
  // still a success; 70006 is for a search that finds none.
  EXPECT_EQ(take(), (Found{{kUser03, cert_file("user03-sign")}}));
  plat::unmap_drive('E');
#else
  GTEST_SKIP() << "drive letters are the system's under Wine";
#endif
}

TEST_F(CertSearch, WithinOneRecordsFolder) {
  T_MEDIA_INFO mi = tk_test::file_record(drive_.path("NPKI\\yessign\\USER"), T_SCHEME_USER,
                                         dn_of("user01"));
  ASSERT_EQ(T_FindCertsInMedia(ctx(), kUser01.c_str(), &mi, 3, 1, &found_), 0) << ctx()->lastError;
  EXPECT_EQ(take(), (Found{{kUser01, cert_file("user01-sign")}}));
  // Another record's folder, or a certificate out of its validity period.
  const std::string names = kUser01 + "|" + kUser07;
  mi = tk_test::file_record(drive_.path("NPKI\\yessign\\USER"), T_SCHEME_USER, dn_of("user07"));
  // user01 is not in this folder, and user07 is there but expired. LocalSearchByDn hands out that
  // same expired certificate, so the validity check belongs to the search within a record.
  EXPECT_EQ(T_FindCertsInMedia(ctx(), names.c_str(), &mi, 3, 1, &found_), 70006);
  EXPECT_TRUE(take().empty());
}

TEST_F(CertSearch, TheServerCertificateOfTheProduct) {
  const std::string folder = "Travo\\TestProduct";
  for (bool wow64 : {false, true}) {
    SCOPED_TRACE(wow64);
    // The unary plus turns each lambda into a plain function pointer, giving both branches the
    // same type.
    plat::set_wow64_source(wow64 ? +[] { return true; } : +[] { return false; });
    const std::string windows = plat::windows_dir();
    // Only the drive letter is taken from the Windows folder. With that folder on C and wow64
    // true, the file is C:\Program Files (x86)\Travo\TestProduct\Server.der.
    const std::string file = windows.substr(0, 1) +
                             (wow64 ? ":\\Program Files (x86)\\" : ":\\Program Files\\") + folder +
                             "\\Server.der";
    TI_SetProductFolderName(folder.c_str());
    EXPECT_EQ(T_GetServerCert(ctx(), "web|other", 4, 1, &found_), 70006) << "no file yet";
    // The file is still absent: with 0 as the fourth argument that is no error, with 1 it is
    // 70006.
    EXPECT_EQ(T_GetServerCert(ctx(), "web|other", 4, 0, &found_), 0);
    tk_test::put_file(file, cert_file("user11-km"));
    EXPECT_EQ(T_GetServerCert(ctx(), "web|other", 4, 1, &found_), 0);
    // Two names were given but there is one certificate, and it is listed under the first name
    // only.
    EXPECT_EQ(take(), (Found{{"web", cert_file("user11-km")}}));
    EXPECT_EQ(T_GetServerCert(ctx(), "web", 5, 1, &found_), 70006);
    // The file exists by now, so a missing output pointer is reported with the same code as a
    // missing certificate.
    EXPECT_EQ(T_GetServerCert(ctx(), "web", 4, 1, nullptr), 70006);
    EXPECT_EQ(T_GetServerCert(ctx(), "|", 4, 1, &found_), 0);
    EXPECT_EQ(T_GetServerCert(ctx(), nullptr, 4, 1, &found_), 120010);
    plat::remove_file(file);
  }
  // Both settings are made without a context and would otherwise stay in force for the tests that
  // follow.
  plat::set_wow64_source(nullptr);
  TI_SetProductFolderName(nullptr);
}

}  // namespace
}  // namespace chain_test
