// The registry store, on Wine's registry in the Windows build and on the
// file-backed store in the POSIX build.
#include "storage/media/registry_store.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "media_fixture.h"
#include "plat/registry.h"
#include "storage/config/ca_list.h"
#include "storage/media/media_items.h"
#include "storage/media/pem.h"
#include "storage/media/storage_path.h"

namespace {

using tk_test::Bytes;
using tk_test::StartedToolkit;

constexpr auto kHkcu = plat::RegRoot::current_user;
const char* const kDn = "cn=Hong,o=Alpha";

void delete_tree(const std::string& key) {
  std::vector<std::string> subkeys;
  if (plat::reg_subkey_names(kHkcu, key, subkeys) == plat::RegStatus::ok)
    for (const std::string& s : subkeys) delete_tree(key + "\\" + s);
  plat::reg_delete_key(kHkcu, key);
}

// A started toolkit and a base key of the test's own.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::set_registry_dir(store_.path());
    base_ = "Software\\TkMediaTest\\" + std::to_string(std::random_device{}());
  }
  void TearDown() override {
    delete_tree(base_);
    plat::reg_delete_key(kHkcu, "Software\\TkMediaTest");  // stays while others use it
    plat::set_registry_dir("");
  }
  std::string path(const char* relative) const { return base_ + "\\" + relative; }
  bool has_key(const char* relative) const { return plat::reg_key_exists(kHkcu, path(relative)); }
  std::vector<std::string> values(const char* relative) const {
    std::vector<std::string> names;
    plat::reg_value_names(kHkcu, path(relative), names);
    return names;
  }
  T_MEDIA_INFO record(int scheme, const char* user = kDn) const {
    T_MEDIA_INFO mi = tk_test::file_record(base_, scheme, user);
    mi.mediaKind = 2;
    return mi;
  }

  tk_test::TempDir store_;
  StartedToolkit ctx_;
  std::string base_;
};

TEST_F(RegistryStore, KeyPaths) {
  struct Case {
    const char* user;
    int direct;
    int scheme;
    int isCert;
    int storeClass;
    const char* path;  // below the base; nullptr for 40001
  } cases[] = {
      {kDn, 0, 0, 1, 1, "PrivateCerts\\cn=Hong,o=Alpha"},
      {kDn, 0, 0, 0, 1, "PrivateKey\\cn=Hong,o=Alpha"},
      {kDn, 0, 0, 1, 2, "OtherCerts\\cn=Hong,o=Alpha"},
      {kDn, 0, 0, 1, 3, "CA\\cn=Hong,o=Alpha"},
      {kDn, 0, 0, 1, 4, "KISA\\cn=Hong,o=Alpha"},
      {kDn, 0, 0, 1, 5, nullptr},
      {kDn, 0, 0, 0, 5, "PrivateKey\\cn=Hong,o=Alpha"},
      {kDn, 0, 2, 0, 1, "User\\cn=Hong,o=Alpha\\PrivateKey"},
      {"", 0, 2, 0, 1, "User\\PrivateKey"},
      {kDn, 0, 2, 1, 5, "Certificate\\cn=Hong,o=Alpha"},
      {kDn, 0, 1, 1, 1, "cn=Hong,o=Alpha"},
      {kDn, 0, 1, 0, 1, "cn=Hong,o=Alpha"},
      {kDn, 1, 0, 1, 5, ""},
      {"", 0, 0, 1, 1, "PrivateCerts"},
      {"cn=a\\,b,o=x", 0, 0, 1, 1, nullptr},
      {"..\\..\\Run", 0, 1, 1, 1, nullptr},
  };
  char out[T_REGISTRY_PATH_SIZE];
  for (const Case& c : cases) {
    const int rc = TI_BuildRegistryPath(ctx_.cm(), base_.c_str(), c.user, c.direct, c.scheme,
                                        c.isCert, c.storeClass, out);
    const std::string label = std::string(c.user) + " " + std::to_string(c.scheme);
    if (c.path == nullptr) {
      EXPECT_EQ(rc, 40001) << label;
      continue;
    }
    ASSERT_EQ(rc, 0) << label;
    EXPECT_EQ(std::string(out), *c.path == '\0' ? base_ : path(c.path)) << label;
  }
  EXPECT_EQ(TI_BuildRegistryPath(ctx_.cm(), "", kDn, 0, 0, 1, 1, out), 40001);
  const std::string long_base(T_REGISTRY_PATH_SIZE - 5, 'b');
  EXPECT_EQ(TI_BuildRegistryPath(ctx_.cm(), long_base.c_str(), kDn, 0, 1, 1, 1, out), 40001);
  EXPECT_EQ(TI_BuildRegistryPath(nullptr, base_.c_str(), kDn, 0, 1, 1, 1, out), 40000);
}

TEST_F(RegistryStore, PrivateKeysAndTheirCodes) {
  T_CONTEXT* ctx = ctx_.get();
  const std::string base = base_;
  char* text = nullptr;
  EXPECT_EQ(TI_ReadRegistryKey(ctx, base.c_str(), kDn, 0, 2, &text, 1), 40005);
  ASSERT_EQ(TI_WriteRegistryKey(ctx, base.c_str(), kDn, 0, 2, "sign key", 1), 0);
  ASSERT_EQ(TI_WriteRegistryKey(ctx, base.c_str(), kDn, 0, 2, "km key", 2), 0);
  ASSERT_EQ(TI_ReadRegistryKey(ctx, base.c_str(), kDn, 0, 2, &text, 2), 0);
  EXPECT_STREQ(text, "km key");
  T_Free(ctx, text);
  // "Sign" goes, the key stays with "Km".
  ASSERT_EQ(TI_DeleteRegistryKey(ctx, base.c_str(), kDn, 0, 2, 1), 0);
  EXPECT_EQ(values("User\\cn=Hong,o=Alpha\\PrivateKey"), std::vector<std::string>{"Km"});
  EXPECT_EQ(TI_ReadRegistryKey(ctx, base.c_str(), kDn, 0, 2, &text, 1), 40005);
  ASSERT_EQ(TI_DeleteRegistryKey(ctx, base.c_str(), kDn, 0, 2, 2), 0);
  EXPECT_FALSE(has_key("User\\cn=Hong,o=Alpha\\PrivateKey"));
  EXPECT_EQ(TI_ReadRegistryKey(ctx, base.c_str(), kDn, 0, 2, &text, 2), 40006);
  EXPECT_EQ(TI_DeleteRegistryKey(ctx, base.c_str(), kDn, 0, 2, 2), 40018);
  // Key number 0 only makes the user's key.
  ASSERT_EQ(TI_WriteRegistryKey(ctx, base.c_str(), "cn=New", 0, 0, nullptr, 0), 0);
  EXPECT_TRUE(has_key("PrivateKey\\cn=New"));
}

TEST_F(RegistryStore, DeletingTheLastCertificateTakesCaPubs) {
  T_CONTEXT* ctx = ctx_.get();
  const char* base = base_.c_str();
  ASSERT_EQ(TI_WriteRegistryCert(ctx, base, kDn, 0, 2, "sign", 1, 0), 0);
  ASSERT_EQ(TI_WriteRegistryCert(ctx, base, kDn, 0, 2, "bundle", 1, 2), 0);
  ASSERT_EQ(TI_WriteRegistryCert(ctx, base, kDn, 0, 2, "ignored", 1, 4), 0);
  EXPECT_EQ(values("Certificate\\cn=Hong,o=Alpha").size(), 2u);
  char* text = nullptr;
  EXPECT_EQ(TI_ReadRegistryCert(ctx, base, kDn, 0, 2, &text, 1, 1), 40011);
  ASSERT_EQ(TI_DeleteRegistryCert(ctx, base, kDn, 0, 2, 1, 0), 0);
  EXPECT_FALSE(has_key("Certificate\\cn=Hong,o=Alpha"));
  EXPECT_EQ(TI_ReadRegistryCert(ctx, base, kDn, 0, 2, &text, 1, 2), 40012);
  EXPECT_EQ(TI_ReadRegistryCert(ctx, base, kDn, 0, 2, &text, 1, 0), 40010);
  EXPECT_EQ(TI_DeleteRegistryCert(ctx, base, kDn, 0, 2, 1, 0), 40018);

  // With "Km" beside it, "CaPubs" stays.
  ASSERT_EQ(TI_WriteRegistryCert(ctx, base, kDn, 0, 2, "sign", 1, 0), 0);
  ASSERT_EQ(TI_WriteRegistryCert(ctx, base, kDn, 0, 2, "km", 1, 1), 0);
  ASSERT_EQ(TI_WriteRegistryCert(ctx, base, kDn, 0, 2, "bundle", 1, 2), 0);
  ASSERT_EQ(TI_DeleteRegistryCert(ctx, base, kDn, 0, 2, 1, 0), 0);
  EXPECT_EQ(values("Certificate\\cn=Hong,o=Alpha").size(), 2u);
}

// Items go in armoured and come out as the bytes; a CA bundle far beyond
// 4096 bytes reads back whole.
TEST_F(RegistryStore, ItemsThroughTheMediaOperations) {
  T_CONTEXT* ctx = ctx_.get();
  const Bytes cert = tk_test::pki_file("certs/user01-sign.der");
  Bytes bundle;
  for (const char* c : {"npki-root", "yessign-ca", "gpki-root", "gpki-ca", "policy-ca"}) {
    const Bytes b = tk_test::pki_file(std::string("certs/") + c + ".der");
    bundle.insert(bundle.end(), b.begin(), b.end());
  }
  ASSERT_GT(bundle.size(), 4096u);
  const Bytes key = tk_test::pki_file("keys/user01-sign.p8");
  T_MEDIA_INFO mi = record(2);
  for (const auto& [item, bytes] :
       {std::pair<int, const Bytes*>{3, &cert}, {5, &bundle}, {1, &key}}) {
    CSSM_DATA in{static_cast<uint32_t>(bytes->size()), const_cast<uint8_t*>(bytes->data())};
    ASSERT_EQ(T_WriteMediaItem(ctx, &mi, item, 1, &in), 0) << item;
    CSSM_DATA out{};
    ASSERT_EQ(T_ReadMediaItem(ctx, &mi, item, 1, &out), 0) << item;
    EXPECT_EQ(Bytes(out.Data, out.Data + out.Length), *bytes) << item;
    T_Free(ctx, out.Data);
  }
  std::string stored;
  ASSERT_EQ(plat::reg_get_string(kHkcu, path("Certificate\\cn=Hong,o=Alpha"), "Sign", stored),
            plat::RegStatus::ok);
  EXPECT_EQ(stored.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
  ASSERT_EQ(plat::reg_get_string(kHkcu, path("User\\cn=Hong,o=Alpha\\PrivateKey"), "Sign", stored),
            plat::RegStatus::ok);
  EXPECT_EQ(stored.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
  ASSERT_EQ(plat::reg_get_string(kHkcu, path("Certificate\\cn=Hong,o=Alpha"), "CaPubs", stored),
            plat::RegStatus::ok);
  EXPECT_EQ(stored.find("-----"), std::string::npos);

  // CA and root certificates are the "CA" value of their class's key.
  T_MEDIA_INFO ca = record(0);
  CSSM_DATA in{static_cast<uint32_t>(cert.size()), const_cast<uint8_t*>(cert.data())};
  ASSERT_EQ(T_WriteMediaItem(ctx, &ca, 4, 4, &in), 0);
  EXPECT_EQ(values("KISA\\cn=Hong,o=Alpha"), std::vector<std::string>{"CA"});
  ASSERT_EQ(T_DeleteMediaItem(ctx, &ca, 3, 4), 0);
  EXPECT_FALSE(has_key("KISA\\cn=Hong,o=Alpha"));

  CSSM_DATA out{};
  EXPECT_EQ(T_ReadMediaItem(ctx, &mi, 6, 1, &out), 40003);
  EXPECT_EQ(T_WriteMediaItem(ctx, &mi, 6, 1, &in), 40003);
  EXPECT_EQ(T_DeleteMediaItem(ctx, &mi, 6, 1), 40003);
  ASSERT_EQ(T_DeleteMediaItem(ctx, &mi, 1, 1), 0);
  EXPECT_EQ(T_ReadMediaItem(ctx, &mi, 1, 1, &out), 40005);
  T_MEDIA_INFO no_root = record(2);
  no_root.rootPath[0] = '\0';
  EXPECT_EQ(T_ReadMediaItem(ctx, &no_root, 3, 1, &out), 40001);
  EXPECT_EQ(T_WriteMediaItem(ctx, &no_root, 3, 1, &in), 40001);
}

TEST_F(RegistryStore, ItemPathsAndListing) {
  T_CONTEXT* ctx = ctx_.get();
  char dir[T_MEDIA_PATH_SIZE];
  char file[T_MEDIA_PATH_SIZE];
  T_MEDIA_INFO mi = record(2);
  ASSERT_EQ(T_GetMediaItemPath(ctx, &mi, 2, 1, 0, dir, file), 0);
  EXPECT_EQ(std::string(dir), path("User\\cn=Hong,o=Alpha\\PrivateKey"));
  EXPECT_STREQ(file, "Km");
  ASSERT_EQ(T_GetMediaItemPath(ctx, &mi, 5, 1, 0, dir, file), 0);
  EXPECT_EQ(std::string(dir), path("Certificate\\cn=Hong,o=Alpha"));
  EXPECT_STREQ(file, "CaPubs");
  EXPECT_EQ(T_GetMediaItemPath(ctx, &mi, 6, 1, 0, dir, file), 40003);

  for (const char* user : {"cn=A,o=Alpha", "cn=B,o=Alpha"})
    ASSERT_EQ(TI_WriteRegistryCert(ctx, base_.c_str(), user, 0, 2, "x", 1, 0), 0);
  T_MEDIA_NODE node{};
  std::string node_path = base_;
  node.path = node_path.data();
  node.kind = 2;
  node.pathType = 2;
  char list_path[T_REGISTRY_PATH_SIZE];
  ASSERT_EQ(TI_BuildRegistryListPath(ctx_.cm(), &node, 1, list_path), 0);
  EXPECT_EQ(std::string(list_path), path("Certificate"));
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(TI_ListRegistryCertKeys(ctx, list_path, &names, &count), 0);
  ASSERT_EQ(count, 2);
  std::vector<std::string> got = {names[0], names[1]};
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"cn=A,o=Alpha", "cn=B,o=Alpha"}));
  TI_FreeRegistryNames(ctx, names, count);
  ASSERT_EQ(TI_ListRegistryCertKeys(ctx, path("Nothing").c_str(), &names, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(TI_ListRegistryCertKeys(ctx, "", &names, &count), 40001);

  node.pathType = 0;
  ASSERT_EQ(TI_BuildRegistryListPath(ctx_.cm(), &node, 3, list_path), 0);
  EXPECT_EQ(std::string(list_path), path("CA"));
  EXPECT_EQ(TI_BuildRegistryListPath(ctx_.cm(), &node, 5, list_path), 70002);
  node.pathCategory = 1;
  ASSERT_EQ(TI_BuildRegistryListPath(ctx_.cm(), &node, 5, list_path), 0);
  EXPECT_EQ(std::string(list_path), base_);
}

TEST_F(RegistryStore, SingleValues) {
  T_CONTEXT* ctx = ctx_.get();
  const std::string key = path("Values");
  EXPECT_EQ(T_GetRegistryValue(ctx, T_HKEY_CURRENT_USER, key.c_str(), "Text"), nullptr);
  EXPECT_EQ(ctx->lastError, 40018);
  EXPECT_EQ(TI_GetRegistryDword(ctx, T_HKEY_CURRENT_USER, key.c_str(), "N"), -1);
  ASSERT_EQ(TI_SetRegistryString(ctx, T_HKEY_CURRENT_USER, key.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(TI_GetRegistryDword(ctx, T_HKEY_CURRENT_USER, key.c_str(), "N"), 0);
  ASSERT_EQ(TI_SetRegistryDword(ctx, T_HKEY_CURRENT_USER, key.c_str(), "N", -7), 0);
  EXPECT_EQ(TI_GetRegistryDword(ctx, T_HKEY_CURRENT_USER, key.c_str(), "N"), -7);
  const std::string long_text(10000, 'v');
  ASSERT_EQ(TI_SetRegistryString(ctx, T_HKEY_CURRENT_USER, key.c_str(), "Text", long_text.c_str()),
            0);
  const char* value = T_GetRegistryValue(ctx, T_HKEY_CURRENT_USER, key.c_str(), "Text");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value), long_text);
  ASSERT_EQ(TI_SetRegistryString(ctx, T_HKEY_CURRENT_USER, key.c_str(), "Text", "short"), 0);
  EXPECT_STREQ(T_GetRegistryValue(ctx, T_HKEY_CURRENT_USER, key.c_str(), "Text"), "short");
  EXPECT_EQ(TI_SetRegistryString(ctx, T_HKEY_CURRENT_USER, "", "x", "y"), 40018);
}

}  // namespace
