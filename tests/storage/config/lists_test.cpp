/*
 * Checks the lists a toolkit start builds from its configuration: CAs with their media, the
 * built-in media, library names, directory servers and PKCS#11 drivers. The CA tests write one INI
 * text into a temporary folder, start a toolkit there and follow the linked lists from the
 * context. Others call a reader or splitter directly on a context that was never started. Finders
 * share the context's lastError, so several tests plant a value in it first to see whether a call
 * stores, clears or leaves it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "env/alloc.h"
#include "plat/osversion.h"
#include "plat/system.h"
#include "services/validate/server_lists.h"
#include "storage/config/ca_list.h"
#include "storage/config/driver_list.h"
#include "storage/config/verify_context.h"

namespace {

using tk_test::StartedContext;

// A toolkit folder whose "AxMOVRA.ini" is the given text.
StartedContext start_with(tk_test::TempDir& dir, const std::string& ini) {
  // Both files are needed: a start stops early without "OCSP.conf", before the INI file's lists
  // are read. The shipped one is copied, as these tests vary the INI text alone.
  tk_test::write_text(dir.file("AxMOVRA.ini"), ini);
  tk_test::write_text(dir.file("OCSP.conf"),
                      tk_test::read_text(tk_test::defaults_file("OCSP.conf")));
  // Begins at a value that is not success, so a start that never sets rc cannot pass the check
  // below.
  int rc = -99;
  StartedContext ctx = tk_test::start_toolkit(dir.path(), &rc);
  EXPECT_EQ(rc, 0);
  return ctx;
}

// CA_LIST names four CAs, but Beta has no section. Alpha's medium lacks a path and its CA lacks a
// base DN. Gamma has three media, two of them with the same MID. Kpx has a base DN but no
// directory host. ROOTCA stands outside the list, and the default key matches no CA. The tests
// below rely on these gaps, so a change here shifts their expected values.
const char* kTwoCas =
    "[CV_INFORM]\r\nCV_DEFAULT_CAKEY=NOSUCHKEY\r\n"
    "[CA_LIST]\r\nCA1=Alpha\r\nCA2=Beta\r\nCA3=Gamma\r\nCA4=Kpx\r\n"
    "[Alpha]\r\nCA_KEY=A1\r\nCA_NAME=Alpha CA\r\nCA_DN=cn=Alpha CA,o=Alpha,c=KR\r\n"
    "CA_DS_IP=ldap.alpha\r\nCA_DS_PORT=389\r\n"
    "[Alpha.MEDIA_LIST]\r\nMID=HARDDISK\r\nMNAME=Disk\r\n"
    "[Gamma]\r\nCA_KEY=G1\r\nCA_NAME=Gamma CA\r\nCA_DN=cn=Gamma CA,o=Gamma,c=KR\r\n"
    "CA_DS_IP=ldap.gamma\r\nCA_DS_PORT=1389\r\nCA_DS_BASEDN=o=Gamma,c=KR\r\n"
    "[Gamma.MEDIA_LIST]\r\nMID=HARDDISK\r\nMNAME=Disk\r\nMPATH=F:\\Data\\NPKI\\Gamma\r\n"
    "MID=FLOPPYDISK\r\nMNAME=Floppy\r\nMPATH=A:\\NPKI\r\n"
    "MID=HARDDISK\r\nMNAME=Disk2\r\nMPATH=D:\\NPKI\r\n"
    "[Kpx]\r\nCA_KEY=K1\r\nCA_NAME=Kpx CA\r\nCA_DS_BASEDN=ou=kpxinfo,c=kr\r\n"
    "[Kpx.MEDIA_LIST]\r\nMID=HARDDISK\r\nMNAME=Disk\r\nMPATH=E:\\kpx\r\n"
    "[ROOTCA]\r\nCA_KEY=R\r\nCA_NAME=Root\r\nCA_DS_IP=ldap.root\r\nCA_DS_PORT=389\r\n"
    "CA_DN=cn=Root,c=KR\r\n"
    "[USBDLL_LIST]\r\nDLL1=TravoSKey.dll\r\nDLL2=Other.dll\r\n";

TEST(CaList, SectionsThatExistInListOrder) {
  tk_test::TempDir dir;
  StartedContext ctx = start_with(dir, kTwoCas);
  const T_CA_INFO* ca = T_GetCaList(ctx.get());
  std::vector<std::string> keys;
  // Walks the list by its next pointers, so the vector records order as well as membership.
  for (; ca != nullptr; ca = ca->next) keys.emplace_back(ca->caKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"A1", "G1", "K1"})) << "Beta has no section";

  const T_DEFAULT_CA_INFO* dci = ctx->certMgrCtx->caInfo;
  // Compares pointers: the default CA is a node of the list itself, not a second copy of it.
  EXPECT_EQ(dci->defaultCa, dci->caList) << "an unknown default key gives the first CA";
  EXPECT_EQ(dci->caList->mediaList, nullptr) << "Alpha's first medium has no path";
  ASSERT_NE(dci->caList->next->mediaList, nullptr);
  EXPECT_EQ(dci->caList->next->mediaList->pathType, 1) << "a CA's media default to DN only";
  EXPECT_STREQ(dci->rootCa->caKey, "R");
  ASSERT_NE(dci->cmpCa, nullptr);
  // The cmpCa struct exists even without its section, so callers have to test its fields for null
  // and not just the pointer.
  EXPECT_EQ(dci->cmpCa->caKey, nullptr) << "an absent section gives empty fields";
}

// The last argument selects what is compared: 2 looks at the CA's name and 3 at its key. With 1
// the text may be null, and the result here is the first node, which is also the default CA.
TEST(CaList, Finders) {
  tk_test::TempDir dir;
  StartedContext ctx = start_with(dir, kTwoCas);
  T_CONTEXT* c = ctx.get();
  EXPECT_EQ(T_FindCaInfo(c, nullptr, 1), T_GetCaList(c));
  ASSERT_NE(T_FindCaInfo(c, "G1", 3), nullptr);
  EXPECT_STREQ(T_FindCaInfo(c, "G1", 3)->caName, "Gamma CA");
  EXPECT_STREQ(T_FindCaInfo(c, "Gamma CA", 2)->caKey, "G1");
  // Planting 5 tells two kinds of null result apart. A search without a match leaves lastError
  // alone, while an empty search text is a bad argument and stores 70001.
  c->lastError = 5;
  EXPECT_EQ(T_FindCaInfo(c, "g1", 3), nullptr) << "exact comparison";
  EXPECT_EQ(c->lastError, 5) << "no match stores nothing";
  EXPECT_EQ(T_FindCaInfo(c, "", 3), nullptr);
  EXPECT_EQ(c->lastError, 70001);

  // A context that was never started has no lists, which is reported as 70000 and not as a failed
  // search.
  auto bare = tk_test::new_context();
  EXPECT_EQ(T_FindCaInfo(bare.get(), "G1", 3), nullptr);
  EXPECT_EQ(bare->lastError, 70000);
  EXPECT_EQ(T_GetMediaList(bare.get()), nullptr);
  EXPECT_EQ(bare->lastError, 70000);
}

// The INI text has no media list outside the CA sections, so the six nodes here come from the
// toolkit itself. Names are compared as raw bytes, including the trailing space that some of them
// carry.
TEST(CaList, BuiltInMediaListAndFinder) {
  tk_test::TempDir dir;
  StartedContext ctx = start_with(dir, kTwoCas);
  T_MEDIA_NODE* list = T_GetMediaList(ctx.get());
  const struct {
    const char* name;
    int kind, subKind;
    const char* path;
  } builtin[] = {
      {"\xc7\xcf\xb5\xe5\xb5\xf0\xbd\xba\xc5\xa9", 1, 14, "%ProgramFiles%\\NPKI"},
      {"\xc0\xcc\xb5\xbf\xbd\xc4\xb5\xf0\xbd\xba\xc5\xa9(FDD/USB)", 1, 1, "%FloppyDrive%\\NPKI"},
      {"\xbd\xba\xb8\xb6\xc6\xae\xc4\xab\xb5\xe5 ", 3, 3, nullptr},
      {"MSCSP ", 5, 5, nullptr},
      {"USB \xc5\xe4\xc5\xab", 4, 4, nullptr},
      {"CRYPTOKI", 6, 6, nullptr},
  };
  const T_MEDIA_NODE* n = list;
  for (const auto& b : builtin) {
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->name, b.name);
    EXPECT_EQ(n->kind, b.kind);
    EXPECT_EQ(n->subKind, b.subKind);
    // Rows without a path leave the node's path unchecked.
    if (b.path != nullptr) {
      EXPECT_STREQ(n->path, b.path);
    }
    // Built-in media have path type 0, where the media of a CA default to 1.
    EXPECT_EQ(n->pathType, 0);
    n = n->next;
  }
  // The list must end after the sixth node, which catches extra entries that the loop above would
  // not see.
  EXPECT_EQ(n, nullptr);

  T_CONTEXT* c = ctx.get();
  // The number before the list selects the comparison: 0 the name, 1 the kind, 2 the subkind,
  // while 3 is given both numbers. Kind 1 occurs twice, so selector 2 with subkind 1 is what
  // reaches the second node.
  EXPECT_EQ(T_FindMediaNode(c, nullptr, 1, 14, 3, list), list);
  EXPECT_EQ(T_FindMediaNode(c, nullptr, 0, 1, 2, list), list->next);
  EXPECT_EQ(T_FindMediaNode(c, nullptr, 6, 0, 1, list)->subKind, 6);
  EXPECT_EQ(T_FindMediaNode(c, "MSCSP ", 0, 0, 0, list)->kind, 5);
  // Unlike the CA finder, this one resets lastError to 0 when nothing matches. The name without
  // its trailing space is such a miss, whereas a null list is a bad argument.
  c->lastError = 9;
  EXPECT_EQ(T_FindMediaNode(c, "MSCSP", 0, 0, 0, list), nullptr);
  EXPECT_EQ(c->lastError, 0);
  EXPECT_EQ(T_FindMediaNode(c, "MSCSP ", 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(c->lastError, 70001);
}

// Entries keep the order of the file. A missing section gives a null pointer and not a list with
// count 0, so callers need a null check before reading count.
TEST(CaList, LibraryLists) {
  tk_test::TempDir dir;
  StartedContext ctx = start_with(dir, kTwoCas);
  const T_STRING_LIST* usb = T_GetUsbDllList(ctx.get());
  ASSERT_NE(usb, nullptr);
  ASSERT_EQ(usb->count, 2);
  EXPECT_STREQ(usb->texts[0], "TravoSKey.dll");
  EXPECT_STREQ(usb->texts[1], "Other.dll");
  EXPECT_EQ(T_GetScDllList(ctx.get()), nullptr) << "no section, no list";
}

// Shows how entries are derived. The call first discards the old list, so "o=Stale" is gone. Alpha
// has no CA_DS_BASEDN and falls back to its CA_DN, while Gamma uses its base DN. Kpx has no host
// and yields no entry, and the root CA comes after the listed ones.
TEST(CaList, DirectoryServersFromTheCas) {
  tk_test::TempDir dir;
  StartedContext ctx = start_with(dir, kTwoCas);
  ASSERT_EQ(T_AddDirServer(ctx.get(), "o=Stale", "stale", 1), 0);
  ASSERT_EQ(T_SetCaDirectoryServers(ctx.get()), 0);
  std::vector<std::string> entries;
  for (const T_DIR_SERVER* s = ctx->verifyCtx->dirServers; s != nullptr; s = s->next)
    entries.push_back(std::string(s->baseDn) + "@" + s->host + ":" + std::to_string(s->port));
  EXPECT_EQ(entries, (std::vector<std::string>{"cn=Alpha CA,o=Alpha,c=KR@ldap.alpha:389",
                                               "o=Gamma,c=KR@ldap.gamma:1389",
                                               "cn=Root,c=KR@ldap.root:389"}));
  auto bare = tk_test::new_context();
  EXPECT_EQ(T_SetCaDirectoryServers(bare.get()), 70000);
}

// Fixed versions for plat's version source, so the branch on the major version can be tested on
// any machine: 6 keeps media paths as configured, 5 moves them.
std::optional<plat::OsVersion> nt6() { return plat::OsVersion{true, 6, 1, 7601}; }
std::optional<plat::OsVersion> nt5() { return plat::OsVersion{true, 5, 1, 2600}; }

// Turns the allocated result into a string and frees it. A null result becomes "", so a test must
// look at rc to tell failure from an empty path list.
std::string media_path(T_CONTEXT* ctx, const char* issuer, int subKind, int* rc) {
  char* out = nullptr;
  *rc = T_GetCaMediaPath(ctx, issuer, subKind, &out);
  const std::string s = out != nullptr ? out : "";
  T_Free(nullptr, out);
  return s;
}

// Subkind 14 picks the HARDDISK media and joins their paths, with a "|" after each. Gamma
// therefore gives two paths, and its FLOPPYDISK path is left out. The issuer's "o=GAMMA" still
// finds Gamma, so case does not matter.
TEST(CaList, CaMediaPaths) {
  tk_test::TempDir dir;
  StartedContext ctx = start_with(dir, kTwoCas);
  int rc = -1;
  // Before NT 6, an issuer that is no government CA has its paths taken
  // from their first "NPKI" on, under the program folder.
  plat::set_os_version_source(nt6);
  EXPECT_EQ(media_path(ctx.get(), "cn=Gamma CA,o=GAMMA,c=KR", 14, &rc),
            "F:\\Data\\NPKI\\Gamma|D:\\NPKI|");
  EXPECT_EQ(rc, 0);
  plat::set_os_version_source(nt5);
  // The result fits one cut in the joined text: what stands before the first "NPKI", here
  // "F:\Data\", is replaced by the program folder. The second path, D:\NPKI, lies behind that
  // point and stays as it is.
  EXPECT_EQ(media_path(ctx.get(), "cn=Gamma CA,o=GAMMA,c=KR", 14, &rc),
            "C:\\Program Files\\NPKI\\Gamma|D:\\NPKI|");
  EXPECT_EQ(media_path(ctx.get(), "cn=Gamma CA,o=Government of Korea,c=KR", 14, &rc), "")
      << "the government organisation names no CA here";
  // The version source is global state, so it is cleared here to keep the faked version out of
  // later checks and tests.
  plat::set_os_version_source(nullptr);
  EXPECT_EQ(media_path(ctx.get(), "cn=x,ou=kpxinfo,o=kpx,c=kr", 14, &rc), "E:\\kpx|");
  media_path(ctx.get(), "cn=x,o=Nobody,c=KR", 14, &rc);
  EXPECT_EQ(rc, 70011);
  // Gamma is found but has no medium of subkind 3, which gives the same code as an unknown issuer.
  media_path(ctx.get(), "cn=Gamma CA,o=Gamma,c=KR", 3, &rc);
  EXPECT_EQ(rc, 70011);
}

// The old content is dropped first. Then "A|a||B|A" is split: "A" is kept, "a" repeats it in
// another case, the empty part is skipped, "B" is kept and the last "A" is a repeat, which leaves
// two names.
TEST(CaList, SplitCaNames) {
  tk_test::BareCertMgr b;
  T_STRING_LIST names{};
  ASSERT_EQ(TI_AppendString(b.ctx.get(), &names, "old"), 0);
  ASSERT_EQ(T_SplitCaNames(&b.cm, "A|a||B|A", &names), 0);
  ASSERT_EQ(names.count, 2);
  EXPECT_STREQ(names.texts[0], "A");
  EXPECT_STREQ(names.texts[1], "B");
  EXPECT_EQ(T_SplitCaNames(&b.cm, nullptr, &names), 120010);
  EXPECT_EQ(T_SplitCaNames(&b.cm, "A", nullptr), 120010);
  // The list struct belongs to the test, but its texts were allocated by the toolkit and have to
  // be released through it.
  TI_ClearStringList(b.ctx.get(), &names);
}

// A missing CA_LIST and an empty one fail alike. The short "OCSP.conf" is there to carry the start
// past that file, so that 40018 comes from the CA list. The context remains usable for cleanup
// after the failure.
TEST(CaList, StartFailsWithoutCas) {
  tk_test::TempDir dir;
  for (const char* ini : {"[APP_COMMON]\r\n", "[CA_LIST]\r\n[Other]\r\nX=1\r\n"}) {
    tk_test::write_text(dir.file("AxMOVRA.ini"), ini);
    tk_test::write_text(dir.file("OCSP.conf"), "SignBool=FALSE\r\n");
    int rc = 0;
    StartedContext ctx = tk_test::start_toolkit(dir.path(), &rc);
    EXPECT_EQ(rc, 40018) << ini;
    EXPECT_NE(ctx->certMgrCtx, nullptr) << "stays attached, incomplete";
  }
}

// One driver file and its expected outcome. The drivers are compared when rc is 0, so failing rows
// leave them empty.
struct Pkcs11Case {
  const char* cnf;
  int rc;
  std::vector<std::vector<std::string>> drivers;  // header, display name, module
};

// Values are taken by position: the first line of a driver section is the display name and the
// second the module, so "N=" and "M=" serve as well as "NAME=" and "MODULE=", and a third line is
// ignored. Sections are found without regard to case, and the texts come back in upper case. A
// named driver without a section fails the read, but a blank driver line gives an empty list and
// success.
TEST(DriverList, Pkcs11Drivers) {
  const Pkcs11Case cases[] = {
      {"[PKCS#11.Driver]\nDRIVERS=alpha  beta\n[Alpha]\nNAME=Alpha Token\nMODULE=alpha.dll\n"
       "[beta]\nNAME=Beta\nMODULE=beta.dll\nX=ignored\n",
       0,
       {{"[ALPHA]", "ALPHA TOKEN", "ALPHA.DLL"}, {"[BETA]", "BETA", "BETA.DLL"}}},
      // A driver without a module file is filled again by the next one.
      {"[PKCS#11.DRIVER]\nD=gamma alpha\n[GAMMA]\nN=Gamma\n[ALPHA]\nN=Alpha\nM=a.dll\n",
       0,
       {{"[ALPHA]", "ALPHA", "A.DLL"}}},
      {"[PKCS#11.DRIVER]\nD=alpha missing\n[ALPHA]\nN=Alpha\nM=a.dll\n", 40018, {}},
      {"[OTHER]\nX=1\n", 40018, {}},
      {"[PKCS#11.DRIVER]\nD=  \n", 0, {}},
  };
  tk_test::BareCertMgr b;
  tk_test::TempDir dir;
  const std::string path = dir.file("npki_pkcs11.cnf");
  for (const Pkcs11Case& c : cases) {
    tk_test::write_text(path, c.cnf);
    T_PKCS11_DRIVER* head = nullptr;
    EXPECT_EQ(TI_ReadPkcs11Drivers(&b.cm, path.c_str(), &head), c.rc) << c.cnf;
    std::vector<std::vector<std::string>> got;
    for (const T_PKCS11_DRIVER* d = head; d != nullptr; d = d->next)
      got.push_back({d->header, d->displayName, d->moduleFile != nullptr ? d->moduleFile : ""});
    if (c.rc == 0) {
      EXPECT_EQ(got, c.drivers) << c.cnf;
    }
    // Runs after failures too, so drivers read before the error are not leaked. For the blank
    // driver line head is still null here.
    TI_FreePkcs11Drivers(&b.cm, head);
  }
  T_PKCS11_DRIVER* head = nullptr;
  EXPECT_EQ(TI_ReadPkcs11Drivers(&b.cm, dir.file("none.cnf").c_str(), &head), 50110);
}

// A library must be a plain file name, which is then joined to the toolkit folder. Anything that
// could point elsewhere is refused: an empty name, dot names, either kind of separator, a drive
// prefix and a control character.
TEST(DriverList, LibrariesLoadOnlyFromTheToolkitFolder) {
  auto ctx = tk_test::new_context();
  std::strcpy(ctx->toolkitFolder, "C:\\Program Files\\Travo\\TravoMOVRA");
  char* path = nullptr;
  ASSERT_EQ(TI_GetLibraryPath(ctx.get(), "TravoSKey.dll", &path), 0);
  EXPECT_STREQ(path, "C:\\Program Files\\Travo\\TravoMOVRA\\TravoSKey.dll");
  T_Free(nullptr, path);
  for (const char* bad : {"", ".", "..", "..\\evil.dll", "C:\\Windows\\evil.dll", "sub/evil.dll",
                          "D:evil.dll", "evil\n.dll"}) {
    // Cleared on each pass, so the check below shows that a refused name hands out no path.
    path = nullptr;
    EXPECT_EQ(TI_GetLibraryPath(ctx.get(), bad, &path), 70001) << bad;
    EXPECT_EQ(path, nullptr);
  }
  ctx->toolkitFolder[0] = '\0';
  EXPECT_EQ(TI_GetLibraryPath(ctx.get(), "TravoSKey.dll", &path), 70001) << "no folder, no load";
}

}  // namespace
