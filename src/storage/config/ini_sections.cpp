/*
 * Selects the lines of a section from a file already split into lines, leaving out headers and
 * comments. Results are views into the same text as the input and keep its order. The first
 * character of a line is read unchecked, so the input must hold no empty line.
 */
#include <algorithm>
#include <string>

#include "storage/config/config_keys_internal.h"
#include "storage/config/ini_reader.h"
#include "storage/config/ini_sections_internal.h"

namespace tk::config {

namespace {

bool is_comment(std::string_view line) { return line.front() == '#'; }
bool is_header(std::string_view line) { return line.front() == '['; }

bool is_common_header(std::string_view line) {
  const auto sections = common_sections();
  return std::any_of(sections.begin(), sections.end(), [&](const char* s) { return line == s; });
}

// Stops at the first header after nine common ones. Lines under other headers before that point
// are taken too, and a repeated common header counts again.
std::vector<std::string_view> common_lines(const std::vector<std::string_view>& lines) {
  std::vector<std::string_view> out;
  int counted = 0;
  for (std::string_view line : lines) {
    if (is_header(line)) {
      if (counted >= 9) break;
      if (is_common_header(line)) ++counted;
      continue;
    }
    if (!is_comment(line)) out.push_back(line);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> section_lines(const std::vector<std::string_view>& lines,
                                            std::string_view section, int mode) {
  if (mode == T_INI_CONFIG) return common_lines(lines);
  const std::string wanted = "[" + std::string(section) + "]";
  std::vector<std::string_view> out;
  // Starts true so that lines before the first header are delivered; a header other than the
  // wanted one turns it off.
  bool reading = true;
  bool found = false;
  for (std::string_view line : lines) {
    if (is_header(line)) {
      if (found) break;
      found = line == wanted;
      reading = found;
      continue;
    }
    if (reading && !is_comment(line)) out.push_back(line);
  }
  return out;
}

std::vector<std::string_view> list_section_lines(const std::vector<std::string_view>& lines,
                                                 std::string_view header) {
  std::vector<std::string_view> out;
  bool inside = false;
  for (std::string_view line : lines) {
    if (is_header(line)) {
      if (inside) break;
      // Equal length turns the prefix test into a comparison of the whole header.
      inside = line.size() == header.size() && starts_with(line, header, true);
      continue;
    }
    if (inside && !is_comment(line)) out.push_back(line);
  }
  return out;
}

}  // namespace tk::config
