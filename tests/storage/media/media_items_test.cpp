// Reading, writing and deleting items on file media (against the test
// PKI's NPKI and GPKI folders), the shredding of key files and the
// dispatch to the device back-ends.
#include "storage/media/media_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "env/alloc.h"
#include "media_fixture.h"
#include "storage/card/card_media.h"
#include "storage/card/csp_media.h"
#include "storage/config/cm_context.h"
#include "storage/keys/key_shredding.h"
#include "storage/media/media_backend.h"
#include "storage/media/path_utils.h"
#include "storage/token/pkcs11_media.h"
#include "storage/token/token_media.h"

namespace {

using tk_test::Bytes;
using tk_test::DriveFolder;
using tk_test::file_record;
using tk_test::pki_file;
using tk_test::StartedToolkit;

const std::string kUser01 =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const std::string kUser04 =
    "cn=TestUser04()0061234567890104,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
const std::string kGpki01 =
    "cn=001TestPerson001,ou=people,ou=Ministry of Testing,o=Government of Korea,c=KR";

struct Block {
  CSSM_DATA data{};
  ~Block() { T_Free(nullptr, data.Data); }
  Bytes bytes() const { return Bytes(data.Data, data.Data + data.Length); }
};

CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

TEST(FileMedia, ReadsTheAccreditedAndGovernmentLayouts) {
  StartedToolkit ctx;
  DriveFolder pki(tk_test::data_path("pki"));
  struct Case {
    std::string root;
    int scheme;
    std::string user;
    int item;
    std::string expected;  // below tests/data/pki
  } cases[] = {
      {pki.path("NPKI"), 3, kUser01, 3, "certs/user01-sign.der"},
      {pki.path("NPKI"), 3, kUser01, 4, "certs/user01-km.der"},
      {pki.path("NPKI"), 3, kUser01, 1, "NPKI/yessign/USER/" + kUser01 + "/signPri.key"},
      {pki.path("NPKI"), 3, kUser01, 5, "NPKI/yessign/USER/" + kUser01 + "/CaPubs"},
      {pki.path("GPKI"), 4, kGpki01, 3, "certs/gpki01-sign.der"},
      {pki.path("GPKI"), 4, kGpki01, 2, "GPKI/Certificate/class2/001TestPerson001_env.key"},
  };
  for (const Case& c : cases) {
    T_MEDIA_INFO mi = file_record(c.root, c.scheme, c.user);
    Block out;
    ASSERT_EQ(T_ReadMediaItem(ctx.get(), &mi, c.item, 1, &out.data), 0) << c.expected;
    EXPECT_EQ(out.bytes(), pki_file(c.expected)) << c.expected;
  }
}

TEST(FileMedia, AMissingKeyManagementCertificateIsToldApart) {
  StartedToolkit ctx;
  DriveFolder pki(tk_test::data_path("pki"));
  T_MEDIA_INFO mi = file_record(pki.path("NPKI"), 3, kUser04);
  Block out;
  EXPECT_EQ(T_ReadMediaItem(ctx.get(), &mi, 4, 1, &out.data), 20016);
  EXPECT_EQ(ctx.get()->lastError, 20016);
  EXPECT_EQ(out.data.Data, nullptr);
  T_MEDIA_INFO nobody = file_record(pki.path("NPKI"), 3, "cn=Nobody,o=yessign,c=KR");
  EXPECT_EQ(T_ReadMediaItem(ctx.get(), &nobody, 3, 1, &out.data), 20001);
  T_MEDIA_INFO no_root = file_record("", 3, kUser04);
  EXPECT_EQ(T_ReadMediaItem(ctx.get(), &no_root, 3, 1, &out.data), 40001);
}

TEST(FileMedia, WriteCreatesTheFoldersAndReplacesTheFile) {
  StartedToolkit ctx;
  DriveFolder drive;
  T_MEDIA_INFO mi = file_record(drive.path("NPKI"), 3, kUser01);
  const Bytes first = pki_file("certs/user01-sign.der");
  CSSM_DATA in = view(first);
  ASSERT_EQ(T_WriteMediaItem(ctx.get(), &mi, 3, 1, &in), 0);
  const std::string folder = drive.path("NPKI\\yessign\\USER\\" + kUser01);
  EXPECT_EQ(tk_test::file_bytes(folder + "\\signCert.der"), first);

  const Bytes key = pki_file("NPKI/yessign/USER/" + kUser01 + "/signPri.key");
  in = view(key);
  ASSERT_EQ(T_WriteMediaItem(ctx.get(), &mi, 1, 1, &in), 0);
  const Bytes replaced = {1, 2, 3};
  in = view(replaced);
  ASSERT_EQ(T_WriteMediaItem(ctx.get(), &mi, 1, 1, &in), 0);
  EXPECT_EQ(tk_test::file_bytes(folder + "\\signPri.key"), replaced);
  EXPECT_EQ(T_CountFolderEntries(nullptr, folder.c_str()), 2) << "no temporary file is left";
  EXPECT_EQ(T_WriteMediaItem(ctx.get(), &mi, 1, 1, nullptr), 40001);
}

TEST(FileMedia, DeletingTheLastCertificateTakesCaPubsAndTheFolder) {
  StartedToolkit ctx;
  DriveFolder drive;
  const std::string folder = drive.path("NPKI\\yessign\\USER\\" + kUser01);
  ASSERT_TRUE(plat::make_dirs(folder));
  for (const char* name : {"signCert.der", "signPri.key", "kmCert.der", "kmPri.key", "CaPubs"}) {
    const Bytes b = pki_file("NPKI/yessign/USER/" + kUser01 + "/" + name);
    ASSERT_EQ(plat::write_file(folder + "\\" + name, b), plat::FileStatus::ok);
  }
  T_MEDIA_INFO mi = file_record(drive.path("NPKI"), 3, kUser01);
  for (const int item : {1, 2, 3}) {
    ASSERT_EQ(T_DeleteMediaItem(ctx.get(), &mi, item, 1), 0) << item;
    EXPECT_TRUE(plat::dir_exists(folder)) << item;
  }
  EXPECT_TRUE(plat::file_exists(folder + "\\CaPubs"));
  ASSERT_EQ(T_DeleteMediaItem(ctx.get(), &mi, 4, 1), 0);
  EXPECT_FALSE(plat::file_exists(folder + "\\CaPubs"));
  EXPECT_FALSE(plat::dir_exists(folder));
  EXPECT_TRUE(plat::dir_exists(drive.path("NPKI\\yessign\\USER")));
  // Nothing left to delete is not a failure.
  EXPECT_EQ(T_DeleteMediaItem(ctx.get(), &mi, 3, 1), 0);
}

TEST(FileMedia, RootCertificatesAreDeletedByTheirListedName) {
  StartedToolkit ctx;
  DriveFolder drive;
  const std::string kisa = drive.path("NPKI\\KISA");
  ASSERT_TRUE(plat::make_dirs(kisa));
  for (const char* name : {"a.der", "b.der"})
    ASSERT_EQ(plat::write_file(kisa + "\\" + name, Bytes{1}), plat::FileStatus::ok);
  T_MEDIA_INFO mi = file_record(kisa, 0, "", "b.der", 1);
  ASSERT_EQ(T_DeleteMediaItem(ctx.get(), &mi, 3, 4), 0);
  EXPECT_TRUE(plat::file_exists(kisa + "\\a.der"));
  EXPECT_FALSE(plat::file_exists(kisa + "\\b.der"));
  T_MEDIA_INFO evil = file_record(kisa, 0, "", "..\\..\\x.der", 1);
  EXPECT_EQ(T_DeleteMediaItem(ctx.get(), &evil, 3, 4), 40001);
}

// A second name for the key file shows what stays on the disk: shredding
// overwrites the file's own blocks, a replacement would not.
TEST(KeyShredding, OverwritesTheKeyInPlace) {
  StartedToolkit ctx;
  tk_test::TempDir dir;
  const Bytes key = pki_file("NPKI/yessign/USER/" + kUser01 + "/signPri.key");
  ASSERT_EQ(plat::write_file(dir.file("signPri.key"), key), plat::FileStatus::ok);
  std::filesystem::create_hard_link(dir.file("signPri.key"), dir.file("link"));
  ASSERT_EQ(TI_ShredKeyFile(ctx.get(), dir.file("signPri.key").c_str()), 0);
  const Bytes after = tk_test::file_bytes(dir.file("link"));
  ASSERT_EQ(after.size(), key.size());
  EXPECT_NE(after, key);
  EXPECT_NE(after, Bytes(key.size(), 0x10));
  EXPECT_EQ(TI_ShredKeyFile(ctx.get(), dir.file("missing").c_str()), 20001);
}

TEST(KeyShredding, DeletingAKeyLeavesNothingOfIt) {
  StartedToolkit ctx;
  DriveFolder drive;
  T_MEDIA_INFO mi = file_record(drive.path("keys"), 1, "", "", 1);
  const Bytes key = pki_file("NPKI/yessign/USER/" + kUser01 + "/kmPri.key");
  CSSM_DATA in = view(key);
  ASSERT_EQ(T_WriteMediaItem(ctx.get(), &mi, 2, 1, &in), 0);
  const std::string file = drive.path("keys\\kmPri.key");
  ASSERT_EQ(tk_test::file_bytes(file), key);
  tk_test::TempDir elsewhere;
  std::filesystem::create_hard_link(*plat::host_path(file), elsewhere.file("link"));
  ASSERT_EQ(T_DeleteMediaItem(ctx.get(), &mi, 2, 1), 0);
  EXPECT_FALSE(plat::file_exists(file));
  EXPECT_FALSE(plat::dir_exists(drive.path("keys"))) << "the empty folder goes too";
  const Bytes left = tk_test::file_bytes(elsewhere.file("link"));
  EXPECT_EQ(left.size(), key.size());
  EXPECT_NE(left, key);
}

// The device media plug in through the back-end table.
int fake_read(T_CONTEXT* ctx, T_MEDIA_INFO*, int item, int, CSSM_DATA* out) {
  out->Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, 1));
  out->Data[0] = static_cast<uint8_t>(item);
  out->Length = 1;
  return 0;
}

TEST(MediaDispatch, DeviceMediaWithoutABackEndAnswer40002) {
  StartedToolkit ctx;
  T_MEDIA_INFO mi{};
  CSSM_DATA data{};
  for (const int kind : {0, 6, 7}) {
    mi.mediaKind = static_cast<uint16_t>(kind);
    EXPECT_EQ(T_ReadMediaItem(ctx.get(), &mi, 3, 1, &data), 40002) << kind;
    EXPECT_EQ(T_WriteMediaItem(ctx.get(), &mi, 3, 1, &data), 40002) << kind;
    EXPECT_EQ(T_DeleteMediaItem(ctx.get(), &mi, 3, 1), 40002) << kind;
  }
  static const T_MEDIA_BACKEND fake = {fake_read, nullptr, nullptr};
  ASSERT_EQ(TI_SetMediaBackend(5, &fake), 0);
  mi.mediaKind = 5;
  Block out;
  EXPECT_EQ(T_ReadMediaItem(ctx.get(), &mi, 4, 1, &out.data), 0);
  EXPECT_EQ(out.bytes(), Bytes{4});
  EXPECT_EQ(T_DeleteMediaItem(ctx.get(), &mi, 3, 1), 40002);
  ASSERT_EQ(TI_SetMediaBackend(5, &TI_CspMediaBackend()), 0);
  EXPECT_EQ(TI_SetMediaBackend(7, &fake), 40002);
  // The smart card, the USB token and the CryptoAPI provider have theirs.
  EXPECT_EQ(TI_GetMediaBackend(3), &TI_SmartCardMediaBackend());
  EXPECT_EQ(TI_GetMediaBackend(4), &TI_TokenMediaBackend());
  EXPECT_EQ(TI_GetMediaBackend(5), &TI_CspMediaBackend());
  // The PKCS#11 token has one too: without an open token it answers 40002.
  EXPECT_EQ(TI_GetMediaBackend(6), &TI_Pkcs11MediaBackend());

  EXPECT_EQ(T_ReadMediaItem(nullptr, &mi, 3, 1, &data), 40000);
  EXPECT_EQ(T_ReadMediaItem(ctx.get(), nullptr, 3, 1, &data), 40001);
  EXPECT_EQ(T_ReadMediaItem(ctx.get(), &mi, 3, 1, nullptr), 40001);
  tk_test::ContextPtr bare = tk_test::open_context();
  EXPECT_EQ(T_ReadMediaItem(bare.get(), &mi, 3, 1, &data), 40000);
}

#ifndef _WIN32
// The CryptoAPI provider keeps its own keys: writes of items 1 to 4 have
// nothing to do and nothing is removed through the toolkit. Without
// CryptoAPI (here) no provider opens, so nothing can be read. (Under Wine
// the provider's test is tests/storage/card/csp_wine_test.cpp.)
TEST(CspMedia, WritesChangeNothingAndNoProviderReadsNothing) {
  StartedToolkit ctx;
  T_MEDIA_INFO mi{};
  mi.mediaKind = 5;
  const uint8_t byte = 1;
  const CSSM_DATA data{1, const_cast<uint8_t*>(&byte)};
  for (const int item : {1, 2, 3, 4}) EXPECT_EQ(T_WriteMediaItem(ctx.get(), &mi, item, 1, &data), 0);
  EXPECT_EQ(T_WriteMediaItem(ctx.get(), &mi, 5, 1, &data), 40003);
  EXPECT_EQ(T_DeleteMediaItem(ctx.get(), &mi, 1, 1), 40002);
  Block out;
  EXPECT_EQ(T_ReadMediaItem(ctx.get(), &mi, 3, 1, &out.data), 40010);
  EXPECT_EQ(out.data.Data, nullptr);
  EXPECT_EQ(ctx.get()->certMgrCtx->lastCspCert.Data, nullptr);
}
#endif

}  // namespace
