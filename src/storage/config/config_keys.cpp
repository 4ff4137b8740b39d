/*
 * Ties each configuration key to its field in T_CONFIG_COMMON, its section and, for coded keys,
 * the table of its keywords. Code that walks config_keys() reaches a field through the offset and
 * kind stored in its row, so a new key needs both a field in the record and a row here. The
 * keyword tables work in both directions, from word to code and from code to word.
 */
#include <array>
#include <cstddef>

#include "plat/system.h"
#include "storage/config/config_keys_internal.h"

namespace tk::config {

namespace {

// Codes are distinct within each table; if two words shared one, keyword_text would return
// whichever comes first.
constexpr Keyword kCipher[] = {{"3DES", 1}, {"SEED", 10}, {"NEAT", 15}, {"RC2", 2}, {"DES", 0}};
constexpr Keyword kMethod[] = {{"CRLCHECK_OCSP", 1}, {"CRLCHECK_CRL", 2}};
constexpr Keyword kCrlCheck[] = {
    {"CRL_CHECK_FULL", 0}, {"CRL_CHECK_USERONLY", 1}, {"CRL_CHECK_NONE", 2}};
constexpr Keyword kPbe[] = {{"PBE_ENCALGO_MD2DES", 2},     {"PBE_ENCALGO_MD5DES", 5},
                            {"PBE_ENCALGO_SHA1SEED", 7},   {"PBE2_ENCALGO_SHA1SEED", 8},
                            {"PBE2_ENCALGO_SHA1NEAT", 19}, {"PBE2_ENCALGO_HAS160NEAT", 21},
                            {"PBE2_AriaCbc_CBC", 23},      {"PBE2_ENCALGO_SHA1DESEDE", 16}};
constexpr Keyword kPathType[] = {
    {"CERTPATH_CATDNONLY", 1}, {"CERTPATH_CATDEFAULT", 0}, {"CERTPATH_CATCERTUSER", 2}};
constexpr Keyword kMedium[] = {{"REGISTRY", 2},   {"FLOPPYDISK", 1}, {"HARDDISK", 14},
                               {"SMARTCARD", 3},  {"MSCSP", 5},      {"USB", 4},
                               {"HARDDISK2", 15}, {"CRYPTOKI", 6}};

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Without a fallback word, an unknown code has no text at all, so the caller of keyword_text must
// handle an empty optional.
const KeywordTable kCipherWords{kCipher, nullptr};
// With a fallback, an unknown code turns into a valid word: -1 gives "CRLCHECK_CRL", which reads
// back as 2.
const KeywordTable kMethodWords{kMethod, "CRLCHECK_CRL"};
const KeywordTable kCrlCheckWords{kCrlCheck, "CRL_CHECK_FULL"};
const KeywordTable kPbeWords{kPbe, "PBE_ENCALGO_SHA1SEED"};
const KeywordTable kPathTypeWords{kPathType, nullptr};

// Case counts: "SEED" gives 10, "seed" gives -1. Test for -1 and not for zero, since 0 is a real
// code ("DES", "CRL_CHECK_FULL").
int keyword_code(const KeywordTable& table, std::string_view word) {
  for (const Keyword& k : table.words)
    if (word == k.word) return k.code;
  return -1;
}

// For the cipher table, 10 gives "SEED" and 99 gives no value; for the PBE table, 99 gives
// "PBE_ENCALGO_SHA1SEED".
std::optional<std::string_view> keyword_text(const KeywordTable& table, int code) {
  for (const Keyword& k : table.words)
    if (k.code == code) return k.word;
  if (table.fallback != nullptr) return table.fallback;
  return std::nullopt;
}

// "HARDDISK3" is kept out of the table because its code depends on the running process: under
// WOW64 it shares 15 with "HARDDISK2", elsewhere it is unknown.
int medium_code(std::string_view word) {
  if (word == "HARDDISK3") return plat::is_wow64() ? 15 : -1;
  return keyword_code(KeywordTable{kMedium, nullptr}, word);
}

// A line shorter than the prefix never matches, and an empty prefix matches any line. Ignoring
// case covers the letters a to z only.
bool starts_with(std::string_view line, std::string_view prefix, bool ignore_case) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = ignore_case ? fold(line[i]) : line[i];
    const char b = ignore_case ? fold(prefix[i]) : prefix[i];
    if (a != b) return false;
  }
  return true;
}

namespace {

constexpr ConfigKey field_key(const char* name, FieldKind kind, std::size_t offset,
                              std::size_t size, const KeywordTable* table, const char* section) {
  return ConfigKey{name, kind, offset, size, table, section, true};
}

// Key text, offset and size all come from one identifier, so renaming a field also renames its key
// in the configuration. CMP_CAIP, for example, gets the size 128.
#define TK_TEXT(key, section)                                                                    \
  field_key(#key, FieldKind::text, offsetof(T_CONFIG_COMMON, key), sizeof(T_CONFIG_COMMON::key), \
            nullptr, section)
#define TK_NUMBER(key, section) \
  field_key(#key, FieldKind::number, offsetof(T_CONFIG_COMMON, key), 0, nullptr, section)
#define TK_KEYWORD(key, table, section) \
  field_key(#key, FieldKind::keyword, offsetof(T_CONFIG_COMMON, key), 0, &table, section)
// These rows have no field behind them. They must stay out of kSettable: copy_field treats each
// kind but text as a number, and offset 0 is where COMMON_PKITYPE begins.
#define TK_IGNORED(key, written) \
  ConfigKey { #key, FieldKind::none, 0, 0, nullptr, nullptr, written }

constexpr const char* kApp = "[APP_COMMON]";
constexpr const char* kCmp = "[CMP_INFORM]";
constexpr const char* kPkcs = "[PKCS_INFORM]";
constexpr const char* kCv = "[CV_INFORM]";
constexpr const char* kOpp = "[OPP_INFORM]";
constexpr const char* kCm = "[CM_INFORM]";
constexpr const char* kSubject = "[SUBJECT_INFORM]";
constexpr const char* k3280 = "[3280_INPUT]";
constexpr const char* kUser = "[NPH_USERINFO]";

// kUser is listed although no row of kKeys refers to it.
const std::array<const char*, 9> kSections = {kApp, kCmp,     kPkcs, kCv,  kOpp,
                                              kCm,  kSubject, k3280, kUser};

// The count must equal the number of rows: too many rows do not compile, while too few leave
// zeroed entries at the end, whose null name would reach strcmp in key_named.
const std::array<ConfigKey, 46> kKeys = {
    TK_IGNORED(COMMON_APP_PATH, true),
    TK_TEXT(COMMON_PKITYPE, kApp),
    TK_NUMBER(COMMON_ISNTCA, kApp),
    TK_NUMBER(COMMON_ISACTIVEDS, kApp),
    TK_TEXT(CMP_CAIP, kCmp),
    TK_NUMBER(CMP_CMPPORT, kCmp),
    TK_TEXT(CMP_CAPUBIP, kCmp),
    TK_NUMBER(CMP_CMPPUBPORT, kCmp),
    TK_TEXT(CMP_KMCERTDN, kCmp),
    TK_TEXT(CMP_DSIP, kCmp),
    TK_NUMBER(CMP_DSPORT, kCmp),
    TK_NUMBER(CMP_ISWTLSCERT, kCmp),
    TK_NUMBER(CMP_CAVER, kCmp),
    TK_NUMBER(PKCS_SIGN_ISCONTENTINC, kPkcs),
    TK_NUMBER(PKCS_SIGN_ISCERTPATHINC, kPkcs),
    TK_NUMBER(PKCS_SIGN_CVOP, kPkcs),
    TK_NUMBER(PKCS_SIGN_ISENCOAEP, kPkcs),
    TK_NUMBER(PKCS_SIGN_SAVECERT, kPkcs),
    TK_NUMBER(PKCS_ENC_SIGNCERTOP, kPkcs),
    TK_NUMBER(PKCS_ENC_LOCALKMCERT, kPkcs),
    TK_NUMBER(PKCS_ENC_SAVECERT, kPkcs),
    TK_KEYWORD(PKCS_ENC_ALGORITHM, kCipherWords, kPkcs),
    TK_NUMBER(CV_ANYPOLICY, kCv),
    TK_TEXT(CV_ARLDN, kCv),
    TK_TEXT(CV_POLICIES, kCv),
    TK_NUMBER(CV_PATHVALIDATIONOP, kCv),
    TK_KEYWORD(CV_VALIDATIONMETHOD, kMethodWords, kCv),
    TK_KEYWORD(CV_CRL_CHECKOP, kCrlCheckWords, kCv),
    TK_NUMBER(CV_CRL_SAVEOP, kCv),
    TK_TEXT(CV_DEFAULT_CAKEY, kCv),
    TK_TEXT(CV_SERVER_VALIDCERTDN, kCv),
    TK_TEXT(OPP_RAADMIN_PATH, kOpp),
    TK_NUMBER(OPP_ADMINPORT, kOpp),
    TK_KEYWORD(CM_PRIKEY_ENCALG, kPbeWords, kCm),
    TK_TEXT(SUBJECT_DEFAULT_MEDIA, kSubject),
    TK_NUMBER(SUBJECT_PWD_POLICYOP, kSubject),
    TK_NUMBER(SUBJECT_PWD_MINLEN, kSubject),
    TK_NUMBER(SUBJECT_PWD_RANDOMLEVEL, kSubject),
    TK_NUMBER(SUBJECT_PWD_VALIDDAYS, kSubject),
    TK_NUMBER(SUBJECT_PWD_ALARMDAYS, kSubject),
    TK_IGNORED(USER_NAME, false),
    TK_IGNORED(ID_SERVERIP, false),
    TK_IGNORED(ID_SERVERPORT, false),
    TK_NUMBER(INITIAL_POLICY_MAPPING_INHIBIT, k3280),
    TK_NUMBER(INITIAL_EXPLICIT_POLICY, k3280),
    TK_NUMBER(INITIAL_ANY_POLICY_INHIBIT, k3280),
};

#undef TK_TEXT
#undef TK_NUMBER
#undef TK_KEYWORD
#undef TK_IGNORED

}  // namespace

std::span<const ConfigKey> config_keys() { return kKeys; }

std::span<const char* const> common_sections() { return kSections; }

}  // namespace tk::config

int T_ConfigKeywordCode(const char* key, const char* word) {
  if (key == nullptr || word == nullptr) return -1;
  for (const tk::config::ConfigKey& k : tk::config::config_keys()) {
    // The first row with this name decides; a text or number key has no table and so gives -1 for
    // any word. "CM_PRIKEY_ENCALG" with "PBE_ENCALGO_MD5DES" gives 5.
    if (std::string_view(k.name) != key) continue;
    return k.table != nullptr ? tk::config::keyword_code(*k.table, word) : -1;
  }
  return -1;
}
