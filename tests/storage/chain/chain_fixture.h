// A started toolkit whose configuration names the test PKI's yessign CA
// (its directory the test directory, its hard-disk medium a drive-mapped
// folder) and the NPKI root CA, with an in-memory stand-in for the local CA
// and root-CA stores that records what is asked of it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "media_fixture.h"
#include "pki_store.h"
#include "storage/chain/ca_store_calls.h"
#include "storage/config/config_fixture.h"
#include "storage/media/media_items.h"
#include "storage/media/media_setup.h"
#include "storage/media/storage_path.h"
#include "support/test_peers.h"

namespace chain_test {

using tk_test::Bytes;

inline const std::string kRootDn =
    "cn=Test RootCA 1,ou=Korea Certification Authority Central,o=KISA,c=KR";
inline const std::string kYessignCaDn = "cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR";
inline const std::string kCtlDn = "cn=Trust List,o=KISA,c=KR";

inline Bytes cert_file(const std::string& name) {
  return tk_test::pki_file("certs/" + name + ".der");
}
// Borrows the bytes without copying: the vector must outlive the result and must not be resized
// meanwhile. The const_cast is there only because CSSM_DATA has a writable pointer, so pass the
// view to calls that just read.
inline CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}
// Folds a to z only and ignores the locale. The store applies it both when keeping and when
// looking up, which makes its DN match independent of case.
inline std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The CA and root-CA stores: certificates by upper-cased subject DN and
// store class, and the log of lookups and saves.
struct StoreStandIn {
  std::map<std::pair<std::string, int>, Bytes> certs;
  std::vector<std::string> lookups;
  std::vector<Bytes> savedCa;
  std::vector<Bytes> savedRoot;
  // Empty stands for no kept root, and get_root then answers -1.
  Bytes keptRoot;

  static StoreStandIn*& current() {
    static StoreStandIn* store = nullptr;
    return store;
  }
  static int copy_out(const Bytes& b, CSSM_DATA* out) {
    out->Data = static_cast<uint8_t*>(T_Alloc(nullptr, 1, static_cast<uint32_t>(b.size())));
    std::copy(b.begin(), b.end(), out->Data);
    out->Length = static_cast<uint32_t>(b.size());
    return 0;
  }
  static int get_by_name(T_CONTEXT*, const char* dn, int storeClass, CSSM_DATA* out) {
    StoreStandIn* s = current();
    // Logged before the search, so misses are recorded too, and in the caller's spelling: a lookup
    // of "cn=a" in class 2 logs "cn=a#2" but searches for "CN=A".
    s->lookups.push_back(std::string(dn) + "#" + std::to_string(storeClass));
    const auto it = s->certs.find({upper(dn), storeClass});
    return it == s->certs.end() ? -1 : copy_out(it->second, out);
  }
  static int get_root(T_CONTEXT*, int, int, CSSM_DATA* out) {
    const Bytes& kept = current()->keptRoot;
    return kept.empty() ? -1 : copy_out(kept, out);
  }
  // Copies the bytes, so the log stays valid after the caller frees its certificate. Nothing is
  // added to certs: a saved certificate is not found by a later lookup unless the test calls
  // keep().
  static int save_ca(T_CONTEXT*, const CSSM_DATA* c) {
    current()->savedCa.emplace_back(c->Data, c->Data + c->Length);
    return 0;
  }
  static int save_root(T_CONTEXT*, const CSSM_DATA* c) {
    current()->savedRoot.emplace_back(c->Data, c->Data + c->Length);
    return 0;
  }

  StoreStandIn() { install(); }
  // The toolkit's start installs the real stores: call again after it.
  void install() {
    current() = this;
    const T_CA_STORE_CALLS calls{&get_by_name, &get_root, &save_ca, &save_root};
    TI_SetCaStoreCalls(&calls);
  }
  ~StoreStandIn() {
    // The calls are withdrawn before current() is cleared, because the functions use current()
    // without a null check.
    TI_SetCaStoreCalls(nullptr);
    current() = nullptr;
  }
  // The certificate is filed under the DN given here, not under one read from the file, so the
  // caller has to pass the DN the toolkit will ask for. A second call with the same DN and class
  // replaces the first certificate.
  void keep(const std::string& name, int storeClass, const std::string& dn) {
    certs[{upper(dn), storeClass}] = cert_file(name);
  }
};

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at this point with ctx_ still empty, so derived fixtures must check
    // IsSkipped() before they use ctx().
    TK_SKIP_WITHOUT_DIRECTORY();
    const tk_test::Endpoint& dir = tk_test::test_directory();
    std::string ini = tk_test::read_text(folder_.file("AxMOVRA.ini"));
    // Everything from [CA_LIST] up to [USBDLL_LIST] is exchanged and the rest of the shipped file
    // stays. [CA_LIST] has to come first in that file, since the length replaced is to - from.
    const auto from = ini.find("[CA_LIST]");
    const auto to = ini.find("[USBDLL_LIST]");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    const std::string server = "CA_DS_IP=" + dir.host + "\r\nCA_DS_PORT=" + std::to_string(dir.port);
    // The hard-disk paths are absolute on the mapped folder, one for the yessign CA and one for
    // the general list. \Removable has no drive letter; that comes from the drive chosen with
    // TI_SetCertSearchDrive. Only the root CA is given a trust list DN.
    const std::string lists =
        "[CA_LIST]\r\nCA1=YESSIGN\r\n"
        "[YESSIGN]\r\nCA_KEY=YESSIGN\r\nCA_NAME=yessign\r\nCA_DN=" + kYessignCaDn +
        "\r\nCA_CTLDN=\r\n" + server + "\r\nCA_DS_BASEDN=o=yessign,c=KR\r\nCA_ISPUBLIC=1\r\n"
        "[YESSIGN.MEDIA_LIST]\r\nMID=HARDDISK\r\nMNAME=disk\r\nMPATH=" + drive_.path("NPKI\\yessign\\USER") +
        "\r\nMPATHTYPE=CERTPATH_CATDEFAULT\r\n"
        "MID=FLOPPYDISK\r\nMNAME=removable\r\nMPATH=\\Removable\r\nMPATHTYPE=CERTPATH_CATDEFAULT\r\n"
        "[ROOTCA]\r\nCA_KEY=ROOT\r\nCA_NAME=root\r\nCA_DN=" + kRootDn + "\r\nCA_CTLDN=" + kCtlDn +
        "\r\n" + server + "\r\nCA_DS_BASEDN=o=KISA,c=KR\r\nCA_ISPUBLIC=1\r\n"
        "[MEDIA_LIST]\r\nMID=HARDDISK\r\nMNAME=disk\r\nMPATH=" + drive_.path("Store") +
        "\r\nMPATHTYPE=CERTPATH_CATDEFAULT\r\n"
        "MID=FLOPPYDISK\r\nMNAME=removable\r\nMPATH=\\Removable\r\nMPATHTYPE=CERTPATH_CATDEFAULT\r\n";
    ini.replace(from, to - from, lists);
    // Has to be on disk before the start below, which is pointed at this folder.
    ASSERT_TRUE(tk_test::write_text(folder_.file("AxMOVRA.ini"), ini));
    int rc = -99;
    ctx_ = tk_test::start_toolkit(folder_.path(), &rc);
    ASSERT_EQ(rc, 0);
  }

  // Borrowed from ctx_, and null when SetUp was skipped or failed before the start.
  T_CONTEXT* ctx() { return ctx_.get(); }

  // The file the hard disk keeps an item under for a user folder.
  std::string disk_file(int item, int storeClass, const std::string& userFolder,
                        const std::string& fileName = "") {
    T_MEDIA_INFO mi{};
    EXPECT_EQ(T_SetHardDiskMedia(ctx()->certMgrCtx, &mi), 0);
    // std::string::copy writes no terminator. The zeroed record and the limit of one less than the
    // field keep the text terminated; longer names are cut.
    userFolder.copy(mi.userFolder, sizeof mi.userFolder - 1);
    fileName.copy(mi.fileName, sizeof mi.fileName - 1);
    char dir[T_MEDIA_PATH_SIZE] = {};
    char file[T_MEDIA_PATH_SIZE] = {};
    EXPECT_EQ(T_GetFullFileName(ctx(), &mi, item, storeClass, 1, dir, file), 0) << userFolder;
    return std::string(dir) + "\\" + file;
  }

  // Members are destroyed in reverse order, so with ctx_ declared last the toolkit is stopped
  // while its folders still exist.
  tk_test::DriveFolder drive_;
  tk_test::ToolkitFolder folder_;
  tk_test::StartedContext ctx_;
};

}  // namespace chain_test
