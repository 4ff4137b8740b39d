/*
 * Exercises the INI reader on text held in memory: set_text takes the whole file, after which the
 * lookups list sections and keys or fetch a value with a fallback. The multi-string helpers, which
 * handle lists of null-terminated strings closed by an extra null, are tested on their own.
 */
#include "setup/ini_file.h"

#include <gtest/gtest.h>

#include <string>

namespace setup {
namespace {

// Holds a repeated key, a second [default] section, mixed line endings and two lines that name no
// key; the expectations below depend on each of them.
const char kIni[] =
    "; comment\r\n"
    "[Default]\r\n"
    "  COMPANY_NAME \t= Travo \r\n"
    "APP_NAME=\"MOVRA Web\"\r\n"
    "=starts with equals\r\n"
    "no equals sign\r\n"
    "app_name=second\r\n"
    "[FILE_LIST]\n"
    "a.dll=SYS\n"
    "B.exe = APP\n"
    "[default]\n"
    "LATE=1\n";

TEST(IniFileTest, KeyNamesAreTrimmedAndLinesWithoutANameYieldNone) {
  IniFile ini;
  ini.set_text(kIni);
  EXPECT_EQ(ini.key_name_array("DEFAULT"),
            (std::vector<std::string>{"COMPANY_NAME", "APP_NAME", "app_name"}));
  // The length is given because the text contains nulls: 6 bytes for each name with its null and 1
  // closing null make 13.
  EXPECT_EQ(ini.get_key_names("file_list"), std::string("a.dll\0B.exe\0\0", 13));
  // Sections are named once each, in file order, the first spelling kept.
  EXPECT_EQ(ini.section_name_array(), (std::vector<std::string>{"Default", "FILE_LIST"}));
}

// Asking for APP_NAME must not yield "second", although app_name is the same key when case is
// ignored.
TEST(IniFileTest, LookupsIgnoreCaseAndTheFirstEntryWins) {
  IniFile ini;
  ini.set_text(kIni);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"DEFAULT", "COMPANY_NAME", "Travo"}, {"default", "company_name", "Travo"},
      {"DEFAULT", "APP_NAME", "MOVRA Web"},  // quotes removed
      {"DEFAULT", "LATE", "fallback"},       // only the first section of a name counts
      {"FILE_LIST", "b.EXE", "APP"},        {"MISSING", "a.dll", "fallback"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.get_string(c.section, c.key, "fallback"), c.expected)
        << c.section << "/" << c.key;
  }
}

TEST(IniFileTest, LongValuesAreReadWhole) {
  std::string value(3000, 'x');
  value += "end";
  IniFile ini;
  ini.set_text("[S]\nk=" + value + "\n");
  EXPECT_EQ(ini.get_string("S", "k"), value);
}

TEST(IniFileTest, MultiStringHelpers) {
  std::string text = "  a b \t\r\n";
  // The result tells whether anything was cut, so a second call on the trimmed text returns false.
  EXPECT_TRUE(trim_spaces(text));
  EXPECT_EQ(text, "a b");
  EXPECT_FALSE(trim_spaces(text));

  std::string list("one\0two\0three\0\0", 15);
  std::vector<std::string> seen;
  // Returning false from the callback stops the walk and becomes the result, so "three" is never
  // seen.
  EXPECT_FALSE(for_each_multi_string(list, [&](std::string_view s) {
    seen.emplace_back(s);
    return s != "two";
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
  // With no strings the callback is not called, and the walk counts as finished.
  EXPECT_TRUE(
      for_each_multi_string(std::string_view("\0\0", 2), [](std::string_view) { return false; }));
  EXPECT_EQ(split_multi_string(list).size(), 3u);

  // The name ends at the first equals sign; the later one belongs to the value.
  EXPECT_EQ(key_name_of_line(" key = v=w"), "key");
  EXPECT_EQ(key_name_of_line("=v"), "");
  EXPECT_EQ(key_name_of_line("novalue"), "");
}

}  // namespace
}  // namespace setup
