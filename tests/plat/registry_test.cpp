/*
 * Exercises the registry functions through one set of calls that must behave alike on the Windows
 * registry and on the POSIX file store. Each test works below a randomly numbered key, and the
 * fixture first points the store at its own folder and finally deletes the keys. The tests cover
 * typed values, nested keys, the separation of the roots and, on POSIX, a store file that cannot
 * be read.
 */
#include "plat/registry.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plat/file.h"
#include "support/test_paths.h"

namespace {

using plat::RegRoot;
using plat::RegStatus;

// A key of its own under HKEY_CURRENT_USER (and, on POSIX, a store folder of
// its own), removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::set_registry_dir(dir_.path());
    // A random number keeps runs that share the real Windows registry out of each other's keys.
    std::random_device rd;
    base_ = "Software\\TkRegistryTest\\" + std::to_string(rd());
  }
  void TearDown() override {
    // Deepest key first, because a key with subkeys is not deleted. Results are ignored, since
    // most tests never create all three. The store folder is reset only afterwards, as these calls
    // still need it.
    for (const char* sub : {"\\A\\B", "\\A", ""}) plat::reg_delete_key(kRoot, base_ + sub);
    plat::set_registry_dir("");
  }
  static constexpr RegRoot kRoot = RegRoot::current_user;
  // Destroyed with the fixture, after TearDown, so the folder object outlives the last registry
  // call.
  tk_test::TempDir dir_;
  std::string base_;
};

TEST_F(RegistryTest, ValuesKeepTheirTypeAndBytes) {
  EXPECT_FALSE(plat::reg_key_exists(kRoot, base_));
  // Texts with the characters the POSIX store escapes, Korean text in code
  // page 949, an empty text and a number with the top bit set.
  const std::string text = "a%b\"c[d]e=f\tg\xc7\xcf\xb5\xe5";
  ASSERT_EQ(plat::reg_set_string(kRoot, base_, "Text", text), RegStatus::ok);
  ASSERT_EQ(plat::reg_set_string(kRoot, base_, "Empty", ""), RegStatus::ok);
  ASSERT_EQ(plat::reg_set_dword(kRoot, base_, "Number", 0x80000001u), RegStatus::ok);
  // The zero byte in front shows that binary data goes by its length and does not stop at a
  // terminator.
  const uint8_t blob[] = {0, 1, 0xfe, 0xff};
  ASSERT_EQ(plat::reg_set(kRoot, base_, "Blob", plat::RegType::binary, blob), RegStatus::ok);
  EXPECT_TRUE(plat::reg_key_exists(kRoot, base_));

  std::string s;
  EXPECT_EQ(plat::reg_get_string(kRoot, base_, "text", s), RegStatus::ok) << "names ignore case";
  EXPECT_EQ(s, text);
  EXPECT_EQ(plat::reg_get_string(kRoot, base_, "Empty", s), RegStatus::ok);
  EXPECT_EQ(s, "");
  uint32_t n = 0;
  EXPECT_EQ(plat::reg_get_dword(kRoot, base_, "Number", n), RegStatus::ok);
  EXPECT_EQ(n, 0x80000001u);
  plat::RegValue v;
  ASSERT_EQ(plat::reg_get(kRoot, base_, "Blob", v), RegStatus::ok);
  EXPECT_EQ(v.type, plat::RegType::binary);
  EXPECT_EQ(v.data, std::vector<uint8_t>(std::begin(blob), std::end(blob)));

  // A value of another type gives the same status as a missing one, while a missing key has its
  // own, no_key.
  EXPECT_EQ(plat::reg_get_dword(kRoot, base_, "Text", n), RegStatus::no_value) << "wrong type";
  EXPECT_EQ(plat::reg_get_string(kRoot, base_, "Missing", s), RegStatus::no_value);
  EXPECT_EQ(plat::reg_get_string(kRoot, base_ + "\\Nowhere", "Text", s), RegStatus::no_key);

  // Written in other letter case, the name still hits "Number", so the count below stays at four:
  // Text, Empty, Number and Blob.
  ASSERT_EQ(plat::reg_set_dword(kRoot, base_, "NUMBER", 7), RegStatus::ok) << "replaces";
  EXPECT_EQ(plat::reg_get_dword(kRoot, base_, "Number", n), RegStatus::ok);
  EXPECT_EQ(n, 7u);

  std::vector<std::string> names;
  ASSERT_EQ(plat::reg_value_names(kRoot, base_, names), RegStatus::ok);
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(plat::reg_delete_value(kRoot, base_, "Blob"), RegStatus::ok);
  EXPECT_EQ(plat::reg_delete_value(kRoot, base_, "Blob"), RegStatus::no_value);
  // The vector still holds the four earlier names; a size of three shows that the call replaces
  // its contents instead of appending.
  ASSERT_EQ(plat::reg_value_names(kRoot, base_, names), RegStatus::ok);
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(RegistryTest, KeysNestAndOnlyLeavesDelete) {
  ASSERT_EQ(plat::reg_create_key(kRoot, base_ + "\\A\\B"), RegStatus::ok);
  EXPECT_TRUE(plat::reg_key_exists(kRoot, base_ + "\\a")) << "parents exist, case ignored";
  std::vector<std::string> subkeys;
  ASSERT_EQ(plat::reg_subkey_names(kRoot, base_, subkeys), RegStatus::ok);
  // Only direct children are listed, by their bare names: B, one level down, does not appear.
  EXPECT_EQ(subkeys, std::vector<std::string>{"A"});
  // The exact status is left open; what counts is that the key survives, so that the deletes below
  // can go from leaf to parent.
  EXPECT_NE(plat::reg_delete_key(kRoot, base_ + "\\A"), RegStatus::ok) << "it has a subkey";
  EXPECT_EQ(plat::reg_delete_key(kRoot, base_ + "\\A\\B"), RegStatus::ok);
  EXPECT_EQ(plat::reg_delete_key(kRoot, base_ + "\\A"), RegStatus::ok);
  EXPECT_FALSE(plat::reg_key_exists(kRoot, base_ + "\\A"));
  EXPECT_EQ(plat::reg_delete_key(kRoot, base_ + "\\A"), RegStatus::no_key);
}

TEST_F(RegistryTest, HivesAreSeparate) {
  // HKEY_LOCAL_MACHINE needs rights a test may not have on Windows; the
  // POSIX store keeps it in a file of its own.
#ifndef _WIN32
  ASSERT_EQ(plat::reg_set_dword(RegRoot::local_machine, base_, "X", 1), RegStatus::ok);
  EXPECT_FALSE(plat::reg_key_exists(kRoot, base_));
  // TearDown cleans only under kRoot, so the key in the other root has to be removed here.
  EXPECT_EQ(plat::reg_delete_key(RegRoot::local_machine, base_), RegStatus::ok);
#else
  GTEST_SKIP() << "HKEY_LOCAL_MACHINE is the system's";
#endif
}

#ifndef _WIN32
TEST_F(RegistryTest, DamagedStoreIsRefusedWhole) {
  // A good write first, so that the later failures come from the replaced file and not from a
  // store that never worked.
  ASSERT_EQ(plat::reg_set_dword(kRoot, base_, "X", 1), RegStatus::ok);
  const std::string damaged = "TKREG1\n[Software]\n\"X\"=dword:12ab\n";
  // Goes around the registry functions and overwrites the store file itself. The next call must
  // notice, which it can only do by reading the file again.
  ASSERT_EQ(plat::write_file(dir_.file("HKCU.reg"),
                             {reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size()}),
            plat::FileStatus::ok);
  uint32_t n = 0;
  // The status is failed, not no_key or no_value: a store that cannot be read must not look like
  // an empty one.
  EXPECT_EQ(plat::reg_get_dword(kRoot, "Software", "X", n), RegStatus::failed);
  EXPECT_EQ(plat::reg_set_dword(kRoot, base_, "Y", 1), RegStatus::failed)
      << "a write never replaces a store it could not read";
}
#endif

}  // namespace
