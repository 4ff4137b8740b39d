#include "setup/string_table.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

std::vector<std::string> keys_of(const StringTable& t) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : t.entries()) keys.push_back(k);
  return keys;
}

TEST(StringTableTest, BucketsHashBytesAsSigned) {
  // Values worked out with an independent model of h = h * 33 + b mod 2^32.
  struct Case {
    const char* key;
    uint32_t bucket;
  } cases[] = {{"A", 14},           {"B", 15},   {"Setup.exe", 14}, {"AxSelvaneUniv.dll", 9},
               {"winscard.dll", 2}, {"\xb0", 6}, {"\xb0\xa1", 3},   {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(StringTable::bucket_of(c.key), c.bucket) << c.key;
}

TEST(StringTableTest, VisitsBucketsAscendingAndTheLastStoredFirstWithinOne) {
  StringTable t;
  for (const char* k : {"B", "A", "winscard.dll", "R", "AxSelvaneUniv.dll"}) t.set(k, "v");
  // Buckets 2, 9, 14 (R stored after A), 15.
  EXPECT_EQ(keys_of(t),
            (std::vector<std::string>{"winscard.dll", "AxSelvaneUniv.dll", "R", "A", "B"}));
  t.set("A", "new");  // an existing key keeps its place
  EXPECT_EQ(keys_of(t),
            (std::vector<std::string>{"winscard.dll", "AxSelvaneUniv.dll", "R", "A", "B"}));
  EXPECT_EQ(t.lookup("A"), "new");
  EXPECT_EQ(t.lookup("a"), std::nullopt);  // exact comparison
  EXPECT_EQ(t.size(), 5u);
  t.clear();
  EXPECT_TRUE(t.empty());
}

}  // namespace
}  // namespace setup
