/*
 * Decides whether a path named by a page may be used. AxNormalisePagePath turns a drive path into
 * one plain form, or gives nothing if a component is not acceptable. AxJudgePagePath takes that
 * form, splits it into case-folded components and compares them with the forbidden and allowed
 * folders, which go through the same steps. Both sides therefore have to pass through fold and
 * resolve, or equal folders would no longer compare equal.
 */
#include "control/page/page_path.h"

#include <array>
#include <cctype>

namespace {

constexpr std::size_t kMaxFullForm = 259;

// Testing single bytes does not split a code-page-949 character, since its trail bytes are never
// 0x5C or 0x2F.
bool is_separator(char ch) { return ch == '\\' || ch == '/'; }

bool is_lead_byte(unsigned char b) { return b >= 0x81 && b <= 0xfe; }

// ASCII letters folded; a code-page-949 character (lead and trail byte) is
// kept as it is, since its trail byte may look like a letter.
std::string fold(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    // A lead byte at the very end has no trail byte and is handled like any other single byte.
    if (is_lead_byte(b) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = static_cast<char>(std::tolower(b));
  }
  return out;
}

bool has_reserved_byte(std::string_view component) {
  for (char ch : component) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7f) return true;
    switch (ch) {
      case '<':
      case '>':
      case '"':
      case '|':
      case '?':
      case '*':
      case ':':
        return true;
      default:
        break;
    }
  }
  return false;
}

// Windows opens these names as devices in every folder and with any
// extension; blanks before the extension do not change that.
bool is_device_name(std::string_view component) {
  // The base ends at the first dot, so "NUL .tar.gz" gives "nul " and, without its blank, "nul".
  std::string base = fold(component.substr(0, component.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static constexpr std::array<std::string_view, 7> kFixed = {"con",     "prn",     "aux",   "nul",
                                                             "conin$", "conout$", "clock$"};
  for (std::string_view name : kFixed)
    if (base == name) return true;
  // Matches com0 to com9 and lpt0 to lpt9; "com10" has five characters and passes.
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

// "PROGRA~1": the short name the system makes for a long one.
bool is_short_alias(std::string_view component) {
  // A tilde followed by a digit is refused anywhere in the name, so an ordinary name such as
  // "a~1b" is refused too.
  for (std::size_t i = 0; i + 1 < component.size(); ++i)
    if (component[i] == '~' && component[i + 1] >= '0' && component[i + 1] <= '9') return true;
  return false;
}

std::string_view trim_trailing_dots_and_spaces(std::string_view component) {
  while (!component.empty() && (component.back() == '.' || component.back() == ' '))
    component.remove_suffix(1);
  return component;
}

// The components after the drive, resolved; false for any that may not
// stand in a page's path.
bool resolve(std::string_view rest, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    // Doubled or trailing separators give empty parts, which are skipped.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." that would climb above the drive's root refuses the whole path instead of being
      // ignored.
      if (out.empty()) return false;
      out.pop_back();
      continue;
    }
    // Windows drops trailing dots and blanks, so the checks and the result use the name without
    // them. A part such as "..." becomes empty and is refused.
    const std::string_view name = trim_trailing_dots_and_spaces(part);
    if (name.empty() || has_reserved_byte(name) || is_device_name(name) || is_short_alias(name))
      return false;
    out.emplace_back(name);
  }
  return true;
}

std::vector<std::string> folded_components(const std::string& full) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < full.size()) {
    std::size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    // The drive becomes the first entry, as in "c:", "data", "page" for "C:\Data\page".
    if (end > start) parts.push_back(fold(std::string_view(full).substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

bool inside(const std::vector<std::string>& path, const std::string& folder) {
  const std::optional<std::string> full = AxNormalisePagePath(folder);
  if (!full) return false;
  const std::vector<std::string> root = folded_components(*full);
  if (root.size() > path.size()) return false;
  // Whole components are compared, so "C:\Temp" holds "C:\Temp\a" and itself but not
  // "C:\Temporary".
  for (std::size_t i = 0; i < root.size(); ++i)
    if (root[i] != path[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string> AxNormalisePagePath(std::string_view path) {
  // Only a drive letter, colon and separator will do as a start; relative, drive-relative ("C:a")
  // and network paths give nothing.
  if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
      !is_separator(path[2]))
    return std::nullopt;
  std::vector<std::string> parts;
  // A bare drive root has no components and is refused as well. As an example,
  // "c:/Data/./x/../page. " resolves to Data and page and comes out as "C:\Data\page".
  if (!resolve(path.substr(3), parts) || parts.empty()) return std::nullopt;
  std::string full{static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), ':'};
  for (const std::string& part : parts) {
    full += '\\';
    full += part;
  }
  // The limit applies to the resolved form, so a longer input that shrinks through ".." can still
  // pass.
  if (full.size() > kMaxFullForm) return std::nullopt;
  return full;
}

AxPathVerdict AxJudgePagePath(const std::string& full, const AxPagePlaces& places) {
  const std::optional<std::string> form = AxNormalisePagePath(full);
  if (!form) return AxPathVerdict::refused;
  const std::vector<std::string> parts = folded_components(*form);
  // The first component is the drive.
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (parts[i] == "npki" || parts[i] == "gpki") return AxPathVerdict::refused;
  // Checked before the allowed folders, so a forbidden folder inside an allowed one is still
  // refused.
  for (const std::string& folder : places.forbidden)
    if (inside(parts, folder)) return AxPathVerdict::refused;
  for (const std::string& folder : places.allowed)
    if (inside(parts, folder)) return AxPathVerdict::allowed;
  // A well-formed path that no rule covers is left to a question.
  return AxPathVerdict::ask;
}
