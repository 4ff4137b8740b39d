// Private keys of a selected certificate on its medium: every key of the
// test PKI opens from its NPKI or GPKI folder with the user's password;
// keys saved here open again under every protection code and in the
// PKCS#12 manner; a password change re-protects a key in place and keeps
// its R; the argument and failure codes reach the caller.
#include <gtest/gtest.h>

#include <map>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/facade/digest.h"
#include "keys_fixture.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/media_backend.h"
#include "storage/media/media_fixture.h"
#include "storage/media/media_vid.h"
#include "storage/media/pki_store.h"

namespace tk_test {
namespace {

// Sends private keys through save, load and password change on a media record and compares what
// comes back with the clear keys of the test PKI. A test builds a record, puts the password in it
// and calls the fixture's load and save, which wrap the toolkit's calls. Two pieces of state carry
// over between calls: p12KeyFlag in the media list, set by loading and read by saving, and the R
// that loading leaves in the record. Tests therefore preset the flag where it matters and release
// R before they use a record again.
Bytes clear_key_octets(T_CONTEXT* ctx, const std::string& relative) {
  auto info = asn1::decode<asn1::PrivateKeyInfo>(pki_bytes(ctx, relative), nullptr);
  EXPECT_NE(info, nullptr) << relative;
  return info ? Bytes(info->privateKey.begin(), info->privateKey.end()) : Bytes();
}

// Reads only the outer, unencrypted identifier, so no password is needed. Bytes that do not decode
// give a text that matches no identifier, and the comparison fails with a readable message.
std::string algorithm_of(const Bytes& stored) {
  auto epki = asn1::decode<asn1::EncryptedPrivateKeyInfo>(stored, nullptr);
  return epki ? epki->encryptionAlgorithm.algorithm.text() : "not a key";
}

Bytes vid_of(const T_MEDIA_INFO& mi) {
  return mi.vidRandom.data ? Bytes(mi.vidRandom.data, mi.vidRandom.data + mi.vidRandom.length)
                           : Bytes();
}

// The whole field is zeroed first because passwords of different lengths are set on the same
// record: "wrong" over a longer one would otherwise keep the old tail. The length must stay below
// the size to leave room for the terminator. A failed ASSERT leaves this helper only, not the
// calling test.
void set_text(char* field, std::size_t size, const std::string& text) {
  ASSERT_LT(text.size(), size);
  std::memset(field, 0, size);
  text.copy(field, size - 1);
}

class MediaKeys : public ::testing::Test {
 protected:
  T_CONTEXT* ctx() { return toolkit_.get(); }
  T_MEDIA_NODE* flags() { return T_GetMediaList(ctx()); }

  // The record of a test-PKI user's folder under the drive's root.
  T_MEDIA_INFO user_record(const DriveFolder& drive, const std::string& user,
                           const std::string& password) {
    const Json& u = pki_user(user);
    std::string folder = system_text(ctx(), u["folder"].text());
    // The manifest writes folders with '/', while the drive's paths use '\\'.
    for (char& c : folder)
      if (c == '/') c = '\\';
    const int scheme = u["layout"].text() == "gpki" ? T_SCHEME_GPKI : T_SCHEME_NPKI;
    T_MEDIA_INFO mi =
        file_record(drive.path(folder), scheme, system_text(ctx(), u["dn"].text()), "", 1);
    set_text(mi.password, sizeof mi.password, password);
    return mi;
  }

  int load(T_MEDIA_INFO& mi, int item, Bytes* key) {
    OwnedData out;
    const int rc = T_LoadPrivateKey(ctx(), &mi, item, T_CLASS_OWN, &out);
    // Assigned on failure too: an output still empty becomes empty Bytes, so a key from an earlier
    // load cannot pass for the result of this one.
    if (key != nullptr) *key = out.bytes();
    return rc;
  }

  int save(T_MEDIA_INFO& mi, int item, const Bytes& key, int withHash = 0) {
    CSSM_DATA k = data_of(key);
    return T_SavePrivateKeyWithHash(ctx(), &mi, item, T_CLASS_OWN, withHash, &k);
  }

  void set_vid(T_MEDIA_INFO& mi, const Bytes& r) {
    CSSM_DATA v = data_of(r);
    ASSERT_EQ(TI_SetMediaVidRandom(ctx(), &mi, &v), 0);
  }

  StartedToolkit toolkit_;
};

TEST_F(MediaKeys, EveryTestPkiKeyOpensFromItsFolder) {
  DriveFolder drive(data_path("pki"));
  int opened = 0;
  for (const auto& [name, u] : pki_manifest()["users"].members()) {
    for (const auto& [half, item] : {std::pair{"sign", 1}, std::pair{"km", 2}}) {
      // A user may have a signing key, a key-management key or both; a missing half is skipped,
      // not failed.
      if (u.members().count(half) == 0) continue;
      const Json& set = u[half];
      const std::string where = name + " " + half + " " + set["scheme"].text();
      const bool p12 = set["scheme"].text().rfind("p12", 0) == 0;
      T_MEDIA_INFO mi = user_record(drive, name, u["password"].text());
      // The flag starts at the opposite of what is expected, so the check after the load proves
      // that the load wrote it: a p12 key goes from 0 to 1, another key from 1 to 0.
      flags()->p12KeyFlag = p12 ? 0 : 1;
      Bytes key;
      ASSERT_EQ(load(mi, item, &key), 0) << where;
      EXPECT_EQ(key, clear_key_octets(ctx(), set["clear_key"].text())) << where;
      EXPECT_EQ(flags()->p12KeyFlag, p12 ? 1 : 0) << where;
      // R is expected in the record only if the manifest says the key carries it; otherwise the
      // record must stay empty.
      const bool withRandom = set["with_random"].text() == "true";
      EXPECT_EQ(to_hex(vid_of(mi)), withRandom ? u["vid"]["random"].text() : "") << where;
      TI_ReleaseMediaVidRandom(ctx(), &mi);

      // A fresh record with one character added to the password: same file, so the refusal can
      // come only from the password.
      T_MEDIA_INFO wrong = user_record(drive, name, u["password"].text() + "x");
      EXPECT_EQ(load(wrong, item, &key), T_ERR_KEY_PASSWORD) << where;
      EXPECT_EQ(key, Bytes()) << where;
      ++opened;
    }
  }
  // A floor on the count, so that a manifest with few or no users cannot let the loop pass without
  // testing much.
  EXPECT_GE(opened, 20);
}

TEST_F(MediaKeys, ArgumentAndItemFailures) {
  DriveFolder drive;
  T_MEDIA_INFO mi = file_record(drive.path("store"), T_SCHEME_TOOLKIT, "cn=x,o=y,c=KR", "", 1);
  set_text(mi.password, sizeof mi.password, "pw");
  OwnedData out;
  EXPECT_EQ(T_LoadPrivateKey(nullptr, &mi, 1, 1, &out), -1);
  // A marker value: if either of the next two refusals stored its code in the context, 12345 would
  // be gone.
  ctx()->lastError = 12345;
  EXPECT_EQ(T_LoadPrivateKey(ctx(), nullptr, 1, 1, &out), 70001);
  EXPECT_EQ(T_LoadPrivateKey(ctx(), &mi, 3, 1, &out), 70003);
  EXPECT_EQ(ctx()->lastError, 12345);  // these two are not stored

  // No key file: the read's code; a file that is no encrypted key: 90031.
  EXPECT_EQ(load(mi, 1, nullptr), T_ERR_FILE_READ);
  // A certificate is well-formed DER but has another structure, so the reading succeeds and the
  // refusal comes from decoding.
  put_file(drive.path("store\\signPri.key"), pki_bytes(ctx(), "certs/user01-sign.der"));
  EXPECT_EQ(load(mi, 1, nullptr), T_ERR_KEY_NOT_ENCRYPTED);
  EXPECT_EQ(ctx()->lastError, T_ERR_KEY_NOT_ENCRYPTED);
  EXPECT_NE(std::string(ctx()->detailText), "");

  const Bytes key = bytes_of("key");
  CSSM_DATA k = data_of(key);
  CSSM_DATA empty{0, nullptr};
  EXPECT_EQ(T_SavePrivateKey(ctx(), nullptr, 1, 1, &k), 70001);
  EXPECT_EQ(T_SavePrivateKey(ctx(), &mi, 1, 1, &empty), 70001);
  EXPECT_EQ(T_SavePrivateKey(ctx(), &mi, 4, 1, &k), 70003);
  EXPECT_EQ(T_ChangeKeyPassword(ctx(), &mi, 5, 1, "a", "b"), 70003);
  EXPECT_EQ(T_ChangeKeyPassword(ctx(), &mi, 1, 1, nullptr, "b"), 70001);
  EXPECT_EQ(T_ChangeKeyPassword(nullptr, &mi, 1, 1, "a", "b"), -1);
}

TEST_F(MediaKeys, SavedKeysOpenAgainUnderEveryProtection) {
  DriveFolder drive;
  const Bytes key = clear_key_octets(ctx(), "keys/user01-sign.p8");
  const Bytes r = from_hex(pki_user("user01")["vid"]["random"].text());
  // The protection code put in the configuration, paired with the identifier expected in the file.
  // Codes 8, 16 and 23 share the PBES2 identifier, as their ciphers are named in its parameters,
  // so this check alone cannot tell them apart.
  struct Case {
    int configured;
    const char* algorithm;
  } cases[] = {{0, "1.2.410.200004.1.15"},  // nothing configured: code 7
               {7, "1.2.410.200004.1.15"},
               {8, "1.2.840.113549.1.5.13"},
               {16, "1.2.840.113549.1.5.13"},
               {23, "1.2.840.113549.1.5.13"}};
  for (const auto& c : cases) {
    ctx()->certMgrCtx->config.CM_PRIKEY_ENCALG = c.configured;
    // With the flag left at 1 the save would write in the PKCS#12 manner and ignore the configured
    // code.
    flags()->p12KeyFlag = 0;
    // Without the last argument of 1 used elsewhere, the path is a root and the key's folder is
    // built from the name: the o value, USER, then the whole name, as the file path below spells
    // out.
    T_MEDIA_INFO mi = file_record(drive.path("npki"), T_SCHEME_NPKI, "cn=Kim,ou=x,o=yessign,c=KR");
    set_text(mi.password, sizeof mi.password, "Save#Test1");
    set_vid(mi, r);
    ASSERT_EQ(save(mi, T_ITEM_SIGN_KEY, key), 0) << c.configured;
    // R is dropped from the record before loading, so the R compared below must have come out of
    // the key file.
    TI_ReleaseMediaVidRandom(ctx(), &mi);
    const std::string file =
        drive.path("npki\\yessign\\USER\\cn=Kim,ou=x,o=yessign,c=KR\\signPri.key");
    EXPECT_EQ(algorithm_of(file_bytes(file)), c.algorithm) << c.configured;
    Bytes back;
    ASSERT_EQ(load(mi, T_ITEM_SIGN_KEY, &back), 0) << c.configured;
    EXPECT_EQ(back, key) << c.configured;
    EXPECT_EQ(vid_of(mi), r) << c.configured;  // R travelled inside the key
    TI_ReleaseMediaVidRandom(ctx(), &mi);
  }
}

TEST_F(MediaKeys, HashFilesBesideFileKeysOnly) {
  DriveFolder drive;
  const Bytes key = clear_key_octets(ctx(), "keys/user01-km.p8");
  CSSM_DATA k = data_of(key);
  OwnedData sha1;
  // The expected hash is taken over the clear key octets, not over the encrypted file, so it does
  // not depend on password or protection code.
  ASSERT_EQ(T_Digest(ctx(), 2, &k, &sha1), 0);
  for (const auto& [item, name] : {std::pair{1, "signKey.hash"}, std::pair{2, "kmKey.hash"}}) {
    T_MEDIA_INFO mi = file_record(drive.path("keys"), T_SCHEME_TOOLKIT, "", "", 1);
    set_text(mi.password, sizeof mi.password, "pw");
    ASSERT_EQ(save(mi, item, key, 1), 0);
    EXPECT_EQ(file_bytes(drive.path(std::string("keys\\") + name)), sha1.bytes()) << name;
  }
  // Without the flag no hash is written.
  T_MEDIA_INFO mi = file_record(drive.path("plain"), T_SCHEME_TOOLKIT, "", "", 1);
  set_text(mi.password, sizeof mi.password, "pw");
  ASSERT_EQ(save(mi, 1, key), 0);
  EXPECT_FALSE(plat::file_exists(drive.path("plain\\signKey.hash")));
  // Other media: nothing written, success.
  T_MEDIA_INFO token{};
  // The record has a medium kind but no path or password; the call must return 0 before it needs
  // either.
  token.mediaKind = 4;
  EXPECT_EQ(T_WriteKeyHash(ctx(), &token, 1, 1, &k), 0);
}

// A device medium kept in memory, to see what the key layer hands it.
std::map<int, Bytes>& device_items() {
  // One map for the whole process, keyed by item alone: the record and the class are ignored, so a
  // second write of an item replaces the first.
  static std::map<int, Bytes> items;
  return items;
}
int device_write(T_CONTEXT*, T_MEDIA_INFO*, int item, int, const CSSM_DATA* data) {
  // Copies the octets, as the block belongs to the caller and may be gone after the call.
  device_items()[item] = Bytes(data->Data, data->Data + data->Length);
  return 0;
}
int device_read(T_CONTEXT* ctx, T_MEDIA_INFO*, int item, int, CSSM_DATA* out) {
  auto it = device_items().find(item);
  if (it == device_items().end()) return 40010;
  // The block comes from the toolkit's allocator because the receiver releases it with the
  // toolkit's own free.
  out->Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(it->second.size())));
  std::memcpy(out->Data, it->second.data(), it->second.size());
  out->Length = static_cast<uint32_t>(it->second.size());
  return 0;
}

TEST_F(MediaKeys, SmartCardsKeepRBesideTheKeyNotInIt) {
  // Static, so the table stays valid for as long as the backend is registered by address.
  static const T_MEDIA_BACKEND device = {device_read, device_write, nullptr};
  // Backends are registered without a context, so this setting outlasts the test's toolkit. The
  // current one is kept here and put back at the end, or later tests would write to the map.
  const T_MEDIA_BACKEND* const card = TI_GetMediaBackend(T_MEDIA_SMARTCARD);
  ASSERT_EQ(TI_SetMediaBackend(T_MEDIA_SMARTCARD, &device), 0);
  const Bytes key = bytes_of("card key octets");
  const Bytes r = from_hex("0102030405060708090a0b0c0d0e0f1011121314");
  // The same key, R and password go to both media and only the kind differs, so any difference in
  // the stored key is due to the medium.
  for (int kind : {T_MEDIA_SMARTCARD, T_MEDIA_FILE}) {
    DriveFolder drive;
    T_MEDIA_INFO mi = file_record(drive.path("k"), T_SCHEME_TOOLKIT, "", "", 1);
    mi.mediaKind = static_cast<uint16_t>(kind);
    set_text(mi.password, sizeof mi.password, "pw");
    set_vid(mi, r);
    ASSERT_EQ(save(mi, 1, key), 0) << kind;
    const Bytes stored =
        kind == T_MEDIA_SMARTCARD ? device_items()[1] : file_bytes(drive.path("k\\signPri.key"));
    CSSM_DATA in = data_of(stored);
    OwnedData back, random;
    // The stored octets are opened by the PBE layer directly, without the record, so the R it
    // reports can come only from inside the key.
    ASSERT_EQ(T_PBE_DecryptPrivateKey(ctx(), "pw", &in, &back, &random), 0) << kind;
    EXPECT_EQ(back.bytes(), key) << kind;
    // A card's key must come back without R, a file's key with the 20 bytes set above.
    EXPECT_EQ(random.bytes(), kind == T_MEDIA_SMARTCARD ? Bytes() : r) << kind;
    TI_ReleaseMediaVidRandom(ctx(), &mi);
  }
  ASSERT_EQ(TI_SetMediaBackend(T_MEDIA_SMARTCARD, card), 0);
}

TEST_F(MediaKeys, KeysInThePkcs12MannerStayInIt) {
  // user06's key is a pbeWithSHAAnd3-KeyTripleDES-CBC shrouded key made by
  // another PKCS#12 writer; user11's key-management key uses SEED.
  for (const auto& [user, half, item] :
       {std::tuple{"user06", "sign", 1}, std::tuple{"user11", "km", 2}}) {
    DriveFolder drive;
    // Only the half under test is copied, so the key read is surely the one named in the case.
    copy_user_set(ctx(), user, drive.path("set"), {half});
    const Json& u = pki_user(user);
    T_MEDIA_INFO mi =
        file_record(drive.path("set"), T_SCHEME_NPKI, system_text(ctx(), u["dn"].text()), "", 1);
    set_text(mi.password, sizeof mi.password, u["password"].text());
    Bytes key;
    ASSERT_EQ(load(mi, item, &key), 0) << user;
    // This flag is what makes the save below write in the PKCS#12 manner. If it were not set, the
    // test would go on to check a different path, so it stops here.
    ASSERT_EQ(flags()->p12KeyFlag, 1) << user;
    const Bytes want = clear_key_octets(ctx(), u[half]["clear_key"].text());
    EXPECT_EQ(key, want) << user;
    // Saved after such a key, a key is written the same way and opens again.
    ASSERT_EQ(save(mi, item, key), 0) << user;
    const std::string file =
        drive.path(std::string("set\\") + (item == 1 ? "signPri.key" : "kmPri.key"));
    // Both users end with the same identifier, although user06's key arrived under triple DES: the
    // manner is kept, not the cipher.
    EXPECT_EQ(algorithm_of(file_bytes(file)), "1.2.410.200004.1.4.2") << user;
    Bytes again;
    ASSERT_EQ(load(mi, item, &again), 0) << user;
    EXPECT_EQ(again, want) << user;
    // Signing and CMS open keys with the PBE layer directly: it reads the
    // toolkit's own PKCS#12-manner files too.
    const Bytes written = file_bytes(file);
    CSSM_DATA in = data_of(written);
    OwnedData direct;
    ASSERT_EQ(T_PBE_DecryptPrivateKey(ctx(), u["password"].text().c_str(), &in, &direct, nullptr),
              0)
        << user;
    EXPECT_EQ(direct.bytes(), want) << user;
    set_text(mi.password, sizeof mi.password, "wrong");
    EXPECT_EQ(load(mi, item, &again), T_ERR_KEY_PASSWORD) << user;
  }
}

// Every key kind keeps its exact octets through a password change: the
// opened key is what the writer takes, so nothing is wrapped twice.
TEST_F(MediaKeys, PasswordChangeKeepsEveryKeyKind) {
  for (const char* user : {"user11", "user12", "user02"}) {
    DriveFolder drive;
    copy_user_set(ctx(), user, drive.path("u"));
    const Json& u = pki_user(user);
    T_MEDIA_INFO mi =
        file_record(drive.path("u"), T_SCHEME_NPKI, system_text(ctx(), u["dn"].text()), "", 1);
    // The first round starts from the file as copied, the second from the file the toolkit wrote
    // in the first. An extra wrapping added by a change would show in the key compared after
    // either round.
    for (int round = 0; round < 2; ++round) {
      const std::string from = round == 0 ? u["password"].text() : "New#Pass1";
      const std::string to = round == 0 ? "New#Pass1" : "New#Pass2";
      ASSERT_EQ(T_ChangeKeyPassword(ctx(), &mi, 1, 1, from.c_str(), to.c_str()), 0) << user;
      // The record must follow the change by hand, since the load takes its password from the
      // record and not from the last call.
      set_text(mi.password, sizeof mi.password, to);
      Bytes key;
      ASSERT_EQ(load(mi, 1, &key), 0) << user;
      EXPECT_EQ(key, clear_key_octets(ctx(), u["sign"]["clear_key"].text())) << user << round;
      TI_ReleaseMediaVidRandom(ctx(), &mi);
    }
  }
}

TEST_F(MediaKeys, PasswordChangeReprotectsInPlace) {
  DriveFolder drive;
  copy_user_set(ctx(), "user01", drive.path("u1"));
  const Json& u = pki_user("user01");
  T_MEDIA_INFO mi =
      file_record(drive.path("u1"), T_SCHEME_NPKI, system_text(ctx(), u["dn"].text()), "", 1);
  const std::string keyFile = drive.path("u1\\signPri.key");
  const Bytes before = file_bytes(keyFile);
  const std::string oldPw = u["password"].text();

  EXPECT_EQ(T_ChangeKeyPassword(ctx(), &mi, 1, 1, "not it", "New#Pass1"), T_ERR_KEY_PASSWORD);
  // Compared byte for byte: a refused password must not cause a rewrite, not even one with the
  // same key inside.
  EXPECT_EQ(file_bytes(keyFile), before);

  // A decoy R in the record. The signing key carries its own, and the check after the reload
  // expects that one, so the key's R has to win.
  set_vid(mi, bytes_of("a record R that must not win over the key's own"));
  ASSERT_EQ(T_ChangeKeyPassword(ctx(), &mi, 1, 1, oldPw.c_str(), "New#Pass1"), 0);
  EXPECT_EQ(mi.vidRandom.data, nullptr);  // released when the call ends
  EXPECT_EQ(mi.vidRandom.length, 0);
  // Together with the two loads below, this shows that the file itself was replaced: the old
  // password is refused and the new one opens it.
  EXPECT_NE(file_bytes(keyFile), before);

  set_text(mi.password, sizeof mi.password, oldPw);
  EXPECT_EQ(load(mi, 1, nullptr), T_ERR_KEY_PASSWORD);
  set_text(mi.password, sizeof mi.password, "New#Pass1");
  Bytes key;
  ASSERT_EQ(load(mi, 1, &key), 0);
  EXPECT_EQ(key, clear_key_octets(ctx(), u["sign"]["clear_key"].text()));
  EXPECT_EQ(to_hex(vid_of(mi)), u["vid"]["random"].text());
  TI_ReleaseMediaVidRandom(ctx(), &mi);

  // A key without R of its own takes the record's.
  const Bytes r = from_hex("99887766554433221100");
  set_vid(mi, r);
  // Item 2 is a separate file, so the signing key's change did not touch it and it still opens
  // with the original password.
  ASSERT_EQ(T_ChangeKeyPassword(ctx(), &mi, 2, 1, oldPw.c_str(), "New#Pass2"), 0);
  set_text(mi.password, sizeof mi.password, "New#Pass2");
  ASSERT_EQ(load(mi, 2, &key), 0);
  EXPECT_EQ(key, clear_key_octets(ctx(), u["km"]["clear_key"].text()));
  // The change itself releases the record's R, as checked above for the signing key, so this value
  // was read back from the rewritten key.
  EXPECT_EQ(vid_of(mi), r);
  TI_ReleaseMediaVidRandom(ctx(), &mi);
}

TEST_F(MediaKeys, ReencryptionRefusesWhatIsNoKey) {
  OwnedData out;
  const Bytes cert = pki_bytes(ctx(), "certs/user01-sign.der");
  CSSM_DATA c = data_of(cert);
  EXPECT_EQ(TI_ReencryptPrivateKey(ctx(), "a", "b", &c, nullptr, &out), T_ERR_ASN1_DECODE);
  EXPECT_NE(std::string(ctx()->detailText), "");
  // The same certificate now gives the argument code instead of the decoding one: a missing
  // password is refused before the input is looked at.
  EXPECT_EQ(TI_ReencryptPrivateKey(ctx(), nullptr, "b", &c, nullptr, &out), 70001);
  CSSM_DATA empty{0, nullptr};
  EXPECT_EQ(TI_ReencryptPrivateKey(ctx(), "a", "b", &empty, nullptr, &out), 70001);
}

}  // namespace
}  // namespace tk_test
