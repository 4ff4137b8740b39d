/*
 * Holds the file code that needs no system calls of its own: handle ownership, whole-file reading,
 * sorted folder listing, temporary-name matching and recursive folder creation. The work on the
 * disk goes through InputFile's open, read_all and close, detail::read_dir, dir_exists and
 * make_dir. read_file and list_dir fill a local vector first and move it out at the end, so a
 * failure leaves the caller's vector as it was.
 */
#include "plat/file.h"

#include <algorithm>
#include <string>

#include "plat/file_internal.h"
#include "plat/path.h"

namespace plat {

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_), size_(other.size_) {
  // The source gives up the handle, otherwise both destructors would close the same one.
  other.handle_ = -1;
  other.size_ = 0;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // On self-assignment, close() would drop the very handle that is to be kept.
  if (this != &other) {
    close();
    handle_ = other.handle_;
    size_ = other.size_;
    other.handle_ = -1;
    other.size_ = 0;
  }
  return *this;
}

FileStatus read_file(std::string_view path, std::vector<uint8_t>& out, std::size_t max_size) {
  InputFile f;
  if (const FileStatus st = InputFile::open(path, f); st != FileStatus::ok) return st;
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (f.size() > max_size) return FileStatus::too_large;
  std::vector<uint8_t> data(f.size());
  if (const FileStatus st = f.read_all(data); st != FileStatus::ok) return st;
  out = std::move(data);
  return FileStatus::ok;
}

namespace {
bool is_sep(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Folding to upper case decides where '_' goes: it sorts after "B" and "b" alike. The unsigned
// comparison puts bytes from 0x80 up after ASCII.
bool name_before(const DirEntry& a, const DirEntry& b) {
  return std::lexicographical_compare(
      a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
        return static_cast<unsigned char>(upper(x)) < static_cast<unsigned char>(upper(y));
      });
}
}  // namespace

bool list_dir(std::string_view path, std::vector<DirEntry>& out) {
  std::vector<DirEntry> entries;
  if (!detail::read_dir(path, entries)) return false;
  // Names that differ only in case compare equal, and the stable sort keeps them in read_dir's
  // order.
  std::stable_sort(entries.begin(), entries.end(), name_before);
  out = std::move(entries);
  return true;
}

bool is_write_temp_of(std::string_view entry, std::string_view target_name) {
  constexpr std::string_view kMark = ".tmp";
  constexpr std::size_t kDigits = 12;
  // For "a.der" the entry must have 5 + 4 + 12 = 21 characters, as in "a.der.tmp0123456789ab". The
  // exact length also makes the substr calls below stay in range.
  if (target_name.empty() || entry.size() != target_name.size() + kMark.size() + kDigits)
    return false;
  if (entry.substr(0, target_name.size()) != target_name) return false;
  if (entry.substr(target_name.size(), kMark.size()) != kMark) return false;
  for (const char c : entry.substr(target_name.size() + kMark.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool make_dirs(std::string_view path) {
  while (!path.empty() && is_sep(path.back())) path.remove_suffix(1);
  if (path.empty() || dir_exists(path)) return !path.empty();
  // For "C:/a/b" the parent is "C:/a", whose own parent "C:" ends the recursion; then "a" and "b"
  // are made in that order. A bare name has no separator, leaves cut at 0 and is made directly.
  std::size_t cut = path.size();
  while (cut > 0 && !is_sep(path[cut - 1])) --cut;
  if (cut > 0) {
    const std::string_view parent = path.substr(0, cut - 1);
    // Stop at a drive root ("C:") or the host root: they exist or never will.
    const bool is_root = parent.empty() || (parent.size() == 2 && parent[1] == ':');
    if (!is_root && !make_dirs(parent)) return false;
  }
  return make_dir(path);
}

}  // namespace plat
