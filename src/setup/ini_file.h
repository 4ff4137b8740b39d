// A reader of Windows profile files ("Setup.ini") over the file's text, with
// the answers the profile calls of the system give: section and key names
// are found without regard to case, the first of several equal names wins,
// values lose their surrounding blanks and one pair of enclosing quotes.
// Lists are double-NUL multi-strings, as the system hands them out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

// Removes blanks, tabs, CR and LF at both ends; true when anything went.
bool trim_spaces(std::string& text);

// Calls visit for each string of a double-NUL list until the list ends
// (true) or visit answers false (false).
bool for_each_multi_string(std::string_view list,
                           const std::function<bool(std::string_view)>& visit);

// The key name of one section line "key=value", trimmed; empty for a line
// without "=" or starting with it.
std::string key_name_of_line(std::string_view line);

class IniFile {
 public:
  // The file's text; reading the file is the caller's part.
  void set_text(std::string_view text);

  // The value of key in section, or fallback when either is missing.
  std::string get_string(std::string_view section, std::string_view key,
                         std::string_view fallback = {}) const;
  // The lines "key=value" of the first section of that name, double-NUL.
  std::string get_section(std::string_view section) const;
  // The section names in file order (each once), double-NUL.
  std::string get_section_names() const;
  // The key names of a section in file order, double-NUL.
  std::string get_key_names(std::string_view section) const;

  std::vector<std::string> section_name_array() const;
  std::vector<std::string> key_name_array(std::string_view section) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::string> lines;  // trimmed, comments and blanks left out
  };
  const Section* find(std::string_view section) const;
  std::vector<Section> sections_;
};

// Splits a double-NUL list into its strings.
std::vector<std::string> split_multi_string(std::string_view list);

}  // namespace setup
