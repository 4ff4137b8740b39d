// What a CMP run leaves on the user's media: the issued set opens again
// with its password, the CA certificates reach the CA store (never the
// user's own or a root, never outside the store), the key history of a
// recovery lands in "KeyRecovery", and a write that fails is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "cmp_fixture.h"
#include "support/test_peers.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/x509/cert_text.h"
#include "plat/file.h"
#include "services/cmp/cmp_store.h"
#include "storage/config/ca_list.h"
#include "storage/config/text_copy.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/media/media_fixture.h"
#include "storage/media/media_items.h"
#include "storage/media/media_setup.h"
#include "storage/media/media_vid.h"
#include "storage/media/storage_path.h"

namespace cmp_test {
namespace {

namespace fs = std::filesystem;
using tk_test::DriveFolder;
using tk_test::StartedToolkit;
using tk_test::TempDir;

constexpr const char* kPassword = "Cmp#Store01";
constexpr const char* kUserFolder = "NPKI\\yessign\\USER\\cmpuser";

Bytes der_sequence(const std::vector<Bytes>& members) {
  Bytes content;
  for (const Bytes& m : members) content.insert(content.end(), m.begin(), m.end());
  Bytes out = {0x30};
  if (content.size() < 0x80) {
    out.push_back(static_cast<uint8_t>(content.size()));
  } else {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(content.size() >> 8),
                           static_cast<uint8_t>(content.size())});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// A CA certificate whose CN is a path and which has no key identifier, so
// the CA store would name its file after that CN.
Bytes ca_cert_named(const std::string& cn) {
  auto cert = asn1::decode<asn1::Certificate>(pki_bytes("certs/travo-ca.der"), "Certificate");
  if (!cert) return {};
  for (auto& rdn : cert->tbsCertificate.subject.rdnSequence)
    for (auto& atv : rdn)
      if (atv.type == asn1::Oid(asn1::oid_literal("2.5.4.3"))) {
        Bytes value = {0x0c, static_cast<uint8_t>(cn.size())};
        value.insert(value.end(), cn.begin(), cn.end());
        atv.value.encoding = value;
      }
  cert->tbsCertificate.extensions.reset();
  cert->tbsCertificate.version.reset();
  Bytes der;
  return asn1::encode(*cert, der, true) ? der : Bytes();
}

std::string cert_subject(T_CONTEXT* ctx, const Bytes& cert) {
  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  const CSSM_DATA d = view(cert);
  EXPECT_EQ(T_GetCertTextInfo(ctx, &d, info.get()), 0);
  return info->subject;
}

class CmpStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hard disk of the media list lives on the test drive too.
    T_MEDIA_NODE* disk = T_FindMediaNode(ctx(), nullptr, T_MEDIA_FILE, 14, 3, T_GetMediaList(ctx()));
    ASSERT_NE(disk, nullptr);
    T_Free(ctx(), disk->path);
    disk->path = TI_CopyText(ctx(), drive_.path("HardDisk"));
    user_dn_ = cert_subject(ctx(), sign_cert_);
    user_ = user_record();
  }
  void TearDown() override {
    T_CmpFreeContext(ctx(), nullptr, nullptr, &result_);
    T_FreeUserCertAndKeys(ctx(), &loaded_);
    TI_ReleaseMediaVidRandom(ctx(), &user_);
  }

  T_CONTEXT* ctx() { return toolkit_.get(); }

  // The user's NPKI folder (the record names the folder itself).
  T_MEDIA_INFO user_record() {
    T_MEDIA_INFO mi = tk_test::file_record(drive_.path(kUserFolder), T_SCHEME_NPKI, user_dn_, "", 1);
    tk::cmp::copy_text(mi.password, kPassword);
    return mi;
  }

  // A recovery's result: both sets, the CA list and two older km pairs.
  void fill_result(const std::vector<Bytes>& caList) {
    ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.signCert, sign_cert_));
    ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.signPrivateKey, sign_key_));
    ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.kmCert, pki_bytes("certs/user01-km.der")));
    ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.kmPrivateKey, private_key_octets("user01-km")));
    ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.caCerts, der_sequence(caList)));
    for (int i = 0; i < 2; ++i) {
      const std::string name = i == 0 ? "user02-km" : "user11-km";
      ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.history.keys[i], private_key_octets(name)));
      ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.history.certs[i], pki_bytes("certs/" + name + ".der")));
    }
    result_.history.count = 2;
  }

  int save(int writeHash = 0) {
    return T_SaveIssuedCertAndKeys(ctx(), &user_, 0, 0, 0, 0, writeHash, &result_);
  }

  // The hard disk's key-history record with a file name.
  T_MEDIA_INFO history_record(const std::string& file) {
    T_MEDIA_INFO mi{};
    EXPECT_EQ(T_SetHardDiskMedia(ctx()->certMgrCtx, &mi), 0);
    const std::string root = std::string(mi.rootPath) + "\\KeyRecovery";
    tk::cmp::copy_text(mi.rootPath, root);
    tk::cmp::copy_text(mi.userFolder, user_dn_);
    tk::cmp::copy_text(mi.password, kPassword);
    tk::cmp::copy_text(mi.fileName, file);
    return mi;
  }

  // The host path of an item's file on a record.
  std::string host_file(T_MEDIA_INFO mi, int item, int storeClass) {
    char dir[T_MEDIA_PATH_SIZE] = {};
    char file[T_MEDIA_PATH_SIZE] = {};
    EXPECT_EQ(T_GetFullFileName(ctx(), &mi, item, storeClass, 1, dir, file), 0);
    return host_path(std::string(dir) + "\\" + file);
  }
  std::string host_path(const std::string& toolkitPath) {
    std::string rest = toolkitPath.substr(drive_.path("").size());
#ifndef _WIN32
    for (char& c : rest)
      if (c == '\\') c = '/';
#endif
    return host_.path() + "/" + rest;
  }

  // The files below the test drive whose contents are the bytes.
  std::vector<std::string> files_holding(const Bytes& content) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(host_.path()))
      if (e.is_regular_file() && tk_test::file_bytes(e.path().string()) == content)
        found.push_back(e.path().filename().string());
    return found;
  }

  StartedToolkit toolkit_;
  TempDir host_;
  DriveFolder drive_{host_.path()};
  std::string user_dn_;
  const Bytes sign_cert_ = pki_bytes("certs/user01-sign.der");
  const Bytes sign_key_ = private_key_octets("user01-sign");
  const Bytes ca_ = pki_bytes("certs/yessign-ca.der");
  const Bytes root_ = pki_bytes("certs/npki-root.der");
  T_MEDIA_INFO user_{};
  T_CMP_RESULT result_{};
  T_CMP_USER_CERTS loaded_{};
};

TEST_F(CmpStoreTest, SavedSetOpensAgainWithItsPassword) {
  fill_result({ca_, root_, sign_cert_});
  const Bytes r(20, 0x5a);
  const CSSM_DATA vid = view(r);
  ASSERT_EQ(TI_SetMediaVidRandom(ctx(), &user_, &vid), 0);
  ASSERT_EQ(save(1), 0);

  T_MEDIA_INFO again = user_record();
  ASSERT_EQ(T_LoadUserCertAndKeys(ctx(), &again, &loaded_, nullptr), 0);
  TI_ReleaseMediaVidRandom(ctx(), &again);
  EXPECT_EQ(bytes(loaded_.signCert), sign_cert_);
  EXPECT_EQ(bytes(loaded_.signKey), sign_key_);
  EXPECT_EQ(bytes(loaded_.kmCert), pki_bytes("certs/user01-km.der"));
  EXPECT_EQ(bytes(loaded_.kmKey), private_key_octets("user01-km"));
  EXPECT_EQ(bytes(loaded_.vidRandom), r);
  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  ASSERT_EQ(T_GetCertTextInfo(ctx(), &loaded_.signCert, info.get()), 0);
  EXPECT_STREQ(loaded_.subjectDn, info->subject);
  EXPECT_STREQ(loaded_.issuerDn, info->issuer);
  ASSERT_NE(loaded_.signSerial, nullptr);
  EXPECT_EQ(std::string(loaded_.signSerial, loaded_.signSerialLength), info->serialNumber);
  ASSERT_EQ(T_GetCertTextInfo(ctx(), &loaded_.kmCert, info.get()), 0);
  ASSERT_NE(loaded_.kmSerial, nullptr);
  EXPECT_EQ(std::string(loaded_.kmSerial, loaded_.kmSerialLength), info->serialNumber);

  // The user's folder keeps the CA list as it came; the CA store of the
  // hard disk takes only the CA certificate.
  const std::string folder = host_path(drive_.path(kUserFolder));
  EXPECT_EQ(tk_test::file_bytes(folder + "/CaPubs"), bytes(result_.caCerts));
  EXPECT_TRUE(fs::exists(folder + "/signKey.hash"));
  EXPECT_EQ(files_holding(ca_).size(), 1u);
  EXPECT_TRUE(files_holding(root_).empty());
  EXPECT_EQ(files_holding(sign_cert_), std::vector<std::string>{"signCert.der"});
}

TEST_F(CmpStoreTest, KeyHistoryOpensFromKeyRecovery) {
  fill_result({ca_});
  ASSERT_EQ(save(), 0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::string name = i == 0 ? "user02-km" : "user11-km";
    T_MEDIA_INFO key_mi = history_record("oldKmPri" + std::to_string(i) + ".key");
    CSSM_DATA key{};
    ASSERT_EQ(T_LoadPrivateKey(ctx(), &key_mi, T_ITEM_KM_KEY, T_CLASS_OWN, &key), 0);
    EXPECT_EQ(bytes(key), private_key_octets(name));
    tk::cmp::wipe_block(ctx(), &key);
    TI_ReleaseMediaVidRandom(ctx(), &key_mi);
    T_MEDIA_INFO cert_mi = history_record("oldKmCert" + std::to_string(i) + ".der");
    CSSM_DATA cert{};
    ASSERT_EQ(T_ReadMediaItem(ctx(), &cert_mi, T_ITEM_KM_CERT, T_CLASS_OWN, &cert), 0);
    EXPECT_EQ(bytes(cert), pki_bytes("certs/" + name + ".der"));
    tk::cmp::wipe_block(ctx(), &cert);
    EXPECT_EQ(files_holding(pki_bytes("certs/" + name + ".der")),
              std::vector<std::string>{"oldKmCert" + std::to_string(i) + ".der"});
    EXPECT_NE(host_file(cert_mi, T_ITEM_KM_CERT, T_CLASS_OWN).find("KeyRecovery"),
              std::string::npos);
  }
}

// Each item that cannot be written (a folder stands where its file goes)
// stops the save with its own code.
TEST_F(CmpStoreTest, WriteFailuresAreReported) {
  struct Case {
    int item;
    bool history;
    int code;
  };
  const Case cases[] = {
      {T_ITEM_SIGN_CERT, false, 70007}, {T_ITEM_SIGN_KEY, false, 70005},
      {T_ITEM_KM_CERT, false, 70007},   {T_ITEM_KM_KEY, false, 70005},
      {T_ITEM_CA_CERTS, false, 70008},  {T_ITEM_KM_KEY, true, 70005},
      {T_ITEM_KM_CERT, true, 70005},
  };
  fill_result({ca_});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + (c.history ? " history" : ""));
    fs::remove_all(host_.path());
    fs::create_directories(host_.path());
    const T_MEDIA_INFO where =
        c.history ? history_record(c.item == T_ITEM_KM_KEY ? "oldKmPri1.key" : "oldKmCert1.der")
                  : user_record();
    const std::string blocker = host_file(where, c.item, T_CLASS_OWN);
    fs::create_directories(blocker + "/inside");
    EXPECT_EQ(save(), c.code);
    EXPECT_EQ(ctx()->lastError, c.code);
  }
}

TEST_F(CmpStoreTest, CaStoreKeepsNamesInsideAndReportsFailures) {
  // A CN that is a path cannot name a file; the other member is stored.
  const Bytes hostile = ca_cert_named("..\\..\\..\\evil");
  ASSERT_FALSE(hostile.empty());
  const Bytes list = der_sequence({hostile, ca_});
  const CSSM_DATA list_in = view(list);
  const CSSM_DATA user = view(sign_cert_);
  EXPECT_NE(T_SaveCaPubs(ctx(), &list_in, &user, 1, 0), 0);
  EXPECT_EQ(files_holding(ca_).size(), 1u);
  EXPECT_TRUE(files_holding(hostile).empty());
  EXPECT_FALSE(fs::exists(host_.path() + "/evil.der"));

  // The issued set is complete without the CA store: its failure is not
  // the save's.
  fill_result({hostile});
  result_.history.count = 0;
  EXPECT_EQ(save(), 0);

  const Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x00};
  const CSSM_DATA bad = view(garbage);
  EXPECT_EQ(T_SaveCaPubs(ctx(), &bad, &user, 1, 0), 60002);
  const CSSM_DATA none{};
  EXPECT_EQ(T_SaveCaPubs(ctx(), &none, &user, 1, 0), 70001);
}

TEST_F(CmpStoreTest, LoadFailures) {
  T_MEDIA_INFO mi = user_record();
  EXPECT_EQ(T_LoadUserCertAndKeys(ctx(), &mi, &loaded_, nullptr), 70006);
  fill_result({ca_});
  result_.history.count = 0;
  ASSERT_EQ(save(), 0);
  tk::cmp::copy_text(mi.password, "wrong password");
  EXPECT_EQ(T_LoadUserCertAndKeys(ctx(), &mi, &loaded_, nullptr), T_ERR_KEY_PASSWORD);
  EXPECT_EQ(loaded_.signCert.Data, nullptr);
  EXPECT_EQ(loaded_.kmCert.Data, nullptr);
  EXPECT_EQ(loaded_.signKey.Data, nullptr);
  fs::remove(host_path(drive_.path(kUserFolder)) + "/signPri.key");
  T_MEDIA_INFO right = user_record();
  EXPECT_EQ(T_LoadUserCertAndKeys(ctx(), &right, &loaded_, nullptr), 70004);
  EXPECT_EQ(T_LoadUserCertAndKeys(ctx(), nullptr, &loaded_, nullptr), 70001);
  EXPECT_EQ(T_SaveIssuedCertAndKeys(ctx(), &user_, 0, 0, 0, 0, 0, nullptr), 70001);
}

TEST_F(CmpStoreTest, DeleteRemovesTheSet) {
  fill_result({ca_});
  result_.history.count = 0;
  ASSERT_EQ(save(), 0);
  T_MEDIA_INFO mi = user_record();
  EXPECT_EQ(T_DeleteUserCert(ctx(), &mi), 0);
  for (int item = T_ITEM_SIGN_KEY; item <= T_ITEM_CA_CERTS; ++item) {
    SCOPED_TRACE(item);
    T_MEDIA_INFO probe = user_record();
    CSSM_DATA out{};
    EXPECT_NE(T_ReadMediaItem(ctx(), &probe, item, T_CLASS_OWN, &out), 0);
    EXPECT_EQ(out.Data, nullptr);
  }
  EXPECT_EQ(files_holding(sign_cert_).size(), 0u);
  EXPECT_EQ(T_DeleteUserCert(ctx(), nullptr), 70001);
}

// A WTLS CA: the medium keeps the directory URL of the user's WTLS
// certificate. Loading fetches that certificate and the issuing CA's
// certificate from the directory.
TEST_F(CmpStoreTest, WtlsSetComesFromTheDirectory) {
  TK_SKIP_WITHOUT_DIRECTORY();
#ifdef _WIN32
  GTEST_SKIP() << "the entry is added with ldapmodify";
#else
  const std::string user = "cn=WtlsUser,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
  // Names of the WTLS form are cut at blanks; the CA's name (which has
  // blanks) is written as a DN, which the conversion keeps.
  const Bytes wtls = wtls_cert_of(ctx(), "user01-sign",
                                  "cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR",
                                  "TestBank; yessign; KR; WtlsUser");
  ASSERT_FALSE(wtls.empty());
  {
    const std::string cert_file = host_.file("wtls.cert");
    std::ofstream(cert_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(wtls.data()), static_cast<std::streamsize>(wtls.size()));
    std::ofstream(host_.file("add.ldif"))
        << "dn: " << user << "\nchangetype: add\nobjectClass: person\nobjectClass: tkGpkiUser\n"
        << "cn: WtlsUser\nsn: WtlsUser\nwtlsCertificate:< file://" << cert_file << "\n";
    const std::string cmd = "ldapmodify -x -H " + tk_test::test_directory_url() +
                            " -D cn=admin,c=KR -w test-only-admin -f '" + host_.file("add.ldif") +
                            "' >" + host_.file("ldapmodify.log") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << tk_test::read_text(host_.file("ldapmodify.log"));
  }
  ctx()->certMgrCtx->caServer.isWtlsCert = 1;
  const std::string url = tk_test::test_directory_url() + "/" + user;
  ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.signCert, tk_test::bytes_of(url)));
  ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.signPrivateKey, sign_key_));
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(tk_test::file_bytes(host_path(drive_.path(kUserFolder)) + "/signCert.url"),
            tk_test::bytes_of(url));

  T_MEDIA_INFO mi = user_record();
  T_CMP_SESSION session{};
  ASSERT_EQ(T_LoadUserCertAndKeys(ctx(), &mi, &loaded_, &session), 0);
  EXPECT_EQ(bytes(loaded_.signCert), wtls);
  EXPECT_EQ(bytes(loaded_.signKey), sign_key_);
  EXPECT_STREQ(loaded_.issuerDn, "cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR");
  EXPECT_NE(std::string(loaded_.subjectDn).find("WtlsUser"), std::string::npos);
  EXPECT_EQ(loaded_.signSerial, nullptr);
  EXPECT_EQ(bytes(session.caEncCert), ca_);
  T_CmpFreeContext(ctx(), nullptr, &session, nullptr);
  T_FreeUserCertAndKeys(ctx(), &loaded_);

  // Without a session only the user's certificate is fetched; a URL of
  // another kind stays the certificate, without texts.
  T_MEDIA_INFO again = user_record();
  ASSERT_EQ(T_LoadUserCertAndKeys(ctx(), &again, &loaded_, nullptr), 0);
  EXPECT_EQ(bytes(loaded_.signCert), wtls);
  T_FreeUserCertAndKeys(ctx(), &loaded_);
  TI_ReleaseMediaVidRandom(ctx(), &again);
  const Bytes http = tk_test::bytes_of("http://127.0.0.1/wtls/WtlsUser");
  ASSERT_TRUE(tk::cmp::set_block(ctx(), &result_.signCert, http));
  ASSERT_EQ(save(), 0);
  T_MEDIA_INFO plain = user_record();
  ASSERT_EQ(T_LoadUserCertAndKeys(ctx(), &plain, &loaded_, nullptr), 0);
  EXPECT_EQ(bytes(loaded_.signCert), http);
  EXPECT_STREQ(loaded_.subjectDn, "");
  TI_ReleaseMediaVidRandom(ctx(), &plain);

  // Deleting the set removes the URL file too.
  T_MEDIA_INFO gone = user_record();
  EXPECT_EQ(T_DeleteUserCert(ctx(), &gone), 0);
  EXPECT_FALSE(fs::exists(host_path(drive_.path(kUserFolder)) + "/signCert.url"));
  T_MEDIA_INFO none = user_record();
  T_FreeUserCertAndKeys(ctx(), &loaded_);
  EXPECT_EQ(T_LoadUserCertAndKeys(ctx(), &none, &loaded_, nullptr), 70006);
#endif
}

}  // namespace
}  // namespace cmp_test
