// Folder and file names of items on file media, as a table of (scheme,
// store class, item, user folder, file name) against (folder, file) below
// a store root on a drive.
#include "storage/media/storage_path.h"

#include <gtest/gtest.h>

#include <string>

#include "media_fixture.h"
#include "storage/config/toolkit_start.h"

namespace {

using tk_test::DriveFolder;
using tk_test::file_record;
using tk_test::StartedToolkit;

// Runs T_GetFullFileName against real folders and compares the return code, the folder left in dir
// and the name left in file. The table test holds the results that follow from the arguments
// alone; the later tests cover changes to the record, folders made on disk, configured folder
// names, length limits and missing arguments. Each call goes with a record built by file_record,
// because the call may shorten or clear the record's user folder. dir and file belong to the
// fixture and are overwritten by the next successful call, so they are checked right after the
// call they belong to.
const char* const kUser = "cn=Hong,ou=X,o=Alpha,c=KR";
// The accredited layout takes folder and file name from o, not from cn or ou: this name gives
// "yessign\yessign.der", while "cn=CA1,c=KR", which has no o, gives "ca.der" in the root itself.
const char* const kCa = "cn=CA1,ou=AccreditedCA,o=yessign,c=KR";
// Expected under "Certificate\class2", whereas kServer and kUser are expected under "class1". The
// file name comes from the cn value: 001TestPerson001 plus "_sig.cer".
const char* const kPerson =
    "cn=001TestPerson001,ou=people,ou=Ministry of Testing,o=Government of Korea,c=KR";
const char* const kServer = "cn=SVR1311000001,ou=Ministry of Testing,o=Government of Korea,c=KR";
const char* const kGpkiCa = "cn=CA131100001,ou=GPKI,o=Government of Korea,c=KR";

// One row of the table. Rows that expect an error carry null for folder and name, which the test
// must not read.
struct PathCase {
  // Selects the layout: 3 accredited PKI, 0 and 2 toolkit, 1 user folder, 4 government PKI.
  int scheme;
  // Classes 1 to 4 appear in rows that succeed. Class 5 gives 40001, but together with the unknown
  // item 9 the answer is 40003, so under scheme 4 the item is judged first.
  int storeClass;
  // Items 1 to 6 have names (signPri.key, kmPri.key, signCert.der, kmCert.der, CaPubs, cert.crl in
  // the accredited layout); 7 and 9 are refused with 40003.
  int item;
  // May end in "?" and a suffix. Schemes 0 and 4 drop that part, schemes 1 and 3 refuse the name.
  const char* user;
  // When set, it replaces the default name under scheme 3. Scheme 4 still fits its ending to the
  // item: "Kim_Lee_sig.cer" asked for item 4 becomes "Kim_Lee_env.cer", so just the part after the
  // last underscore changes.
  const char* file;    // the record's file name
  // Compared as exact text, so a trailing separator counts: "PrivateCerts\" with a user folder and
  // "PrivateCerts" without one are different results.
  const char* folder;  // below the root ("" the root itself); "\" separated
  const char* name;
  // Expected in lastError as well. Rows share one context, so a success after a failing row must
  // also set lastError back to 0.
  int rc;
};

// The folders are relative to the root "<drive>\store".
const PathCase kCases[] = {
    // Accredited-PKI layout: org, "USER", user folder.
    {3, 1, 3, kUser, "", "Alpha\\USER\\cn=Hong,ou=X,o=Alpha,c=KR", "signCert.der", 0},
    {3, 1, 1, kUser, "", "Alpha\\USER\\cn=Hong,ou=X,o=Alpha,c=KR", "signPri.key", 0},
    {3, 2, 4, kUser, "", "Alpha\\USER\\cn=Hong,ou=X,o=Alpha,c=KR", "kmCert.der", 0},
    {3, 1, 2, kUser, "", "Alpha\\USER\\cn=Hong,ou=X,o=Alpha,c=KR", "kmPri.key", 0},
    {3, 1, 5, kUser, "", "Alpha\\USER\\cn=Hong,ou=X,o=Alpha,c=KR", "CaPubs", 0},
    {3, 1, 6, kUser, "", "Alpha\\USER\\cn=Hong,ou=X,o=Alpha,c=KR\\cn=Hong,ou=X,o=Alpha,c=KR",
     "cert.crl", 0},
    {3, 3, 3, kCa, "", "yessign", "yessign.der", 0},
    {3, 4, 4, "cn=Root,o=KISA,c=KR", "", "KISA", "KISA.der", 0},
    {3, 3, 3, "cn=CA1,c=KR", "", "", "ca.der", 0},
    {3, 3, 6, kCa, "", "yessign\\cn=CA1,ou=AccreditedCA,o=yessign,c=KR", "cert.crl", 0},
    {3, 1, 3, kUser, "own.der", "Alpha\\USER\\cn=Hong,ou=X,o=Alpha,c=KR", "own.der", 0},
    {3, 1, 7, kUser, "", nullptr, nullptr, 40003},
    // Toolkit layout: the store folders, a trailing "\" for a user folder.
    {0, 1, 3, "cn=Hong,ou=X,o=Alpha,c=KR?1", "", "PrivateCerts\\", "signCert.der", 0},
    {0, 1, 2, "cn=Hong,ou=X,o=Alpha,c=KR?1", "", "PrivateKey\\", "kmPri.key", 0},
    {0, 2, 4, kUser, "", "OtherCerts\\", "kmCert.der", 0},
    {0, 1, 3, "", "", "PrivateCerts", "signCert.der", 0},
    {0, 4, 1, kUser, "", "PrivateKey", "signPri.key", 0},
    {0, 1, 6, kCa, "", "yessign\\CRL\\", "cert.crl", 0},
    {2, 2, 5, kUser, "", "OtherCerts\\", "CaPubs", 0},
    {0, 5, 3, kUser, "", nullptr, nullptr, 40001},
    {0, 1, 9, kUser, "", nullptr, nullptr, 40003},
    // User-folder layout: the user folder whole, and only as one component.
    {1, 1, 3, kUser, "", "cn=Hong,ou=X,o=Alpha,c=KR", "signCert.der", 0},
    {1, 1, 3, "cn=Hong?1", "", nullptr, nullptr, 40001},
    {1, 1, 3, "cn=a/../../x", "", nullptr, nullptr, 40001},
    {1, 1, 3, "..\\..\\Windows", "", nullptr, nullptr, 40001},
    {1, 1, 3, "CON", "", nullptr, nullptr, 40001},
    {1, 1, 3, "c:x", "", nullptr, nullptr, 40001},
    {1, 1, 3, kUser, "..\\win.ini", nullptr, nullptr, 40001},
    {3, 1, 3, "cn=x,o=..", "", nullptr, nullptr, 40001},
    // Government-PKI layout.
    {4, 1, 1, "", "Hong_sig.cer", "Certificate\\class1", "Hong_sig.key", 0},
    {4, 1, 3, kPerson, "", "Certificate\\class2", "001TestPerson001_sig.cer", 0},
    {4, 2, 2, kServer, "", "Certificate\\class1", "SVR1311000001_env.key", 0},
    {4, 1, 5, kPerson, "", "Certificate\\class2", "CaPubs", 0},
    {4, 1, 3, kUser, "", "Certificate\\class1", "Hong_sig.cer", 0},
    {4, 1, 4, kPerson, "Kim_Lee_sig.cer", "Certificate\\class2", "Kim_Lee_env.cer", 0},
    {4, 1, 1, "", "_sig.cer", "Certificate\\class1", "_sig.key", 0},
    {4, 3, 3, kGpkiCa, "CA131100001.cer", "CA", "CA131100001.cer", 0},
    {4, 1, 6, "cn=CA131100001,ou=GPKI,o=Government of Korea,c=KR?x", "",
     "CRL\\cn=CA131100001,ou=GPKI,o=Government of Korea,c=KR", "cert.crl", 0},
    {4, 1, 7, kPerson, "", nullptr, nullptr, 40003},
    {4, 5, 9, kPerson, "", nullptr, nullptr, 40003},
};

class StoragePath : public ::testing::Test {
 protected:
  // Takes item before storeClass, the reverse of the column order in PathCase. The record is
  // passed by reference so that a test can see what the call did to userFolder.
  int full_name(T_MEDIA_INFO& mi, int item, int storeClass, int create) {
    return T_GetFullFileName(ctx.get(), &mi, item, storeClass, create, dir, file);
  }
  StartedToolkit ctx;
  DriveFolder drive;
  char dir[T_MEDIA_PATH_SIZE] = {};
  char file[T_MEDIA_PATH_SIZE] = {};
};

// An empty relative path yields the root without a separator, since "root\" would not equal the
// folder the call returns.
std::string below(const std::string& root, const char* relative) {
  return *relative == '\0' ? root : root + "\\" + relative;
}

TEST_F(StoragePath, FolderAndFileOfEveryLayout) {
  const std::string root = drive.path("store");
  for (const PathCase& c : kCases) {
    // Built anew for each row, so a user folder cut or cleared by one call cannot reach the next.
    T_MEDIA_INFO mi = file_record(root, c.scheme, c.user, c.file);
    const std::string label = std::to_string(c.scheme) + "/" + std::to_string(c.storeClass) + "/" +
                              std::to_string(c.item) + " " + c.user + " " + c.file;
    const int rc = full_name(mi, c.item, c.storeClass, 0);
    // Stops the table on a wrong code, because dir and file might then still hold the previous
    // row's values.
    ASSERT_EQ(rc, c.rc) << label;
    EXPECT_EQ(ctx.get()->lastError, c.rc) << label;
    // Must precede the comparisons: below() dereferences folder, which is null in the failing
    // rows.
    if (rc != 0) continue;
    EXPECT_EQ(dir, below(root, c.folder)) << label;
    EXPECT_STREQ(file, c.name) << label;
  }
}

TEST_F(StoragePath, ToolkitLayoutCutsTheUserFolderInTheRecord) {
  T_MEDIA_INFO mi = file_record(drive.path("store"), 0, "cn=Hong,ou=X,o=Alpha,c=KR?1");
  ASSERT_EQ(full_name(mi, 3, 1, 0), 0);
  // The cut is made in the caller's record, not in a private copy, so "?1" is gone after the call.
  EXPECT_STREQ(mi.userFolder, "cn=Hong,ou=X,o=Alpha,c=KR");
  // Schemes 1 and 3 use it whole.
  T_MEDIA_INFO npki = file_record(drive.path("store"), 3, "cn=Hong,o=Alpha,c=KR?1");
  // A refused call leaves the record as it was, suffix included.
  EXPECT_EQ(full_name(npki, 3, 1, 0), 40001);
  EXPECT_STREQ(npki.userFolder, "cn=Hong,o=Alpha,c=KR?1");
  // The CA folders clear it.
  T_MEDIA_INFO gpki = file_record(drive.path("store"), 4, kGpkiCa, "x.cer");
  ASSERT_EQ(full_name(gpki, 3, 3, 0), 0);
  EXPECT_STREQ(gpki.userFolder, "");
}

TEST_F(StoragePath, CaFoldersAndTheFirstDerFile) {
  // The toolkit layout's CA folder is made at once and names no file yet.
  T_MEDIA_INFO ca = file_record(drive.path("store"), 0, kCa);
  // Create is 0 here, yet the folder exists afterwards; 20001 reports that no file name could be
  // given.
  EXPECT_EQ(full_name(ca, 3, 3, 0), 20001);
  EXPECT_TRUE(plat::dir_exists(drive.path("store\\yessign\\CA")));
  EXPECT_STREQ(ca.userFolder, "");

  // Root certificates: the first ".der" file, by name without regard to case.
  const std::string kisa = drive.path("store\\KISA");
  // A directory whose name ends in ".der" must not be taken for a certificate file. The call also
  // makes KISA itself, which the files below need.
  ASSERT_TRUE(plat::make_dirs(kisa + "\\sub.der"));
  // "root1.der.bak" merely contains ".der" and must be passed over. B.der is written last and
  // still wins over Root2.der, so the order of creation does not decide.
  for (const char* name : {"a.txt", "Root2.der", "root1.der.bak", "B.der"})
    ASSERT_EQ(plat::write_file(kisa + "\\" + name, tk_test::Bytes{1}), plat::FileStatus::ok);
  T_MEDIA_INFO root = file_record(drive.path("store"), 0, kUser);
  ASSERT_EQ(full_name(root, 3, 4, 0), 0);
  EXPECT_EQ(dir, kisa);
  EXPECT_STREQ(file, "B.der");
}

TEST_F(StoragePath, PathCategoryTakesTheRootAsItIs) {
  const std::string folder = drive.path("NPKI\\yessign\\USER\\cn=Hong,o=yessign,c=KR");
  for (const int scheme : {0, 1, 3, 4}) {
    // The final argument 1 selects the path category. The root is then already the complete folder
    // and no scheme appends to it, nor is "?1" cut, not even under scheme 0.
    T_MEDIA_INFO mi = file_record(folder, scheme, "cn=Hong,o=yessign,c=KR?1", "", 1);
    ASSERT_EQ(full_name(mi, 4, 1, 0), 0) << scheme;
    EXPECT_EQ(dir, folder) << scheme;
    EXPECT_STREQ(mi.userFolder, "cn=Hong,o=yessign,c=KR?1") << scheme;
  }
  // Taking the root as given does not extend to the file name: one that climbs out of the folder
  // is still refused.
  T_MEDIA_INFO evil = file_record(folder, 0, "", "..\\..\\signPri.key", 1);
  EXPECT_EQ(full_name(evil, 1, 1, 0), 40001);
}

TEST_F(StoragePath, CreateMakesEveryLevel) {
  // The root is written with a forward slash and the expected folder with backslashes, so the
  // comparison covers the separators too.
  T_MEDIA_INFO mi = file_record(drive.path("store/NPKI"), 3, kUser);
  ASSERT_EQ(full_name(mi, 1, 1, 1), 0);
  EXPECT_EQ(std::string(dir), drive.path("store\\NPKI\\Alpha\\USER\\cn=Hong,ou=X,o=Alpha,c=KR"));
  EXPECT_TRUE(plat::dir_exists(dir));
}

TEST_F(StoragePath, TheApplicationFolderHasItsOwnLevel) {
  // The current names are fetched first, so that setting them again changes the application folder
  // and nothing else.
  T_FOLDER_INFO names{};
  ASSERT_EQ(T_GetFolderInfo(ctx.get(), &names), 0);
  std::strcpy(names.names[T_FOLDER_APP], "Bank");
  ASSERT_EQ(T_SetFolderInfo(ctx.get(), &names, -1), 0);
  const std::string root = drive.path("store");
  T_MEDIA_INFO own = file_record(root, 0, "");
  // "Bank" goes between the root and the store folder. With no user folder there is no trailing
  // separator.
  ASSERT_EQ(full_name(own, 3, 1, 0), 0);
  EXPECT_EQ(std::string(dir), root + "\\Bank\\PrivateCerts");
  T_MEDIA_INFO crl = file_record(root, 4, kGpkiCa);
  ASSERT_EQ(full_name(crl, 6, 3, 0), 0);
  EXPECT_EQ(std::string(dir), root + "\\Bank\\CRL\\" + kGpkiCa);
}

TEST_F(StoragePath, GovernmentRootThatNamesCertificateAlready) {
  // The root ends in "Certificate", which must not be appended a second time: class2 follows it
  // directly.
  T_MEDIA_INFO mi = file_record(drive.path("GPKI\\Certificate"), 4, kPerson);
  ASSERT_EQ(full_name(mi, 1, 1, 0), 0);
  EXPECT_EQ(std::string(dir), drive.path("GPKI\\Certificate\\class2"));
  EXPECT_STREQ(file, "001TestPerson001_sig.key");
}

TEST_F(StoragePath, LongPathsAreRefusedNotCut) {
  // Subtracting the drive folder's length brings the root to about 390 characters wherever that
  // folder lies. The subtraction is unsigned, so the drive folder's path must be shorter than 390.
  const std::string root = drive.path(std::string(390 - drive.path("").size(), 'r'));
  const std::string user = "cn=" + std::string(200, 'u') + ",o=Alpha,c=KR";
  T_MEDIA_INFO mi = file_record(root, 3, user);
  // The user folder has 216 characters; with the root and "\Alpha\USER\" the path would reach
  // about 618.
  EXPECT_EQ(full_name(mi, 3, 1, 0), 40001);
  T_MEDIA_INFO fits = file_record(root, 0, user);
  // The same user folder fits here because the toolkit layout leaves it out of the path: the root
  // plus "\PrivateCerts\" is about 404 characters.
  EXPECT_EQ(full_name(fits, 3, 1, 0), 0);
}

TEST_F(StoragePath, MissingInputs) {
  T_MEDIA_INFO mi = file_record("", 3, kUser);
  EXPECT_EQ(full_name(mi, 3, 1, 0), 40001);
  EXPECT_EQ(T_GetFullFileName(ctx.get(), nullptr, 3, 1, 0, dir, file), 40001);
  EXPECT_EQ(T_GetFullFileName(nullptr, &mi, 3, 1, 0, dir, file), 40000);
  // A context that has not been started gets the same 40000 as a null one, but it can also record
  // the code in lastError.
  tk_test::ContextPtr bare = tk_test::open_context();
  EXPECT_EQ(T_GetFullFileName(bare.get(), &mi, 3, 1, 0, dir, file), 40000);
  EXPECT_EQ(bare->lastError, 40000);
  EXPECT_EQ(T_GetMediaItemPath(ctx.get(), nullptr, 3, 1, 0, dir, file), 40001);
  // Device media have no path.
  mi.mediaKind = 3;
  // A marker that shows whether the call writes to dir. For device media it returns 0 without
  // doing so, so a result of 0 alone does not mean that a path was filled in.
  std::strcpy(dir, "untouched");
  EXPECT_EQ(T_GetMediaItemPath(ctx.get(), &mi, 3, 1, 0, dir, file), 0);
  EXPECT_STREQ(dir, "untouched");
}

}  // namespace
