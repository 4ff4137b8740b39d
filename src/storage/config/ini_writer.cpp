/*
 * Brings an existing INI file up to date with a configuration record by building the new text in
 * memory and writing it in one go. rewrite() replaces the lines of known keys and notes which keys
 * it saw and where each section ends; complete() then puts the missing keys at those places. The
 * noted positions count lines of rewrite()'s output, so they hold just as long as nothing has been
 * inserted there.
 */
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "storage/config/config_keys_internal.h"
#include "storage/config/config_store.h"
#include "storage/config/text_lines.h"

namespace {

using tk::config::ConfigKey;
using tk::config::FieldKind;

// The line a key is written as; nullopt when the key has no text to write.
std::optional<std::string> key_line(const ConfigKey& key, const T_CONFIG_COMMON* rec) {
  // Uses the spelling of the key table, so a line found without regard to case is written back in
  // the form the case-sensitive reader recognises.
  std::string line = std::string(key.name) + "=";
  switch (key.kind) {
    case FieldKind::text: {
      // A line break in a value would start a line of its own on the next
      // read: only the part before it is the value.
      const std::string_view text = tk::config::text_view(rec, key);
      return line + std::string(text.substr(0, text.find_first_of("\r\n")));
    }
    case FieldKind::number:
      return line + std::to_string(tk::config::number_field(rec, key));
    case FieldKind::keyword: {
      const auto word = tk::config::keyword_text(*key.table, tk::config::number_field(rec, key));
      if (!word) return std::nullopt;
      return line + std::string(*word);
    }
    case FieldKind::none:
      break;
  }
  return std::nullopt;
}

bool is_header(std::string_view line) { return line.front() == '['; }

// Keys are remembered by address, so both steps must take them from the same storage behind
// config_keys().
struct Output {
  std::vector<std::string> lines;
  std::map<std::string, std::size_t> section_end;  // common section -> index after its last line
  std::set<const ConfigKey*> present;
};

Output rewrite(const std::vector<std::string_view>& old_lines, const T_CONFIG_COMMON* rec) {
  Output out;
  std::string section;
  for (std::string_view line : old_lines) {
    if (is_header(line)) section = std::string(line);
    // Ignoring case lets "cmp_caip=..." be replaced in place instead of staying beside an added
    // CMP_CAIP line.
    const ConfigKey* key =
        is_header(line) ? nullptr : tk::config::match_key(tk::config::config_keys(), line, true);
    if (key != nullptr && key->written) {
      out.present.insert(key);
      if (key->kind == FieldKind::none) continue;  // COMMON_APP_PATH
      // A code without text keeps the old line. The key already counts as present, so complete()
      // does not add it either.
      out.lines.push_back(key_line(*key, rec).value_or(std::string(line)));
    } else {
      out.lines.emplace_back(line);
    }
    // Header lines update this as well, which gives a section without keys an end. When a header
    // occurs twice, the later one decides.
    out.section_end[section] = out.lines.size();
  }
  return out;
}

// Adds the keys the file lacks inside their sections.
std::vector<std::string> complete(Output out, const T_CONFIG_COMMON* rec) {
  std::map<std::size_t, std::vector<std::string>> inserts;
  std::map<std::string, std::vector<std::string>> new_sections;
  // Keeps the order in which new sections are first needed, since the map sorts by name.
  std::vector<std::string> new_order;
  for (const ConfigKey& key : tk::config::config_keys()) {
    if (!key.written || key.kind == FieldKind::none || out.present.count(&key) != 0) continue;
    const auto line = key_line(key, rec);
    if (!line) continue;
    // key.section is compared with whole header lines and later written as one, so it includes the
    // brackets.
    const auto end = out.section_end.find(key.section);
    if (end != out.section_end.end()) {
      inserts[end->second].push_back(*line);
    } else {
      if (new_sections.count(key.section) == 0) new_order.push_back(key.section);
      new_sections[key.section].push_back(*line);
    }
  }
  std::vector<std::string> result;
  for (std::size_t i = 0; i <= out.lines.size(); ++i) {
    if (const auto it = inserts.find(i); it != inserts.end())
      result.insert(result.end(), it->second.begin(), it->second.end());
    if (i < out.lines.size()) result.push_back(std::move(out.lines[i]));
  }
  for (const std::string& section : new_order) {
    result.push_back(section);
    result.insert(result.end(), new_sections[section].begin(), new_sections[section].end());
  }
  return result;
}

}  // namespace

int TI_WriteConfigFile(T_CONTEXT* ctx, const char* path, const T_CONFIG_COMMON* rec) {
  CSSM_DATA old{};
  // The file must exist already; a failed read ends here and nothing is written.
  if (const int rc = T_ReadFile(ctx, path, &old); rc != T_OK) return TI_SetResult(ctx, rc);
  const auto lines = tk::config::split_lines(tk::config::content_text(&old));
  std::string text;
  for (const std::string& line : complete(rewrite(lines, rec), rec)) text += line + "\r\n";
  // Freed after the new text is built, because lines points into this buffer.
  T_Free(ctx, old.Data);
  CSSM_DATA data{static_cast<uint32_t>(text.size()), reinterpret_cast<uint8_t*>(text.data())};
  return TI_SetResult(ctx, T_WriteFile(ctx, path, &data));
}
