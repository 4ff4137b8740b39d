/*
 * Checks the SHA-256 list by which setup decides whether a file is the expected one.
 * HashList::parse reads lines of digest and name, and matches then looks up a name and compares
 * the digest of the given contents. The tests follow that order and also cover a list that was
 * never parsed or was refused.
 */
#include "setup/hash_list.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

// The SHA-256 of "abc", so a list line built with it is met by exactly those contents.
constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(HashListTest, DigestMatchesThePublishedValue) {
  EXPECT_EQ(sha256_hex("abc"), kAbc);
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashListTest, ChecksNamesWithoutCaseAndRefusesWhatItDoesNotList) {
  HashList list;
  // Mixes both separators, two spaces and space-star, with both line endings and a blank line, all
  // of which must parse.
  ASSERT_TRUE(list.parse(std::string(kAbc) + "  AxSelvaneUniv.dll\r\n" + std::string(kAbc) +
                         " *Setup.ini\n\n"));
  struct Case {
    const char* name;
    const char* contents;
    bool matches;
  } cases[] = {
      {"AxSelvaneUniv.dll", "abc", true},
      {"axselvaneuniv.DLL", "abc", true},
      {"Setup.ini", "abc", true},
      {"AxSelvaneUniv.dll", "abd", false},  // changed contents
      {"Other.dll", "abc", false},          // not listed
      {"setup.SHA256", "a changed list", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list.matches(c.name, c.contents), c.matches) << c.name;
}

TEST(HashListTest, TheListVouchesForItsOwnTextOnly) {
  const std::string text = std::string(kAbc) + "  a.dll\n";
  HashList list;
  ASSERT_TRUE(list.parse(text));
  EXPECT_TRUE(list.matches(kHashListName, text));
  EXPECT_FALSE(list.matches(kHashListName, text + " "));
  // An unparsed list vouches for nothing, not even an empty text.
  EXPECT_FALSE(HashList().matches(kHashListName, ""));
}

TEST(HashListTest, AMalformedLineEmptiesTheList) {
  // In turn: a digest that is not hex, no name, no separator, 63 digits instead of 64, and a star
  // with no name after it.
  for (std::string bad :
       {std::string("xyz  a.dll\n"), std::string(kAbc) + "\n", std::string(kAbc) + "a.dll\n",
        std::string(kAbc, 63) + "  a.dll\n", std::string(kAbc) + "  *\n"}) {
    HashList list;
    // The valid line comes first, so this shows that entries already read are dropped.
    EXPECT_FALSE(list.parse(std::string(kAbc) + "  good.dll\n" + bad)) << bad;
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.matches("good.dll", "abc"));
  }
}

}  // namespace
}  // namespace setup
