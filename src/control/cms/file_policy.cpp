#include "control/cms/file_policy.h"

#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "plat/system.h"

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Windows opens these names as devices in every folder and with any
// extension ("nul.txt"); trailing dots and spaces are dropped first.
bool is_device_name(std::string_view component) {
  std::string base = lower(component.substr(0, component.find('.')));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  static constexpr std::array<std::string_view, 7> kFixed = {"con",     "prn",     "aux",   "nul",
                                                             "conin$", "conout$", "clock$"};
  for (std::string_view name : kFixed)
    if (base == name) return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

// The components of a path after its drive, with "." dropped and ".."
// taking one back; false when ".." would climb above the root.
bool components(std::string_view rest, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      if (out.empty()) return false;
      out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

// Drive letter and components of a toolkit path; the drive is 0 for a path
// without one.
struct Split {
  char drive = 0;
  std::vector<std::string> parts;
};

bool split(std::string_view path, Split& out) {
  if (path.size() >= 2 && path[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    out.drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    path.remove_prefix(2);
  }
  return components(path, out.parts);
}

bool inside(const Split& path, const std::string& folder) {
  if (folder.empty()) return false;
  Split root;
  if (!split(folder, root) || root.parts.empty()) return false;
  // A path without a drive lies on the current drive, which may be the
  // system's: it counts as inside when its folders match.
  if (path.drive != 0 && root.drive != 0 && path.drive != root.drive) return false;
  if (path.parts.size() < root.parts.size()) return false;
  for (std::size_t i = 0; i < root.parts.size(); ++i)
    if (lower(path.parts[i]) != lower(root.parts[i])) return false;
  return true;
}

}  // namespace

bool AxFilePathAllowed(const char* path, const std::string& windowsDir,
                       const std::string& systemDir) {
  if (path == nullptr || path[0] == '\0') return false;
  const std::string_view text(path);
  // "\\server\share", "\\?\..." and "\\.\device" in either slash.
  if (text.size() >= 2 && (text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/'))
    return false;
  // A colon past the drive names an alternate data stream.
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && (colon != 1 || text.find(':', 2) != std::string_view::npos))
    return false;
  Split parts;
  if (!split(text, parts) || parts.parts.empty()) return false;
  for (const std::string& part : parts.parts)
    if (is_device_name(part)) return false;
  return !inside(parts, windowsDir) && !inside(parts, systemDir);
}

bool AxFilePathAllowed(const char* path) {
  return AxFilePathAllowed(path, plat::windows_dir(), plat::system_dir());
}
