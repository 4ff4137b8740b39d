// Whole-file access on toolkit paths (see path.h). Files are replaced by
// writing a temporary file beside them and renaming it over the old one, so
// a crash never leaves a half-written certificate or key behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class FileStatus {
  ok,
  bad_path,       // empty, or on a drive that does not exist
  not_found,      // the file does not exist
  open_failed,    // exists but cannot be opened
  read_failed,    // short or failed read
  too_large,      // larger than the caller's limit
  create_failed,  // the temporary file cannot be created
  write_failed,   // short or failed write, or the rename failed
};

// The largest file the toolkit reads whole: every length it hands on is a
// 32-bit count.
inline constexpr std::size_t kMaxWholeFile = 0x7fffffff;

// An open file for reading in one piece: learn its size, then read it into
// storage the caller chose (a toolkit block, so secrets are never copied
// through a second buffer).
class InputFile {
 public:
  static FileStatus open(std::string_view path, InputFile& out);
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t size() const { return size_; }
  // Reads exactly size() bytes into buf, which must be that large.
  FileStatus read_all(std::span<uint8_t> buf);

 private:
  void close();
  intptr_t handle_ = -1;
  std::size_t size_ = 0;
};

FileStatus read_file(std::string_view path, std::vector<uint8_t>& out,
                     std::size_t max_size = kMaxWholeFile);
// Replaces the file whole: the data goes to a temporary file beside it
// (write_temp_name), is flushed, and is renamed over the file; the folder's
// new entry is flushed too. A failure leaves the old file.
FileStatus write_file(std::string_view path, std::span<const uint8_t> data);

// Writes a new file at exactly this path (there must be none yet) and
// flushes it to the disk, without any rename: the first step of a change
// that names its own temporary files.
FileStatus write_new_file(std::string_view path, std::span<const uint8_t> data);
// Renames a file, replacing the target when there is one, and flushes the
// folders' entries: when it returns true the change survives a power cut.
bool rename_file(std::string_view from, std::string_view to);
// Flushes a folder's entries (files created, renamed or removed) to the
// disk. Windows writes them through already; there it only checks the folder.
bool sync_dir(std::string_view path);
// Whether a folder entry is a temporary file that write_file left behind
// for the file named target_name (the name followed by ".tmp" and twelve
// hex digits).
bool is_write_temp_of(std::string_view entry, std::string_view target_name);

bool file_exists(std::string_view path);
bool dir_exists(std::string_view path);
// A file's last modification time (seconds since 1970, UTC); nullopt when
// it cannot be read.
std::optional<int64_t> modification_time(std::string_view path);
bool remove_file(std::string_view path);
// Creates one folder; true when it exists afterwards.
bool make_dir(std::string_view path);
// Creates a folder and any missing parents; true when it exists afterwards.
bool make_dirs(std::string_view path);
// Removes an empty folder; false when it is not empty or cannot be removed.
bool remove_dir(std::string_view path);

struct DirEntry {
  std::string name;
  bool is_dir = false;
};

// The entries of a folder other than "." and "..", sorted by name without
// regard to ASCII case (the order NTFS lists them in), so that every build
// and every file system walks a folder the same way. False when the folder
// cannot be listed.
bool list_dir(std::string_view path, std::vector<DirEntry>& out);

// Overwrites an existing file from its first byte, in place (neither created
// nor truncated), and flushes it to the disk: the way to destroy a secret
// before the file is removed. Replacing the file instead would leave the
// old bytes in the blocks the file gave up.
FileStatus overwrite_file(std::string_view path, std::span<const uint8_t> data);

// Sets or clears the hidden attribute of an existing file or folder; false
// when there is none. POSIX has no such attribute: there the call only
// checks that the file exists.
bool set_hidden(std::string_view path, bool hidden);
// Whether a file or folder is hidden; nullopt when there is none.
std::optional<bool> is_hidden(std::string_view path);

// Append-only text files (the logs). Handles are small positive integers, so
// that 0 can mean "not open" in records that keep them.
int open_append(std::string_view path);
bool append(int handle, std::span<const uint8_t> data);
void close_append(int handle);

}  // namespace plat
