/*
 * Translates Windows-style paths into host paths through a process-wide table with one slot per
 * drive letter. Mapping calls write the slots; the queries and host_path read them through lookup,
 * so they agree on which drives exist.
 */
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "plat/path.h"

namespace plat {

namespace {

struct DriveEntry {
  std::string root;
  DriveType type = DriveType::none;
};

// A function-local static is built on first use, so drives can be mapped even from another file's
// static initialiser.
std::array<DriveEntry, 26>& drive_table() {
  static std::array<DriveEntry, 26> table;
  return table;
}

// Both cases share a slot: 'c' and 'C' give 2.
std::optional<std::size_t> drive_index(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return static_cast<std::size_t>(letter - 'A');
}

// The explicit map wins; the environment is consulted for unmapped drives so
// that a tool run by hand can name its drives without code.
std::optional<DriveEntry> lookup(char letter) {
  const auto idx = drive_index(letter);
  if (!idx) return std::nullopt;
  const DriveEntry& e = drive_table()[*idx];
  // The type none marks a free slot, so mapping a drive with that type amounts to unmapping it.
  if (e.type != DriveType::none) return e;
  const std::string var = std::string("TK_DRIVE_") + static_cast<char>('A' + *idx);
  if (const char* dir = std::getenv(var.c_str()); dir != nullptr && *dir != '\0')
    return DriveEntry{dir, DriveType::fixed};
  return std::nullopt;
}

std::string with_slashes(std::string_view rest) {
  std::string out(rest);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace

void map_drive(char letter, std::string host_dir, DriveType type) {
  if (const auto idx = drive_index(letter))
    drive_table()[*idx] = DriveEntry{std::move(host_dir), type};
}

void unmap_drive(char letter) {
  if (const auto idx = drive_index(letter)) drive_table()[*idx] = DriveEntry{};
}

DriveType drive_type(char letter) {
  const auto e = lookup(letter);
  return e ? e->type : DriveType::none;
}

// Asks the file system at each call: a mapped drive whose directory is missing has a type but is
// not ready.
bool drive_ready(char letter) {
  const auto e = lookup(letter);
  struct stat st {};
  return e && ::stat(e->root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// With C mapped to /srv/c, "C:\Temp\a.txt" becomes "/srv/c/Temp/a.txt". "C:a.txt" is taken from
// the drive's root, as there is no current directory per drive. Paths without a drive only get
// their slashes turned.
std::optional<std::string> host_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  if (path.size() >= 2 && path[1] == ':' && drive_index(path[0])) {
    const auto e = lookup(path[0]);
    if (!e) return std::nullopt;
    std::string rest = with_slashes(path.substr(2));
    if (!rest.empty() && rest[0] != '/') rest.insert(rest.begin(), '/');
    return e->root + rest;
  }
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return std::nullopt;  // no UNC shares
  return with_slashes(path);
}

}  // namespace plat
