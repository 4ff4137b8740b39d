// Certificate sets between a medium and PKCS#12 files: a stored set
// exported and read back, both sets in one file, and imports onto a fresh
// medium with the replace question, the protection chosen for the subject
// and no certificate left without its key.
#include <gtest/gtest.h>

#include <cstring>

#include "env/result.h"
#include "p12_fixture.h"
#include "storage/config/config_common.h"
#include "storage/keys/media_keys.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/pki_store.h"
#include "storage/media/user_question.h"
#include "storage/pkcs12/p12_media.h"
#include "storage/pkcs12/pkcs12.h"

namespace tk_test {
namespace {

std::vector<std::string> asked;
int answer = 1;
int record_question(const char* text, const char*, unsigned) {
  asked.push_back(text);
  return answer;
}

class Pkcs12Media : public ::testing::Test {
 protected:
  void SetUp() override {
    asked.clear();
    answer = 1;
    TI_SetQuestionHandler(record_question);
    copy_user_set(ctx(), "user01", drive_.path("src"));
  }
  void TearDown() override { TI_SetQuestionHandler(nullptr); }

  T_CONTEXT* ctx() { return toolkit_.get(); }
  const Json& user() { return pki_user("user01"); }
  std::string password() { return user()["password"].text(); }

  T_MEDIA_INFO source() {
    T_MEDIA_INFO mi = file_record(drive_.path("src"), T_SCHEME_NPKI,
                                  system_text(ctx(), user()["dn"].text()), "", 1);
    password().copy(mi.password, sizeof mi.password - 1);
    return mi;
  }

  // A fresh medium, and the record the import leaves its set under.
  T_MEDIA_INFO target() {
    T_MEDIA_INFO mi = file_record(drive_.path("dst"), T_SCHEME_NPKI, "", "", 1);
    password().copy(mi.password, sizeof mi.password - 1);
    return mi;
  }
  T_MEDIA_INFO imported() {
    T_MEDIA_INFO mi = target();
    system_text(ctx(), user()["dn"].text()).copy(mi.userFolder, sizeof mi.userFolder - 1);
    return mi;
  }

  Bytes item(T_MEDIA_INFO mi, int kind) {
    OwnedData out;
    T_ReadMediaItem(ctx(), &mi, kind, T_CLASS_OWN, &out);
    return out.bytes();
  }
  Bytes key(T_MEDIA_INFO mi, int kind) {
    OwnedData out;
    EXPECT_EQ(T_LoadPrivateKey(ctx(), &mi, kind, T_CLASS_OWN, &out), 0);
    TI_ReleaseMediaVidRandom(ctx(), &mi);
    return out.bytes();
  }

  Bytes export_set(int certItem) {
    T_MEDIA_INFO mi = source();
    OwnedData out;
    EXPECT_EQ(
        T_ExportPkcs12(ctx(), &mi, certItem, T_CLASS_OWN, drive_.path("set.pfx").c_str(), &out), 0);
    EXPECT_EQ(mi.vidRandom.length, 0);  // released
    EXPECT_EQ(file_bytes(drive_.path("set.pfx")), out.bytes());
    return out.bytes();
  }

  int import(const Bytes& pfx, T_MEDIA_INFO mi, int storeClass = T_CLASS_OWN) {
    put_file(drive_.path("in.pfx"), pfx);
    return T_ImportPkcs12File(ctx(), drive_.path("in.pfx").c_str(), &mi, 0, storeClass);
  }

  StartedToolkit toolkit_;
  DriveFolder drive_;
  const Bytes signKey_ = pki_key("user01-sign");
  const Bytes kmKey_ = pki_key("user01-km");
  const Bytes signCert_ = pki_cert("user01-sign");
  const Bytes kmCert_ = pki_cert("user01-km");
  const Bytes random_ = from_hex(pki_user("user01")["vid"]["random"].text());
};

TEST_F(Pkcs12Media, ExportedSetReadsBack) {
  struct Case {
    int certItem;
    const Bytes& key;
    const Bytes& cert;
    bool withRandom;
  };
  for (const Case& c : {Case{T_ITEM_SIGN_CERT, signKey_, signCert_, true},
                        Case{T_ITEM_KM_CERT, kmKey_, kmCert_, false}}) {
    SCOPED_TRACE(c.certItem);
    const Bytes pfx = export_set(c.certItem);
    CSSM_DATA in = data_of(pfx);
    OwnedData k, r, cert, ca;
    ASSERT_EQ(T_ReadPkcs12(ctx(), password().c_str(), &in, &k, &r, &cert, &ca), 0);
    EXPECT_EQ(k.bytes(), c.key);
    EXPECT_EQ(cert.bytes(), c.cert);
    EXPECT_EQ(ca.bytes(), item(source(), T_ITEM_CA_CERTS));
    EXPECT_EQ(r.bytes(), c.withRandom ? random_ : Bytes());
  }
}

// Both sets in one file: the two-set reader gives each key its own
// certificate, R with the signing key, and the CA certificates apart.
TEST_F(Pkcs12Media, BothSetsInOneFile) {
  const Bytes pfx = export_set(T_P12_EXPORT_BOTH);
  CSSM_DATA in = data_of(pfx);
  OwnedData k1, r1, c1, k2, r2, c2, ca;
  ASSERT_EQ(T_ParsePkcs12(ctx(), password().c_str(), &in, &k1, &r1, &c1, &k2, &r2, &c2, &ca), 0);
  EXPECT_EQ(k1.bytes(), signKey_);
  EXPECT_EQ(r1.bytes(), random_);
  EXPECT_EQ(c1.bytes(), signCert_);
  EXPECT_EQ(k2.bytes(), kmKey_);
  EXPECT_EQ(r2.bytes(), Bytes());
  EXPECT_EQ(c2.bytes(), kmCert_);
  EXPECT_EQ(ca.bytes(), item(source(), T_ITEM_CA_CERTS));
}

TEST_F(Pkcs12Media, ExportWithoutPathOrOutput) {
  T_MEDIA_INFO mi = source();
  EXPECT_EQ(T_ExportPkcs12(ctx(), &mi, T_ITEM_SIGN_CERT, T_CLASS_OWN, "", nullptr), 0);
  EXPECT_EQ(T_ExportPkcs12(ctx(), nullptr, T_ITEM_SIGN_CERT, T_CLASS_OWN, "", nullptr), 70001);
  EXPECT_EQ(T_ExportPkcs12(nullptr, &mi, T_ITEM_SIGN_CERT, T_CLASS_OWN, "", nullptr), -1);
  mi.password[0] ^= 1;
  EXPECT_EQ(T_ExportPkcs12(ctx(), &mi, T_ITEM_SIGN_CERT, T_CLASS_OWN, "", nullptr), 60008);
}

// The set lands in the NPKI folder of its subject, as signing or
// key-management set by its key usage, with the CA certificates; the key
// opens with the password.
TEST_F(Pkcs12Media, ImportStoresTheSet) {
  struct Case {
    int certItem;
    int keyItem;
    const Bytes& key;
    const Bytes& cert;
  };
  for (const Case& c : {Case{T_ITEM_SIGN_CERT, T_ITEM_SIGN_KEY, signKey_, signCert_},
                        Case{T_ITEM_KM_CERT, T_ITEM_KM_KEY, kmKey_, kmCert_}}) {
    SCOPED_TRACE(c.certItem);
    const Bytes pfx = export_set(c.certItem);
    T_GetConfigInfo(ctx())->CM_PRIKEY_ENCALG = 16;
    ASSERT_EQ(import(pfx, target()), 0);
    EXPECT_TRUE(asked.empty());
    // A yessign subject's key goes under code 7 (seedCBCWithSHA1), for this
    // save only.
    EXPECT_EQ(T_GetConfigInfo(ctx())->CM_PRIKEY_ENCALG, 16);
    auto stored = asn1::decode<asn1::EncryptedPrivateKeyInfo>(item(imported(), c.keyItem), nullptr);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->encryptionAlgorithm.algorithm.text(), "1.2.410.200004.1.15");
    EXPECT_EQ(item(imported(), c.certItem), c.cert);
    EXPECT_EQ(key(imported(), c.keyItem), c.key);
    EXPECT_EQ(item(imported(), T_ITEM_CA_CERTS), item(source(), T_ITEM_CA_CERTS));
  }
}

// A certificate already there is replaced only when the user agrees.
TEST_F(Pkcs12Media, ImportAsksBeforeReplacing) {
  T_MEDIA_INFO there = imported();
  there.folderScheme = T_SCHEME_NPKI;
  CSSM_DATA marker = data_of(kmCert_);
  ASSERT_EQ(T_WriteMediaItem(ctx(), &there, T_ITEM_SIGN_CERT, T_CLASS_OWN, &marker), 0);
  answer = 2;
  ASSERT_EQ(import(export_set(T_ITEM_SIGN_CERT), target()), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "\xc0\xcc\xb9\xcc \xc0\xce\xc1\xf5\xbc\xad\xb0\xa1 \xc0\xd6\xbd\xc0\xb4\xcf\xb4\xd9. "
            "\xb9\xd9\xb2\xd9\xbd\xc3\xb0\xda\xbd\xc0\xb4\xcf\xb1\xee?");
  EXPECT_EQ(item(imported(), T_ITEM_SIGN_CERT), kmCert_);
  EXPECT_EQ(item(imported(), T_ITEM_SIGN_KEY), Bytes());
  answer = 1;
  ASSERT_EQ(import(export_set(T_ITEM_SIGN_CERT), target()), 0);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(item(imported(), T_ITEM_SIGN_CERT), signCert_);
  EXPECT_EQ(key(imported(), T_ITEM_SIGN_KEY), signKey_);
}

TEST_F(Pkcs12Media, ImportFailures) {
  // No key in the file: -1 and nothing written.
  T_MEDIA_INFO fixture = target();
  std::strcpy(fixture.password, "Npki#P12");
  EXPECT_EQ(import(file_bytes(data_path("storage/pkcs12/cert-only.p12")), fixture), -1);
  EXPECT_EQ(item(imported(), T_ITEM_SIGN_CERT), Bytes());
  // A wrong password: the exported file's MAC does not match it.
  T_MEDIA_INFO wrong = target();
  wrong.password[0] ^= 1;
  EXPECT_EQ(import(export_set(T_ITEM_SIGN_CERT), wrong), 60011);
  // The key cannot be saved (a GPKI-library key without the library): the
  // certificate is not written either, whatever the store class.
  for (const int storeClass : {T_CLASS_OWN, T_CLASS_OTHER}) {
    T_MEDIA_INFO gpki = target();
    gpki.keyStoreKind = 2;
    EXPECT_NE(import(export_set(T_ITEM_SIGN_CERT), gpki, storeClass), 0);
    T_MEDIA_INFO where = imported();
    OwnedData cert;
    EXPECT_NE(T_ReadMediaItem(ctx(), &where, T_ITEM_SIGN_CERT, storeClass, &cert), 0);
  }
  T_MEDIA_INFO mi = target();
  EXPECT_EQ(T_ImportPkcs12File(ctx(), "", &mi, 0, 1), 70001);
  EXPECT_EQ(T_ImportPkcs12File(ctx(), "C:\\x.pfx", nullptr, 0, 1), 70001);
  EXPECT_EQ(T_ImportPkcs12File(nullptr, "C:\\x.pfx", &mi, 0, 1), -1);
}

}  // namespace
}  // namespace tk_test
