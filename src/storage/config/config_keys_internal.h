// The keys of the configuration record and the keyword tables of its
// coded fields, shared by the INI reader and writer and the registry variant.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "storage/config/config_common.h"

namespace tk::config {

struct Keyword {
  const char* word;
  int code;
};

struct KeywordTable {
  std::span<const Keyword> words;
  // Written for a code that no word has; null: such a code has no text.
  const char* fallback;
};

extern const KeywordTable kCipherWords;
extern const KeywordTable kMethodWords;
extern const KeywordTable kCrlCheckWords;
extern const KeywordTable kPbeWords;
extern const KeywordTable kPathTypeWords;

// The code of a keyword (exact comparison of the whole value), -1 when the
// table has no such word.
int keyword_code(const KeywordTable& table, std::string_view word);
// The text written for a code.
std::optional<std::string_view> keyword_text(const KeywordTable& table, int code);

// The medium table of MID: "HARDDISK3" is 15 only in a 32-bit process on
// 64-bit Windows, else -1.
int medium_code(std::string_view word);

enum class FieldKind { none, text, number, keyword };

struct ConfigKey {
  const char* name;
  FieldKind kind;
  std::size_t offset;  // of the field in T_CONFIG_COMMON
  std::size_t size;    // of a text field
  const KeywordTable* table;
  const char* section;  // where the writer adds the key when the file lacks it
  bool written;         // known to the writer
};

// The 46 keys in the order of the record.
std::span<const ConfigKey> config_keys();

// The nine section headers of the common configuration.
std::span<const char* const> common_sections();

// The key of a line: the longest key of the list with which the line begins
// (case-sensitively, or without regard to ASCII case). Null when none.
bool starts_with(std::string_view line, std::string_view prefix, bool ignore_case);

template <typename Key>
const Key* match_key(std::span<const Key> keys, std::string_view line, bool ignore_case) {
  const Key* best = nullptr;
  std::size_t best_len = 0;
  for (const Key& k : keys) {
    const std::string_view name(k.name);
    if (name.size() > best_len && starts_with(line, name, ignore_case)) {
      best = &k;
      best_len = name.size();
    }
  }
  return best;
}

inline char* text_field(T_CONFIG_COMMON* rec, const ConfigKey& k) {
  return reinterpret_cast<char*>(rec) + k.offset;
}
inline const char* text_field(const T_CONFIG_COMMON* rec, const ConfigKey& k) {
  return reinterpret_cast<const char*>(rec) + k.offset;
}
// A text field as a view, bounded by its size.
inline std::string_view text_view(const T_CONFIG_COMMON* rec, const ConfigKey& k) {
  const char* p = text_field(rec, k);
  std::size_t n = 0;
  while (n < k.size && p[n] != '\0') ++n;
  return {p, n};
}
inline int* number_field(T_CONFIG_COMMON* rec, const ConfigKey& k) {
  return reinterpret_cast<int*>(reinterpret_cast<char*>(rec) + k.offset);
}
inline int number_field(const T_CONFIG_COMMON* rec, const ConfigKey& k) {
  return *reinterpret_cast<const int*>(reinterpret_cast<const char*>(rec) + k.offset);
}

}  // namespace tk::config
