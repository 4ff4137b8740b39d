// Keys that only the GPKI library opens, through the stand-in library: the
// calls go out in their brackets, the results come back, the library's
// refusals become the toolkit's codes, and nothing of it is called when it
// is not bound.
#include <gtest/gtest.h>

#include "env/gpki_api.h"
#include "env/result.h"
#include "keys_fixture.h"
#include "plat/dynlib.h"
#include "storage/config/ca_list.h"
#include "storage/keys/gpki_keys.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/media/media_fixture.h"

namespace tk_test {
namespace {

// Runs key protection, password change and certificate checks against a GPKI library bound afresh
// by the fixture. SetUp binds the stub and TearDown reads its counters, so a test that unbinds it
// must bind it again before it ends. The tests also watch gpkiKeyFlag in the context's media list:
// opening a library key sets it, and it then steers how the next key is protected. The last test
// stands outside the fixture because it needs the library absent.
class GpkiKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops whatever binding the started toolkit may hold, so that the module under test comes
    // from the stub's folder.
    TI_UnloadGpkiApi(ctx()->env);
    TI_LoadGpkiApi(ctx()->env, native_path(GPKI_STUB_FULL_DIR).c_str());
    ASSERT_NE(ctx()->env->gpki.module, nullptr);
  }
  void TearDown() override {
    // Both counters must be back at zero, which catches a string or session the toolkit took from
    // the library and did not give back.
    EXPECT_EQ(stub_count("GPKI_STUB_LiveStrings"), 0);
    EXPECT_EQ(stub_count("GPKI_STUB_OpenSessions"), 0);
  }
  int stub_count(const char* name) {
    auto fn = reinterpret_cast<int (*)()>(plat::library_symbol(ctx()->env->gpki.module, name));
    // A counter that cannot be found yields -1000, which fails the zero check in TearDown instead
    // of passing as a clean result.
    return fn != nullptr ? fn() : -1000;
  }
  T_CONTEXT* ctx() { return toolkit_.get(); }

  StartedToolkit toolkit_;
};

TEST_F(GpkiKeys, CodesOfTheLibraryGoThroughIt) {
  const Bytes key = bytes_of("government key octets");
  CSSM_DATA k = data_of(key);
  for (int code : {19, 21}) {
    OwnedData out;
    ASSERT_EQ(T_PBE_EncryptPrivateKey(ctx(), code, "Gpki#1", nullptr, &k, &out), 0) << code;
    OwnedData back;
    ASSERT_EQ(T_PBE_DecryptPrivateKey(ctx(), "Gpki#1", &out, &back, nullptr), 0) << code;
    EXPECT_EQ(back.bytes(), key);
    EXPECT_EQ(T_GetMediaList(ctx())->gpkiKeyFlag, 1);
    OwnedData wrong;
    EXPECT_EQ(T_PBE_DecryptPrivateKey(ctx(), "Gpki#2", &out, &wrong, nullptr), T_ERR_KEY_PASSWORD);
    // A refused password must leave the output empty, so a caller finds no partial key there.
    EXPECT_EQ(wrong.d.Data, nullptr);
  }
}

TEST_F(GpkiKeys, AfterAGpkiKeyTheNextKeyGoesToTheLibrary) {
  const Bytes key = bytes_of("k");
  CSSM_DATA k = data_of(key);
  OwnedData gpki;
  ASSERT_EQ(T_PBE_EncryptPrivateKey(ctx(), 19, "pw", nullptr, &k, &gpki), 0);
  OwnedData back;
  ASSERT_EQ(T_PBE_DecryptPrivateKey(ctx(), "pw", &gpki, &back, nullptr), 0);
  OwnedData next;
  // Code 8 would normally give a key of the table, as the second half shows with the flag at 0;
  // here the flag left by the opening above overrides it.
  ASSERT_EQ(T_PBE_EncryptPrivateKey(ctx(), 8, "pw", nullptr, &k, &next), 0);
  // The stand-in's keys carry 1.2.410.100001.1.7.
  EXPECT_NE(to_hex(next.bytes()).find("06082a831a868d210107"), std::string::npos);
  // A key of the table clears the flag at its opening.
  T_GetMediaList(ctx())->gpkiKeyFlag = 0;
  OwnedData table;
  ASSERT_EQ(T_PBE_EncryptPrivateKey(ctx(), 8, "pw", nullptr, &k, &table), 0);
  // Raised by hand so that the 0 expected below can come only from opening the table key.
  T_GetMediaList(ctx())->gpkiKeyFlag = 1;
  OwnedData again;
  ASSERT_EQ(T_PBE_DecryptPrivateKey(ctx(), "pw", &table, &again, nullptr), 0);
  EXPECT_EQ(T_GetMediaList(ctx())->gpkiKeyFlag, 0);
}

TEST_F(GpkiKeys, PasswordChangeAndCertificateCheck) {
  const Bytes info = bytes_of("a PrivateKeyInfo");
  CSSM_DATA in = data_of(info);
  OwnedData sealed, changed, opened, refused;
  ASSERT_EQ(TI_GPKI_EncryptPrivateKey(ctx(), "old", &in, &sealed), 0);
  ASSERT_EQ(TI_GPKI_ChangeKeyPassword(ctx(), &sealed, "old", "new", &changed), 0);
  ASSERT_EQ(TI_GPKI_DecryptPrivateKey(ctx(), "new", &changed, &opened), 0);
  EXPECT_EQ(opened.bytes(), info);
  // The earlier change wrote its result to a separate block, so sealed is still under "old" and
  // "bad" is refused for the password alone.
  EXPECT_EQ(TI_GPKI_ChangeKeyPassword(ctx(), &sealed, "bad", "new", &refused), T_ERR_KEY_PASSWORD);
  const Bytes cert = bytes_of("cert"), ca = bytes_of("ca");
  CSSM_DATA c = data_of(cert), a = data_of(ca);
  EXPECT_EQ(TI_GPKI_VerifyCertByIVS(ctx(), &c, &a), 0);
  CSSM_DATA empty{0, nullptr};
  EXPECT_EQ(TI_GPKI_VerifyCertByIVS(ctx(), &c, &empty), T_ERR_KEY_INPUT);
}

TEST_F(GpkiKeys, KeysTheLibraryKeepsChangeTheirPasswordThroughIt) {
  DriveFolder drive;
  T_MEDIA_INFO mi = file_record(drive.path("g"), T_SCHEME_TOOLKIT, "", "", 1);
  mi.keyStoreKind = 2;  // the library keeps this key
  std::string("Gpki#Old1").copy(mi.password, sizeof mi.password - 1);
  const Bytes key = bytes_of("government key octets");
  CSSM_DATA k = data_of(key);
  ASSERT_EQ(T_SavePrivateKey(ctx(), &mi, 1, 1, &k), 0);
  EXPECT_EQ(T_GetMediaList(ctx())->gpkiKeyFlag, 1);
  EXPECT_NE(to_hex(file_bytes(drive.path("g\\signPri.key"))).find("06082a831a868d210107"),
            std::string::npos);

  // The refused change goes first: the next line can succeed with the old password only if the
  // stored key was left usable.
  EXPECT_EQ(T_ChangeKeyPassword(ctx(), &mi, 1, 1, "Gpki#Bad1", "Gpki#New1"), T_ERR_KEY_PASSWORD);
  ASSERT_EQ(T_ChangeKeyPassword(ctx(), &mi, 1, 1, "Gpki#Old1", "Gpki#New1"), 0);
  // copy writes no terminator. Both passwords are nine characters long, so the new one covers the
  // old exactly and no tail is left.
  std::string("Gpki#New1").copy(mi.password, sizeof mi.password - 1);
  OwnedData back;
  ASSERT_EQ(T_LoadPrivateKey(ctx(), &mi, 1, 1, &back), 0);
  EXPECT_EQ(back.bytes(), key);

  // Without the library such a key cannot be re-protected.
  const Bytes stored = file_bytes(drive.path("g\\signPri.key"));
  CSSM_DATA in = data_of(stored);
  TI_UnloadGpkiApi(ctx()->env);
  OwnedData out;
  EXPECT_EQ(TI_ReencryptPrivateKey(ctx(), "Gpki#New1", "x", &in, nullptr, &out), 60004);
  // TearDown looks up its counters through the bound module, so the stub has to be back before the
  // body ends.
  TI_LoadGpkiApi(ctx()->env, native_path(GPKI_STUB_FULL_DIR).c_str());
}

TEST(GpkiKeysUnbound, NeedTheLibrary) {
  StartedToolkit toolkit;
  T_CONTEXT* ctx = toolkit.get();
  TI_UnloadGpkiApi(ctx->env);
  const Bytes key = bytes_of("k");
  CSSM_DATA k = data_of(key);
  OwnedData out;
  EXPECT_EQ(T_PBE_EncryptPrivateKey(ctx, 19, "pw", nullptr, &k, &out), T_ERR_UNKNOWN_ALGORITHM);
  // A key under 1.2.410.100001.1.7.
  const Bytes gpki = from_hex("3012300a06082a831a868d2101070404aabbccdd");
  // The outer SEQUENCE holds 18 octets: 12 for an algorithm identifier without parameters and 6
  // for an OCTET STRING of four bytes. That is enough to be recognised by its identifier.
  CSSM_DATA g = data_of(gpki);
  EXPECT_EQ(T_PBE_DecryptPrivateKey(ctx, "pw", &g, &out, nullptr), T_ERR_UNKNOWN_ALGORITHM);
  // The flag reads 1 although neither call succeeded, so it must not be taken as proof that a key
  // was opened.
  EXPECT_EQ(T_GetMediaList(ctx)->gpkiKeyFlag, 1);
  EXPECT_EQ(TI_GPKI_VerifyCertByIVS(ctx, &k, &k), 50002);
}

}  // namespace
}  // namespace tk_test
