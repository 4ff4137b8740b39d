// The CA's key policy: '$'-separated "key = value" entries in the free
// text of the genp header.
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "foundation/facade/pk_algorithm.h"
#include "services/cmp/cmp_internal.h"

namespace tk::cmp {

namespace {

// Reads the CA's key policy text and turns it into session settings. parse_key_policy cuts the
// text at each '$', split_entry separates key from value, key_of finds the setting, and apply
// writes it to the session or, for algorithms and key sizes, to a Collected record. Those are
// settled after the last entry, because the key-management and protection values fall back on the
// signing ones. Values stay views into the policy text until then, so the text must outlive the
// call.
enum class Key {
  kUserNotice,
  kKeySize,
  kKmKeyGen,
  kKmKeyBackup,
  kSignatureAlgorithm,
  kAlgorithm,
  kPasswdLen,
  kPasswdNumLen,
  kPasswdAlphaLen,
  kProtectAlgorithm,
};

// In the order an entry's key is tried against them.
constexpr std::array<std::pair<std::string_view, Key>, 10> kKeys{{
    {"user_notice", Key::kUserNotice},
    {"key_size", Key::kKeySize},
    {"km_key_gen", Key::kKmKeyGen},
    {"km_key_backup", Key::kKmKeyBackup},
    {"signature_algorithm", Key::kSignatureAlgorithm},
    {"algorithm", Key::kAlgorithm},
    {"passwd_len", Key::kPasswdLen},
    {"passwd_num_len", Key::kPasswdNumLen},
    {"passwd_alpha_len", Key::kPasswdAlphaLen},
    {"protect_algorithm", Key::kProtectAlgorithm},
}};

struct Entry {
  std::string_view key;
  std::string_view value;
};

// Blanks and backslashes before the key are skipped, then blanks and equal signs before the value:
// " key_size = 2048" gives "key_size" and "2048". Blanks after the value stay part of it. An entry
// such as "=5" has an empty key, which key_of turns down.
Entry split_entry(std::string_view entry) {
  std::size_t i = 0;
  while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t' || entry[i] == '\\')) ++i;
  const std::size_t key_start = i;
  while (i < entry.size() && entry[i] != ' ' && entry[i] != '=' && entry[i] != '\t') ++i;
  const std::string_view key = entry.substr(key_start, i - key_start);
  while (i < entry.size() && (entry[i] == ' ' || entry[i] == '=' || entry[i] == '\t')) ++i;
  return {key, entry.substr(i)};
}

// An entry names a key when its key text begins that key's name ("key"
// names key_size).
std::optional<Key> key_of(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The first name that fits wins, so the table's order decides short forms: "km_key" means
  // km_key_gen and "passwd" means passwd_len. A text longer than the name, such as "key_sizes",
  // matches nothing.
  for (const auto& [name, key] : kKeys)
    if (name.substr(0, text.size()) == text) return key;
  return std::nullopt;
}

// The leading decimal digits (0 when there are none).
int decimal(std::string_view value) {
  int n = 0;
  for (const char c : value) {
    // The limit keeps n within an int: the largest value that may still take a digit is 100000000,
    // which gives at most 1000000009. Text after the digits is ignored, so "2048 bit" is 2048.
    if (c < '0' || c > '9' || n > 100000000) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool is_prefix_of(std::string_view value, std::string_view word) {
  return word.substr(0, value.size()) == value;
}

uint8_t backup_mode(std::string_view value, std::string_view choice) {
  // With "userChoice" the policy leaves the decision to the choice in the session, which must
  // match exactly. Otherwise the value itself decides and may be shortened: "us" is user and "c"
  // is ca. An empty value is a prefix of any word and so gives T_CMP_BACKUP_USER.
  if (value.substr(0, 10) == "userChoice") {
    if (choice == "user") return T_CMP_BACKUP_USER;
    if (choice == "ca") return T_CMP_BACKUP_CA;
    return T_CMP_BACKUP_OTHER;
  }
  if (is_prefix_of(value, "user")) return T_CMP_BACKUP_USER;
  if (is_prefix_of(value, "ca")) return T_CMP_BACKUP_CA;
  return T_CMP_BACKUP_OTHER;
}

// Optionals record whether an entry was seen, which apply uses to tell a first entry from a later
// one.
struct Collected {
  std::optional<std::string_view> signAlg, kmAlg, protectAlg;
  std::optional<int> signSize, kmSize;
};

void apply(Key key, std::string_view value, Collected* c, T_CMP_SESSION* s) {
  switch (key) {
    case Key::kUserNotice:
      if (!value.empty()) copy_text(s->userNotice, value);
      break;
    // The first size is the signing key's and the next the key-management key's:
    // "key_size=2048$key_size=1024" gives 2048 and 1024. A third would replace the second.
    case Key::kKeySize:
      (c->signSize ? c->kmSize : c->signSize) = decimal(value);
      break;
    case Key::kKmKeyGen:
      copy_text(s->kmKeyGen, value);
      break;
    case Key::kKmKeyBackup: {
      // The session's backupChoice has to be set before the policy is parsed, since it is read
      // here.
      const std::string_view choice(s->backupChoice,
                                    strnlen(s->backupChoice, sizeof s->backupChoice));
      s->kmBackupMode = backup_mode(value, choice);
      break;
    }
    // Both spellings fill the same two slots in order of appearance, signing first, whichever name
    // is used.
    case Key::kSignatureAlgorithm:
    case Key::kAlgorithm:
      (c->signAlg ? c->kmAlg : c->signAlg) = value;
      break;
    case Key::kPasswdLen:
      s->passwdMinLength = decimal(value);
      break;
    case Key::kPasswdNumLen:
      s->passwdMinDigits = decimal(value);
      break;
    case Key::kPasswdAlphaLen:
      s->passwdMinAlpha = decimal(value);
      break;
    case Key::kProtectAlgorithm:
      c->protectAlg = value;
      break;
  }
}

}  // namespace

int policy_algorithm(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, int>, 7> kNames{{
      {"sha1WithRSAEncryption", T_PK_RSA_SHA1},
      {"kcdsaWithHAS160", T_PK_KCDSA_HAS160},
      {"kcdsaWithHsha1", T_PK_KCDSA_SHA1},
      {"kcdsaWithSHA256", T_PK_KCDSA_SHA256},
      {"ecdsa_with_sha1", T_PK_ECDSA_SHA1},
      {"eckcdsa_with_HAS160", T_PK_ECKCDSA_HAS160},
      {"sha256WithRSAEncryption", T_PK_RSA_SHA256},
  }};
  for (const auto& [text, code] : kNames)
    if (text == name) return code;
  // Names must match exactly, including case; an unknown or empty name gives RSA with SHA-1.
  return T_PK_RSA_SHA1;
}

void parse_key_policy(std::string_view text, T_CMP_SESSION* session) {
  text = text.substr(0, kPolicyTextMax);
  Collected c;
  while (!text.empty()) {
    const std::size_t end = text.find('$');
    const Entry entry = split_entry(text.substr(0, end));
    if (const auto key = key_of(entry.key)) apply(*key, entry.value, &c, session);
    // Without a further '$' the rest was the last entry, and the empty view ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  session->signAlgorithm = policy_algorithm(c.signAlg.value_or(""));
  session->kmAlgorithm = c.kmAlg ? policy_algorithm(*c.kmAlg) : session->signAlgorithm;
  session->signKeySize = c.signSize.value_or(0);
  // A missing or zero key-management size takes the signing size. With no key_size at all both end
  // as 0.
  session->kmKeySize = c.kmSize.value_or(0) >= 1 ? *c.kmSize : session->signKeySize;
  session->protectionAlgorithm = session->signAlgorithm;
  // A protect_algorithm entry counts only when the signing algorithm is a KCDSA one; otherwise the
  // signing algorithm stays in place for protection.
  if (TI_IsKcdsaCode(session->signAlgorithm) && c.protectAlg)
    session->protectionAlgorithm = policy_algorithm(*c.protectAlg);
}

}  // namespace tk::cmp
