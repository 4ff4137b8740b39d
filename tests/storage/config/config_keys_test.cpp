/*
 * Checks the fixed tables that translate configuration keywords to numeric codes and back, and the
 * list of keys that places each configuration value in its record. Keywords are read by exact
 * comparison, with -1 for an unknown word; writing goes from code to word and for some tables
 * falls back to a default. Medium names have a lookup of their own, whose answer also depends on
 * the WOW64 state that the test supplies. The key tests hold the names, their order, the field
 * offsets and the text sizes, so a change to the record or its key table shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/system.h"
#include "storage/config/config_keys_internal.h"

namespace {

using tk::config::KeywordTable;

// One keyword and its code, used in both directions. The table is held by pointer so that rows of
// different tables can share one array.
struct WordRow {
  const KeywordTable* table;
  const char* word;
  int code;
};

// Every keyword of the five tables and the code it reads as.
const WordRow kWords[] = {
    {&tk::config::kCipherWords, "3DES", 1},
    {&tk::config::kCipherWords, "SEED", 10},
    {&tk::config::kCipherWords, "NEAT", 15},
    {&tk::config::kCipherWords, "RC2", 2},
    {&tk::config::kCipherWords, "DES", 0},
    {&tk::config::kMethodWords, "CRLCHECK_OCSP", 1},
    {&tk::config::kMethodWords, "CRLCHECK_CRL", 2},
    {&tk::config::kCrlCheckWords, "CRL_CHECK_FULL", 0},
    {&tk::config::kCrlCheckWords, "CRL_CHECK_USERONLY", 1},
    {&tk::config::kCrlCheckWords, "CRL_CHECK_NONE", 2},
    {&tk::config::kPbeWords, "PBE_ENCALGO_MD2DES", 2},
    {&tk::config::kPbeWords, "PBE_ENCALGO_MD5DES", 5},
    {&tk::config::kPbeWords, "PBE_ENCALGO_SHA1SEED", 7},
    {&tk::config::kPbeWords, "PBE2_ENCALGO_SHA1SEED", 8},
    {&tk::config::kPbeWords, "PBE2_ENCALGO_SHA1NEAT", 19},
    {&tk::config::kPbeWords, "PBE2_ENCALGO_HAS160NEAT", 21},
    {&tk::config::kPbeWords, "PBE2_AriaCbc_CBC", 23},
    {&tk::config::kPbeWords, "PBE2_ENCALGO_SHA1DESEDE", 16},
    {&tk::config::kPathTypeWords, "CERTPATH_CATDNONLY", 1},
    {&tk::config::kPathTypeWords, "CERTPATH_CATDEFAULT", 0},
    {&tk::config::kPathTypeWords, "CERTPATH_CATCERTUSER", 2},
};

// Reading and writing are checked with the same rows, so a code may stand only once in a table: if
// two words shared one, writing could give back just one of them.
TEST(KeywordTables, EveryWordReadsAsItsCodeAndIsWrittenBack) {
  for (const WordRow& row : kWords) {
    EXPECT_EQ(tk::config::keyword_code(*row.table, row.word), row.code) << row.word;
    // The result is optional, and an empty one is unequal to any word, so a code missing from the
    // table fails here as well.
    EXPECT_EQ(tk::config::keyword_text(*row.table, row.code), row.word) << row.code;
  }
}

TEST(KeywordTables, UnknownWordsAndCodes) {
  // Reading compares the whole value exactly.
  for (const char* word : {"seed", "SEED ", "", "ARIA", "PBE2_ARIACBC_CBC"}) {
    // These come close to real words but differ in case, by a trailing blank or by belonging to
    // another table; each must give -1 and not the nearest match.
    EXPECT_EQ(tk::config::keyword_code(tk::config::kCipherWords, word), -1) << word;
  }
  // The table spells this word PBE2_AriaCbc_CBC, the one entry in mixed case. The upper-case form
  // is unknown even in its own table.
  EXPECT_EQ(tk::config::keyword_code(tk::config::kPbeWords, "PBE2_ARIACBC_CBC"), -1);
  // Writing: a code without a word falls back, except for the cipher.
  EXPECT_FALSE(tk::config::keyword_text(tk::config::kCipherWords, 16).has_value());
  // -1 is also what reading gives for an unknown cipher, so such a value has no text to be written
  // as.
  EXPECT_FALSE(tk::config::keyword_text(tk::config::kCipherWords, -1).has_value());
  // A fallback does not restore the code it came from: method 0 is written as CRLCHECK_CRL, which
  // reads back as 2. In the same way check option 9 reads back as 0, and PBE code -1 as 7.
  EXPECT_EQ(tk::config::keyword_text(tk::config::kMethodWords, 0), "CRLCHECK_CRL");
  EXPECT_EQ(tk::config::keyword_text(tk::config::kCrlCheckWords, 9), "CRL_CHECK_FULL");
  EXPECT_EQ(tk::config::keyword_text(tk::config::kPbeWords, -1), "PBE_ENCALGO_SHA1SEED");
}

// The source is a plain function pointer and cannot carry state, so the answer sits in this
// variable and can be switched while the function stays installed.
bool g_wow64 = false;
bool fake_wow64() { return g_wow64; }

TEST(KeywordTables, MediumCodes) {
  plat::set_wow64_source(fake_wow64);
  const struct {
    const char* word;
    int code;
  } rows[] = {{"REGISTRY", 2},  {"FLOPPYDISK", 1}, {"HARDDISK", 14},  {"SMARTCARD", 3},
              {"MSCSP", 5},     {"USB", 4},        {"HARDDISK2", 15}, {"CRYPTOKI", 6},
              {"harddisk", -1}, {"FLOPPY", -1}};
  // Runs while g_wow64 is false. The last two rows show that medium names, too, are compared
  // exactly: neither another case nor a shortened name is accepted.
  for (const auto& r : rows) EXPECT_EQ(tk::config::medium_code(r.word), r.code) << r.word;
  g_wow64 = false;
  // HARDDISK3 is known only under WOW64, where it shares code 15 with HARDDISK2. A code of 15
  // therefore does not tell which of the two words was read.
  EXPECT_EQ(tk::config::medium_code("HARDDISK3"), -1);
  g_wow64 = true;
  EXPECT_EQ(tk::config::medium_code("HARDDISK3"), 15);
  // The source is process-wide, so it is put back for the tests that follow.
  plat::set_wow64_source(nullptr);
}

// Pins the key list as a whole. When a key is added, it has to go into the expected names at the
// position of its field in the record, or the offset check fails.
TEST(ConfigKeys, FortySixKeysInRecordOrder) {
  const std::vector<std::string> expected = {"COMMON_APP_PATH",
                                             "COMMON_PKITYPE",
                                             "COMMON_ISNTCA",
                                             "COMMON_ISACTIVEDS",
                                             "CMP_CAIP",
                                             "CMP_CMPPORT",
                                             "CMP_CAPUBIP",
                                             "CMP_CMPPUBPORT",
                                             "CMP_KMCERTDN",
                                             "CMP_DSIP",
                                             "CMP_DSPORT",
                                             "CMP_ISWTLSCERT",
                                             "CMP_CAVER",
                                             "PKCS_SIGN_ISCONTENTINC",
                                             "PKCS_SIGN_ISCERTPATHINC",
                                             "PKCS_SIGN_CVOP",
                                             "PKCS_SIGN_ISENCOAEP",
                                             "PKCS_SIGN_SAVECERT",
                                             "PKCS_ENC_SIGNCERTOP",
                                             "PKCS_ENC_LOCALKMCERT",
                                             "PKCS_ENC_SAVECERT",
                                             "PKCS_ENC_ALGORITHM",
                                             "CV_ANYPOLICY",
                                             "CV_ARLDN",
                                             "CV_POLICIES",
                                             "CV_PATHVALIDATIONOP",
                                             "CV_VALIDATIONMETHOD",
                                             "CV_CRL_CHECKOP",
                                             "CV_CRL_SAVEOP",
                                             "CV_DEFAULT_CAKEY",
                                             "CV_SERVER_VALIDCERTDN",
                                             "OPP_RAADMIN_PATH",
                                             "OPP_ADMINPORT",
                                             "CM_PRIKEY_ENCALG",
                                             "SUBJECT_DEFAULT_MEDIA",
                                             "SUBJECT_PWD_POLICYOP",
                                             "SUBJECT_PWD_MINLEN",
                                             "SUBJECT_PWD_RANDOMLEVEL",
                                             "SUBJECT_PWD_VALIDDAYS",
                                             "SUBJECT_PWD_ALARMDAYS",
                                             "USER_NAME",
                                             "ID_SERVERIP",
                                             "ID_SERVERPORT",
                                             "INITIAL_POLICY_MAPPING_INHIBIT",
                                             "INITIAL_EXPLICIT_POLICY",
                                             "INITIAL_ANY_POLICY_INHIBIT"};
  const auto keys = tk::config::config_keys();
  // An ASSERT and not an EXPECT, because the loop below indexes both lists with the same i.
  ASSERT_EQ(keys.size(), expected.size());
  std::size_t last_offset = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].name, expected[i]);
    // A key of kind none is checked by name only. Its offset is left out of the comparison, and
    // the last real offset carries over to the next key.
    if (keys[i].kind == tk::config::FieldKind::none) continue;
    // Offsets may not go backwards from one key to the next. Equal ones pass, which also lets the
    // first field start at offset 0.
    EXPECT_GE(keys[i].offset, last_offset) << "fields follow the key order";
    last_offset = keys[i].offset;
  }
  // The writer knows every key but the three of the user section.
  for (const auto& k : keys)
    EXPECT_EQ(k.written,
              std::string(k.name) != "USER_NAME" && std::string(k.name).rfind("ID_SERVER", 0) != 0)
        << k.name;
}

// The sizes are those of the whole field with its terminator: CV_POLICIES with 2048 holds at most
// 2047 characters. Changing one changes which values from a configuration file still fit.
TEST(ConfigKeys, TextFieldSizes) {
  const struct {
    const char* key;
    std::size_t size;
  } rows[] = {{"COMMON_PKITYPE", 32},
              {"CMP_CAIP", 128},
              {"CMP_CAPUBIP", 128},
              {"CMP_KMCERTDN", 256},
              {"CMP_DSIP", 128},
              {"CV_ARLDN", 256},
              {"CV_POLICIES", 2048},
              {"CV_DEFAULT_CAKEY", 128},
              {"CV_SERVER_VALIDCERTDN", 256},
              {"OPP_RAADMIN_PATH", 256},
              {"SUBJECT_DEFAULT_MEDIA", 32}};
  int texts = 0;
  for (const auto& k : tk::config::config_keys()) {
    if (k.kind != tk::config::FieldKind::text) continue;
    ++texts;
    bool found = false;
    for (const auto& r : rows) {
      if (std::string(r.key) != k.name) continue;
      found = true;
      EXPECT_EQ(k.size, r.size) << k.name;
    }
    // Catches a text key that has no row above, so a new text field cannot go in without its size
    // being stated.
    EXPECT_TRUE(found) << k.name;
  }
  // The other direction: a row whose key is gone or is no longer a text never matches in the loop,
  // and only this count, equal to the number of rows, reveals it.
  EXPECT_EQ(texts, 11);
}

}  // namespace
