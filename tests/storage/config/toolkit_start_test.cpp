/*
 * Checks the life of a toolkit context: starting from a folder, applying, changing, saving and
 * reloading its configuration, and stopping. A start first attaches the verify context and reads
 * "OCSP.conf", then attaches the certificate manager and reads "AxMOVRA.ini", so a failure leaves
 * behind whatever was attached by then. Tests use a folder with the shipped files, edit these as
 * text where needed, and inspect the context's structs directly. Several calls differ in whether
 * success clears lastError, which the tests pin by planting a value first.
 */
#include "storage/config/toolkit_start.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "env/alloc.h"
#include "plat/system.h"
#include "services/ocsp/ocsp_conf.h"
#include "services/validate/server_lists.h"
#include "storage/config/config_common.h"
#include "storage/config/verify_context.h"

namespace {

using tk_test::StartedContext;
using tk_test::ToolkitFolder;

// For tests that need a working start. A failure is reported here, but the context is still
// returned.
StartedContext started(const std::string& folder) {
  int rc = -99;
  StartedContext ctx = tk_test::start_toolkit(folder, &rc);
  EXPECT_EQ(rc, 0);
  return ctx;
}

TEST(ToolkitStart, ShippedDefaults) {
  ToolkitFolder folder;
  StartedContext ctx = started(folder.path());
  ASSERT_NE(ctx->verifyCtx, nullptr);
  ASSERT_NE(ctx->certMgrCtx, nullptr);
  // Both parts point back to the context that holds them, which lets functions given just one part
  // reach the shared error field.
  EXPECT_EQ(ctx->verifyCtx->owner, ctx.get());
  EXPECT_EQ(ctx->certMgrCtx->owner, ctx.get());
  EXPECT_STREQ(ctx->toolkitFolder, folder.path().c_str());
  EXPECT_EQ(T_CheckConfigFiles(ctx.get()), 0);

  const T_VERIFY_CONTEXT* vc = ctx->verifyCtx;
  EXPECT_EQ(vc->contentCipher, 10);
  EXPECT_EQ(vc->contentInclusion, 1);
  EXPECT_EQ(vc->certInclusion, 2);
  EXPECT_EQ(vc->pathValidationOp, 1);
  EXPECT_EQ(vc->crlCheckOp, 0);
  EXPECT_EQ(vc->digestAlg, 2);
  EXPECT_EQ(vc->contentInfoWrap, 1);
  EXPECT_EQ(vc->privateKeyAlg, 7);
  EXPECT_EQ(vc->ocsp.digestAlg, 2);

  const T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  EXPECT_EQ(cm->config.CM_PRIKEY_ENCALG, 7);
  EXPECT_EQ(cm->configKind, 1);
  EXPECT_EQ(cm->commonKind, 1);
  EXPECT_EQ(std::string(cm->configPath), folder.path() + "\\AxMOVRA.ini");
  EXPECT_STREQ(cm->caInfo->defaultCa->caKey, "TESTCA");
  EXPECT_STREQ(cm->caInfo->rootCa->caName, "Travo Test Root CA");
  EXPECT_STREQ(cm->dirBind.defaultBind, "dirkomat");
  const char* expected_folders[] = {"",     "PrivateCerts", "OtherCerts", "CA",
                                    "KISA", "PrivateKey",   "CRL",        "Configuration"};
  for (int i = 0; i < T_FOLDER_COUNT; ++i) EXPECT_STREQ(cm->folders.names[i], expected_folders[i]);
  ASSERT_NE(cm->usbDllList, nullptr);
  EXPECT_STREQ(cm->usbDllList->texts[0], "TravoSKey.dll");
  // Depends on the machine: a driver file in the system folder would be read and make this list
  // non-null.
  EXPECT_EQ(cm->pkcs11Drivers, nullptr) << "no npki_pkcs11.cnf in the system folder";

  // "OCSP.conf": letters, the default responder and the responder list.
  EXPECT_EQ(vc->ocsp.verifyCertType, 'C');
  // Settings are held twice, as the letter taken from the file and as a number derived from it:
  // "F" goes with 0 and "H" with 1.
  EXPECT_EQ(vc->ocsp.signBool, 'F');
  EXPECT_EQ(vc->ocsp.signWord, 0);
  EXPECT_EQ(vc->ocsp.protocol, 'H');
  EXPECT_EQ(vc->ocsp.protocolWord, 1);
  EXPECT_EQ(vc->ocsp.method, 'P');
  EXPECT_STREQ(vc->ocsp.defHost, "127.0.0.1");
  EXPECT_STREQ(vc->ocsp.defPath, "/ocsp");
  EXPECT_EQ(vc->ocsp.defPort, 8080);
  std::vector<std::string> responders;
  for (const T_OCSP_SERVER* s = vc->ocspServers; s != nullptr; s = s->next)
    responders.emplace_back(s->name);
  EXPECT_EQ(responders, (std::vector<std::string>{"TESTCA", "Travo"}));
}

// A second start on a running context succeeds without doing anything, shown by the unchanged
// pointer and folder. Stopping clears the parts but keeps the folder, which is what allows the
// later start with a null folder.
TEST(ToolkitStart, TwiceStopAndAgain) {
  ToolkitFolder folder;
  StartedContext ctx = started(folder.path() + "\\\\");
  EXPECT_STREQ(ctx->toolkitFolder, folder.path().c_str()) << "trailing separators go";
  T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  EXPECT_EQ(T_MVEInit(ctx.get(), "C:\\elsewhere"), 0);
  EXPECT_EQ(ctx->certMgrCtx, cm);
  EXPECT_STREQ(ctx->toolkitFolder, folder.path().c_str()) << "not even the folder changes";

  T_MVETerm(ctx.get());
  EXPECT_EQ(ctx->verifyCtx, nullptr);
  EXPECT_EQ(ctx->certMgrCtx, nullptr);
  EXPECT_EQ(ctx->env, nullptr);
  EXPECT_STREQ(ctx->toolkitFolder, folder.path().c_str());
  // A second stop must cope with the null pointers the first one left.
  T_MVETerm(ctx.get());  // nothing left to stop

  ASSERT_EQ(T_MVEInit(ctx.get(), nullptr), 0) << "the folder set earlier serves";
  EXPECT_NE(ctx->certMgrCtx, nullptr);
}

// The failures differ by stage. Without "OCSP.conf" the start returns -1, keeps the detail 50082
// in lastError and never attaches a certificate manager. Without the INI file it returns 20001
// directly. T_CheckConfigFiles has its own codes, 70018 and 70019 for the same two files.
TEST(ToolkitStart, MissingFiles) {
  {
    ToolkitFolder folder;
    plat::remove_file(folder.file("OCSP.conf"));
    int rc = 0;
    StartedContext ctx = tk_test::start_toolkit(folder.path(), &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(ctx->lastError, 50082);
    EXPECT_NE(ctx->verifyCtx, nullptr) << "stays attached";
    EXPECT_EQ(ctx->certMgrCtx, nullptr);
    EXPECT_EQ(T_CheckConfigFiles(ctx.get()), 70018);
  }
  {
    ToolkitFolder folder;
    plat::remove_file(folder.file("AxMOVRA.ini"));
    int rc = 0;
    StartedContext ctx = tk_test::start_toolkit(folder.path(), &rc);
    EXPECT_EQ(rc, 20001);
    EXPECT_EQ(T_CheckConfigFiles(ctx.get()), 70019);
    // With both files gone the check still gives the code for "OCSP.conf", so 70019 implies that
    // this file was found.
    plat::remove_file(folder.file("OCSP.conf"));
    EXPECT_EQ(T_CheckConfigFiles(ctx.get()), 70018) << "checked first";
  }
  auto bare = tk_test::new_context();
  EXPECT_EQ(T_CheckConfigFiles(bare.get()), 70018) << "the default folder holds nothing here";
  EXPECT_EQ(T_MVEInit(nullptr, "x"), 70000);
  EXPECT_EQ(T_MVMInit(nullptr), -1);
}

TEST(ToolkitStart, ApplyConfigInfo) {
  ToolkitFolder folder;
  StartedContext ctx = started(folder.path());
  // Points at the context's own record and not at a copy, so the assignments in the loop are what
  // T_ApplyConfigInfo reads.
  T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx.get());
  // The method goes over when one is configured (1 OCSP, 2 CRL); without
  // one the context keeps what it had.
  const struct {
    int certPath, content, oaep, cipher, path, crl, wtls, method;
    int certInclusion, methodAfter;
  } rows[] = {{0, 5, 1, 16, 0, 2, 1, 1, 2, 1},
              {5, 0, 0, 1, 1, 1, 0, 2, 1, 2},
              {-1, 1, 0, 10, 1, 0, 0, 0, 1, 2}};
  // The rows build on each other. The third has method 0 and expects 2, which is the value the
  // second row left, so reordering them breaks the test. Certificate inclusion is not copied but
  // translated: 0 becomes 2, while 5 and -1 both become 1.
  for (const auto& r : rows) {
    cfg->CV_VALIDATIONMETHOD = r.method;
    cfg->PKCS_SIGN_ISCERTPATHINC = r.certPath;
    cfg->PKCS_SIGN_ISCONTENTINC = r.content;
    cfg->PKCS_SIGN_ISENCOAEP = r.oaep;
    cfg->PKCS_ENC_ALGORITHM = r.cipher;
    cfg->CV_PATHVALIDATIONOP = r.path;
    cfg->CV_CRL_CHECKOP = r.crl;
    cfg->CMP_ISWTLSCERT = r.wtls;
    // Planted to show that success resets lastError to 0 here, unlike in T_SetFolderInfo.
    ctx->lastError = 1;
    ASSERT_EQ(T_ApplyConfigInfo(ctx.get()), 0);
    EXPECT_EQ(ctx->lastError, 0);
    const T_VERIFY_CONTEXT* vc = ctx->verifyCtx;
    EXPECT_EQ(vc->certInclusion, r.certInclusion);
    EXPECT_EQ(vc->contentInclusion, r.content);
    EXPECT_EQ(vc->oaep, r.oaep);
    EXPECT_EQ(vc->contentCipher, r.cipher);
    EXPECT_EQ(vc->pathValidationOp, r.path);
    EXPECT_EQ(vc->crlCheckOp, r.crl);
    EXPECT_EQ(ctx->certMgrCtx->caServer.isWtlsCert, r.wtls);
    EXPECT_EQ(vc->validationMethod, r.methodAfter);
  }
}

// A reload reads the file again on a running context and returns the new media list, or null on
// failure. It needs an earlier start, because the path to read is kept in the certificate manager.
TEST(ToolkitStart, ReloadConfig) {
  auto bare = tk_test::new_context();
  EXPECT_EQ(T_ReloadConfig(bare.get()), nullptr);
  EXPECT_EQ(bare->lastError, 70000);

  ToolkitFolder folder;
  StartedContext ctx = started(folder.path());
  std::string ini = tk_test::read_text(folder.file("AxMOVRA.ini"));
  // The 16 is the length of "CMP_CMPPORT=4829". If the shipped file no longer held that text, find
  // would return npos and replace would throw, failing the test at once.
  ini.replace(ini.find("CMP_CMPPORT=4829"), 16, "CMP_CMPPORT=5000");
  ASSERT_TRUE(tk_test::write_text(folder.file("AxMOVRA.ini"), ini));
  T_MEDIA_NODE* media = T_ReloadConfig(ctx.get());
  ASSERT_NE(media, nullptr);
  // Compared with a pointer fetched after the reload. Pointers taken before it should not be used
  // again, since the lists are built anew.
  EXPECT_EQ(media, T_GetMediaList(ctx.get()));
  EXPECT_EQ(T_GetConfigInfo(ctx.get())->CMP_CMPPORT, 5000);
  EXPECT_EQ(ctx->certMgrCtx->directPcsc, 1);

  plat::remove_file(folder.file("AxMOVRA.ini"));
  EXPECT_EQ(T_ReloadConfig(ctx.get()), nullptr);
  EXPECT_EQ(ctx->lastError, -1);
}

// Null and empty differ: null keeps a folder that is already set and falls back to the default
// when there is none, while an empty text brings the default back. Macros are expanded, and
// trailing spaces and separators of both kinds are cut, so "\Kit \/ " ends as "\Kit".
TEST(ToolkitStart, ToolkitFolder) {
  auto ctx = tk_test::new_context();
  const std::string drive = plat::windows_dir().substr(0, 2);
  T_SetToolkitFolder(ctx.get(), nullptr);
  EXPECT_EQ(std::string(ctx->toolkitFolder), drive + "\\Program Files\\Travo\\TravoMOVRA");
  T_SetToolkitFolder(ctx.get(), "%SystemDrive%\\Kit \\/ ");
  EXPECT_EQ(std::string(ctx->toolkitFolder), drive + "\\Kit");
  T_SetToolkitFolder(ctx.get(), nullptr);
  EXPECT_EQ(std::string(ctx->toolkitFolder), drive + "\\Kit") << "kept";
  T_SetToolkitFolder(ctx.get(), "");
  EXPECT_EQ(std::string(ctx->toolkitFolder), drive + "\\Program Files\\Travo\\TravoMOVRA");
  // The input has 3 + 600 = 603 characters and is cut to 511, which leaves room for the terminator
  // in a 512-byte field. A longer folder is shortened without an error.
  T_SetToolkitFolder(ctx.get(), ("C:\\" + std::string(600, 'a')).c_str());
  EXPECT_EQ(std::strlen(ctx->toolkitFolder), 511u);
}

// Reads the folder names, changes one and stores them. The last argument sets directPcsc, with -1
// stored as 0 and 1 as 1.
TEST(ToolkitStart, FolderInfo) {
  ToolkitFolder folder;
  StartedContext ctx = started(folder.path());
  T_FOLDER_INFO info{};
  ASSERT_EQ(T_GetFolderInfo(ctx.get(), &info), 0);
  std::strcpy(info.names[T_FOLDER_APP], "App");
  ctx->lastError = 3;
  ASSERT_EQ(T_SetFolderInfo(ctx.get(), &info, -1), 0);
  EXPECT_EQ(ctx->lastError, 3) << "success is not stored";
  EXPECT_EQ(ctx->certMgrCtx->directPcsc, 0);
  // A null info changes the flag alone, so the name "App" set before must survive.
  ASSERT_EQ(T_SetFolderInfo(ctx.get(), nullptr, 1), 0);
  EXPECT_EQ(ctx->certMgrCtx->directPcsc, 1);
  EXPECT_STREQ(ctx->certMgrCtx->folders.names[T_FOLDER_APP], "App");
  EXPECT_EQ(T_GetFolderInfo(ctx.get(), nullptr), -1);
  auto bare = tk_test::new_context();
  EXPECT_EQ(T_GetFolderInfo(bare.get(), &info), 40000);
  EXPECT_EQ(bare->lastError, 40000);
}

// T_SetConfigInfo takes over a selection of fields, not the whole record. The test changes fields
// from both groups and expects CMP_CAPUBIP and SUBJECT_PWD_RANDOMLEVEL to keep their old values,
// so success does not mean that a given field was stored.
TEST(ConfigRecord, Accessors) {
  ToolkitFolder folder;
  StartedContext ctx = started(folder.path());
  T_CONTEXT* c = ctx.get();
  T_CONFIG_COMMON rec = *T_GetConfigInfo(c);
  std::strcpy(rec.CV_DEFAULT_CAKEY, "AB");
  std::strcpy(rec.CMP_CAPUBIP, "not copied");
  rec.CMP_CMPPORT = 1;
  rec.SUBJECT_PWD_MINLEN = 12;
  rec.SUBJECT_PWD_RANDOMLEVEL = 9;  // not copied
  ASSERT_EQ(T_SetConfigInfo(c, &rec), 0);
  const T_CONFIG_COMMON* now = T_GetConfigInfo(c);
  EXPECT_STREQ(now->CV_DEFAULT_CAKEY, "AB");
  // Looks at the bytes behind the text as well. The terminator and three more bytes must be zero,
  // so nothing of a longer earlier key remains.
  EXPECT_EQ(std::memcmp(now->CV_DEFAULT_CAKEY, "AB\0\0\0\0", 6), 0) << "exactly the new text";
  EXPECT_STREQ(now->CMP_CAPUBIP, "127.0.0.1");
  EXPECT_EQ(now->CMP_CMPPORT, 1);
  EXPECT_EQ(now->SUBJECT_PWD_MINLEN, 12);
  EXPECT_EQ(now->SUBJECT_PWD_RANDOMLEVEL, 2);
  EXPECT_EQ(T_SetConfigInfo(c, nullptr), 70001);

  char key[] = "AB";
  char* keyp = key;
  // Takes a pointer to the key pointer. The comparison is exact, so "ab" does not match "AB". A
  // null key is merely no match and gives -1, while a null outer pointer is a bad argument.
  EXPECT_EQ(T_IsDefaultCaKey(c, &keyp), 0);
  char other[] = "ab";
  keyp = other;
  EXPECT_EQ(T_IsDefaultCaKey(c, &keyp), -1);
  keyp = nullptr;
  EXPECT_EQ(T_IsDefaultCaKey(c, &keyp), -1);
  EXPECT_EQ(T_IsDefaultCaKey(c, nullptr), 70001);

  int kind = 0;
  // The call gets no size, so the caller's buffer has to have the full T_COMMON_PATH_SIZE.
  char path[T_COMMON_PATH_SIZE] = {};
  ASSERT_EQ(T_GetConfigPath(c, &kind, path), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(std::string(path), folder.path() + "\\AxMOVRA.ini");

  // Saved and started again, the change is there.
  ASSERT_EQ(T_SaveConfigInfo(c, path, kind, T_GetConfigInfo(c)), 0);
  ASSERT_NE(T_ReloadConfig(c), nullptr);
  EXPECT_EQ(T_GetConfigInfo(c)->SUBJECT_PWD_MINLEN, 12);
  // Saving changes an existing file and does not create one, so an unknown name fails with 40017.
  EXPECT_EQ(T_SaveConfigInfo(c, folder.file("none.ini").c_str(), 1, T_GetConfigInfo(c)), 40017);

  auto bare = tk_test::new_context();
  EXPECT_EQ(T_GetConfigInfo(bare.get()), nullptr);
  EXPECT_EQ(bare->lastError, 70000);
  EXPECT_EQ(T_GetConfigInfo(nullptr), nullptr);
}

// Covers three sources of the bind identities: values in the file, keys present but empty, and the
// built-in defaults used when the section is gone.
TEST(ConfigRecord, DirectoryIdentities) {
  ToolkitFolder folder;
  std::string ini = tk_test::read_text(folder.file("AxMOVRA.ini"));
  // The counts 24 and 19 are the lengths of the texts searched for, so exactly these are replaced
  // and the rest of each line stays.
  ini.replace(ini.find("DS_DEFAULT_BIND=dirkomat"), 24, "DS_DEFAULT_BIND=other");
  ini.replace(ini.find("DS_CUSTOMER_BINDDN="), 19, "DS_CUSTOMER_BINDDN=cn=customer");
  // Appending at the end of the text puts the key into [DIRECTORY_BIND], which has to be the last
  // section of the shipped file for this to work.
  ini += "DS_ANONYMOUS_BIND=guest\r\n";
  ASSERT_TRUE(tk_test::write_text(folder.file("AxMOVRA.ini"), ini));
  StartedContext ctx = started(folder.path());
  const T_DIR_BIND_INFO* bind = T_GetDirBindInfo(ctx.get());
  ASSERT_NE(bind, nullptr);
  EXPECT_STREQ(bind->defaultBind, "other");
  EXPECT_STREQ(bind->customerBindDn, "cn=customer");
  EXPECT_STREQ(bind->customerPassword, "");
  EXPECT_STREQ(bind->anonymousBind, "guest");

  // Erases from the section header to the end of the text, which removes the appended key along
  // with it.
  ini.erase(ini.find("[DIRECTORY_BIND]"));
  ASSERT_TRUE(tk_test::write_text(folder.file("AxMOVRA.ini"), ini));
  ASSERT_NE(T_ReloadConfig(ctx.get()), nullptr);
  EXPECT_STREQ(T_GetDirBindInfo(ctx.get())->defaultBind, "dirkomat") << "the built-in default";
  EXPECT_STREQ(T_GetDirBindInfo(ctx.get())->anonymousBind, "vimbo") << "the built-in default";
}

// The common record may live in another file, named by a [CONFIG_COMMON_PATH] section. Without
// that section the lookup gives back the INI file it was asked about.
TEST(ConfigRecord, CommonPathSection) {
  ToolkitFolder folder;
  tk_test::TempDir other;
  StartedContext ctx = started(folder.path());
  T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  T_COMMON_PATH out{};
  const std::string ini = folder.file("AxMOVRA.ini");
  ASSERT_EQ(TI_GetCommonInfoPath(cm, ini.c_str(), &out), 0);
  EXPECT_EQ(out.kind, 1);
  EXPECT_EQ(std::string(out.path), folder.path() + "\\AxMOVRA.ini") << "no section: the file";

  // A common record kept elsewhere is what a start without a path loads.
  const std::string common = other.file("common.ini");
  ASSERT_TRUE(tk_test::write_text(common, "[APP_COMMON]\r\nCMP_CMPPORT=7777\r\n"));
  std::string text = tk_test::read_text(ini);
  text += "[CONFIG_COMMON_PATH]\r\nMID=HARDDISK\r\nMPATH=" + common + "\r\n";
  ASSERT_TRUE(tk_test::write_text(ini, text));
  ASSERT_EQ(TI_GetCommonInfoPath(cm, ini.c_str(), &out), 0);
  EXPECT_EQ(std::string(out.path), common);
  // Emptied so that the port 7777 below can come from nowhere but the load. The null path in the
  // next call makes it look up the common path by itself.
  cm->config = T_CONFIG_COMMON{};
  ASSERT_EQ(TI_MVAConfigInit(cm, 1, nullptr), 0);
  EXPECT_EQ(cm->config.CMP_CMPPORT, 7777);
  EXPECT_EQ(std::string(cm->commonPath), common);
}

// One "OCSP.conf" text with the expected letters, the numbers derived from them, the default host
// and the count of listed responders. A letter of 0 means that the setting was not recognised.
struct OcspCase {
  std::string text;
  char verify, sign, protocol, method, yessign;
  int signWord, protocolWord, methodWord, yessignWord;
  const char* defHost;
  int responders;
};

// Values ignore case, but keys do not: "signbool" is skipped like the lines marked with "#" or
// "$". The derived numbers have their own defaults: without a recognised setting, signWord is 1,
// protocolWord 2 and the other two 0. "SignBool" without a value counts as false and gives 0. In
// the last row three of four responders stay. An empty host or port is written there on purpose,
// and the two long paths have 100 and 99 characters, one on either side of a limit.
TEST(OcspConf, Settings) {
  const OcspCase cases[] = {
      {"SignBool=true\nYESSIGNSERVER=yes\nVerifyCertType=ocspx\n", 'O', 'T', 0, 0, 'T', 1, 2, 0, 1,
       "", 0},
      {"SignBool=False\nCummunicateProtocol=TCPIP\nProtocolMethod=PUT\n", 0, 'F', 'T', 'N', 0, 0, 2,
       0, 0, "", 0},
      {"SignBool\nCummunicateProtocol=ftp\nProtocolMethod=get\n", 0, 'F', 0, 'G', 0, 0, 2, 1, 0, "",
       0},
      {"#SignBool=TRUE\n$SignBool=TRUE\nsignbool=TRUE\n", 0, 0, 0, 0, 0, 1, 2, 0, 0, "", 0},
      {"DefServerInfo=Def|ocsp.example|8080|/status|extra\n"
       "OcspServerInfo=One||80|/x\nOcspServerInfo=Two|h2||/y\n"
       "OcspServerInfo=Three|h3|1|/" +
           std::string(99, 'p') + "\nOcspServerInfo=Four|h4|1|/" + std::string(98, 'p') + "\n",
       0, 0, 0, 0, 0, 1, 2, 0, 0, "ocsp.example", 3},
  };
  for (const OcspCase& c : cases) {
    // A fresh folder and start for each text, so no setting carries over. The helper also expects
    // success, so unknown values such as "ftp" must not stop a start.
    ToolkitFolder folder;
    ASSERT_TRUE(tk_test::write_text(folder.file("OCSP.conf"), c.text));
    StartedContext ctx = started(folder.path());
    const T_OCSP_CONFIG* o = static_cast<const T_OCSP_CONFIG*>(T_GetOcspConfig(ctx.get()));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->verifyCertType, c.verify) << c.text;
    EXPECT_EQ(o->signBool, c.sign) << c.text;
    EXPECT_EQ(o->protocol, c.protocol) << c.text;
    EXPECT_EQ(o->method, c.method) << c.text;
    EXPECT_EQ(o->yessignServer, c.yessign) << c.text;
    EXPECT_EQ(o->signWord, c.signWord) << c.text;
    EXPECT_EQ(o->protocolWord, c.protocolWord) << c.text;
    EXPECT_EQ(o->methodWord, c.methodWord) << c.text;
    EXPECT_EQ(o->yessignWord, c.yessignWord) << c.text;
    EXPECT_STREQ(o->defHost, c.defHost) << c.text;
    int n = 0;
    for (const T_OCSP_SERVER* s = ctx->verifyCtx->ocspServers; s != nullptr; s = s->next) ++n;
    EXPECT_EQ(n, c.responders) << c.text;
  }
}

}  // namespace
