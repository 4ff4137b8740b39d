/*
 * Splits the profile text into sections of trimmed lines once, in set_text, and answers the
 * lookups by cutting those stored lines at "=" when asked. Lists leave as one string with a NUL
 * after each item and one more at the end, built by join_multi and taken apart by
 * for_each_multi_string. set_text replaces what was held before, so lookups made ahead of it find
 * nothing.
 */
#include "setup/ini_file.h"

#include <algorithm>
#include <cctype>

namespace setup {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is defined only for unsigned char values and EOF, so bytes above 127 are cast
           // first.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The items "a" and "b" become a, NUL, b, NUL, NUL. No items give a single NUL, which reads back
// as an empty list; an empty item would end the list at its place.
std::string join_multi(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    out += item;
    out += '\0';
  }
  out += '\0';
  return out;
}

// The value part of a line, as the profile calls give it back.
std::string value_of_line(std::string_view line) {
  // The line must hold a "=": without one, npos plus 1 wraps to 0 and the whole line would be the
  // value. get_string sees to it by first asking for a non-empty key name.
  auto eq = line.find('=');
  std::string_view value = trimmed(line.substr(eq + 1));
  // Two characters are needed, so a lone quote stays, while a bare pair gives an empty value.
  // Blanks inside the quotes are kept.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

bool trim_spaces(std::string& text) {
  std::string_view t = trimmed(text);
  if (t.size() == text.size()) return false;
  text = std::string(t);
  return true;
}

bool for_each_multi_string(std::string_view list,
                           const std::function<bool(std::string_view)>& visit) {
  while (!list.empty() && list.front() != '\0') {
    auto end = list.find('\0');
    if (end == std::string_view::npos) end = list.size();
    if (!visit(list.substr(0, end))) return false;
    // A last string without its NUL has end at the size; the min keeps remove_prefix inside the
    // view.
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return true;
}

std::vector<std::string> split_multi_string(std::string_view list) {
  std::vector<std::string> out;
  for_each_multi_string(list, [&](std::string_view s) {
    out.emplace_back(s);
    return true;
  });
  return out;
}

std::string key_name_of_line(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return {};
  return std::string(trimmed(line.substr(0, eq)));
}

void IniFile::set_text(std::string_view text) {
  sections_.clear();
  Section* current = nullptr;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      auto close = line.find(']');
      std::string name(
          trimmed(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
      sections_.push_back({std::move(name), {}});
      // push_back may move the sections, so the pointer is taken anew after each one.
      current = &sections_.back();
      continue;
    }
    // Lines ahead of the first header belong to no section and are dropped.
    if (current != nullptr) current->lines.emplace_back(line);
  }
}

const IniFile::Section* IniFile::find(std::string_view section) const {
  for (const auto& s : sections_) {
    if (same_name(s.name, section)) return &s;
  }
  return nullptr;
}

std::string IniFile::get_string(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  const Section* s = find(section);
  if (s == nullptr) return std::string(fallback);
  for (const auto& line : s->lines) {
    std::string name = key_name_of_line(line);
    if (!name.empty() && same_name(name, key)) return value_of_line(line);
  }
  return std::string(fallback);
}

std::string IniFile::get_section(std::string_view section) const {
  const Section* s = find(section);
  return join_multi(s == nullptr ? std::vector<std::string>{} : s->lines);
}

std::string IniFile::get_section_names() const { return join_multi(section_name_array()); }

std::string IniFile::get_key_names(std::string_view section) const {
  return join_multi(key_name_array(section));
}

std::vector<std::string> IniFile::section_name_array() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) {
    bool seen = std::any_of(names.begin(), names.end(),
                            [&](const std::string& n) { return same_name(n, s.name); });
    if (!seen) names.push_back(s.name);
  }
  return names;
}

std::vector<std::string> IniFile::key_name_array(std::string_view section) const {
  std::vector<std::string> names;
  // The string from get_section is a temporary that lives until this call is over, so the views
  // given to the lambda stay valid.
  for_each_multi_string(get_section(section), [&](std::string_view line) {
    std::string name = key_name_of_line(line);
    if (!name.empty()) names.push_back(std::move(name));
    return true;
  });
  return names;
}

}  // namespace setup
