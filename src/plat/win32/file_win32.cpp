/*
 * Wraps Win32 file and directory calls behind paths given as string views, each copied into a
 * std::string because the system wants a terminated text. Whole-file writes go through a temporary
 * file and a rename, so a reader of the target finds the old content or the new. Reads go through
 * an InputFile, which holds its handle and size between open, read_all and close. Append handles
 * are C runtime descriptors and belong only with append and close_append.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "plat/file.h"
#include "plat/file_internal.h"
#include "plat/random.h"

namespace plat {

namespace {

HANDLE to_handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// Appends to the full target path, so the temporary file lies in the target's directory and the
// later rename stays on one volume. Bytes 0a 1b 2c 3d 4e 5f turn "a.txt" into
// "a.txt.tmp0a1b2c3d4e5f"; the suffix takes 16 characters and a terminator of the 32.
std::string temp_name_for(std::string_view target) {
  uint8_t r[6] = {};
  (void)os_random(r);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp%02x%02x%02x%02x%02x%02x", r[0], r[1], r[2], r[3], r[4],
                r[5]);
  return std::string(target) + suffix;
}

bool write_fully(HANDLE h, std::span<const uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // WriteFile counts in a DWORD, so large data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // pieces of 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD n = 0;
    // A successful write of no bytes counts as failure; otherwise the loop would never end.
    if (!WriteFile(h, data.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

DWORD attributes(std::string_view path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesA(std::string(path).c_str());
}

}  // namespace

// Sets out only on success. Sharing is for reading alone, so nobody can open the file for writing
// while it is held, and the size taken here still fits when read_all runs.
FileStatus InputFile::open(std::string_view path, InputFile& out) {
  if (path.empty()) return FileStatus::bad_path;
  const HANDLE h = CreateFileA(std::string(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return FileStatus::not_found;
    return err == ERROR_INVALID_DRIVE ? FileStatus::bad_path : FileStatus::open_failed;
  }
  LARGE_INTEGER size{};
  // Pipes, consoles and other devices have no fixed size to read up to, so only disk files pass.
  if (!GetFileSizeEx(h, &size) || GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return FileStatus::open_failed;
  }
  InputFile f;
  f.handle_ = reinterpret_cast<intptr_t>(h);
  f.size_ = static_cast<std::size_t>(size.QuadPart);
  out = std::move(f);
  return FileStatus::ok;
}

// Needs a buffer of at least size_ bytes and fills just that many. It reads from the current file
// position and does not rewind, so a second call on a nonempty file gets no bytes and fails.
FileStatus InputFile::read_all(std::span<uint8_t> buf) {
  if (handle_ == -1 || buf.size() < size_) return FileStatus::read_failed;
  std::size_t done = 0;
  while (done < size_) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size_ - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(to_handle(handle_), buf.data() + done, chunk, &n, nullptr) || n == 0)
      return FileStatus::read_failed;
    done += n;
  }
  return FileStatus::ok;
}

// Can be called again: -1, the numeric value of INVALID_HANDLE_VALUE, marks a closed file here and
// in read_all.
void InputFile::close() {
  if (handle_ != -1) CloseHandle(to_handle(handle_));
  handle_ = -1;
  size_ = 0;
}

// CREATE_NEW refuses an existing file, so nothing is overwritten, and a failed create deletes
// nothing because the file there may be another's. Once created, the file is removed if writing,
// flushing or closing fails.
FileStatus write_new_file(std::string_view path, std::span<const uint8_t> data) {
  if (path.empty()) return FileStatus::bad_path;
  const std::string target(path);
  const HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FileStatus::create_failed;
  const bool written = write_fully(h, data) && FlushFileBuffers(h);
  // Closed before any delete: the handle shares nothing, so DeleteFileA would fail while it is
  // open.
  const bool closed = CloseHandle(h) != 0;
  if (written && closed) return FileStatus::ok;
  DeleteFileA(target.c_str());
  return FileStatus::write_failed;
}

// Replaces an existing target file. Without MOVEFILE_COPY_ALLOWED, a move to another volume fails
// instead of turning into a copy.
bool rename_file(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return false;
  return MoveFileExA(std::string(from).c_str(), std::string(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Flushes nothing and only reports whether the directory exists; rename_file already asks for
// write-through.
bool sync_dir(std::string_view path) { return dir_exists(path); }

// Until the rename the target is untouched, so a failure at either step leaves its old content in
// place and the temporary file is deleted.
FileStatus write_file(std::string_view path, std::span<const uint8_t> data) {
  if (path.empty()) return FileStatus::bad_path;
  const std::string target(path);
  const std::string tmp = temp_name_for(target);
  if (const FileStatus st = write_new_file(tmp, data); st != FileStatus::ok) return st;
  if (!rename_file(tmp, target)) {
    DeleteFileA(tmp.c_str());
    return FileStatus::write_failed;
  }
  return FileStatus::ok;
}

bool file_exists(std::string_view path) {
  const DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<int64_t> modification_time(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || GetFileAttributesExA(std::string(path).c_str(), GetFileExInfoStandard, &data) == 0)
    return std::nullopt;
  // 100-nanosecond intervals since 1601.
  const uint64_t ticks =
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // Ticks become seconds, then the seconds from 1601 to 1970 are taken off: 116444736010000000
  // ticks are 11644473601 seconds, which gives Unix time 1.
  return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

bool dir_exists(std::string_view path) {
  const DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool remove_file(std::string_view path) {
  return !path.empty() && DeleteFileA(std::string(path).c_str()) != 0;
}

bool make_dir(std::string_view path) {
  if (path.empty()) return false;
  // A directory that is there already counts as success, even if another process made it a moment
  // ago. Missing parents are not created.
  return CreateDirectoryA(std::string(path).c_str(), nullptr) != 0 || dir_exists(path);
}

bool remove_dir(std::string_view path) {
  return !path.empty() && RemoveDirectoryA(std::string(path).c_str()) != 0;
}

namespace detail {

bool read_dir(std::string_view path, std::vector<DirEntry>& out) {
  if (path.empty()) return false;
  std::string pattern(path);
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  out.clear();
  WIN32_FIND_DATAA found{};
  const HANDLE h = FindFirstFileA(pattern.c_str(), &found);
  // An empty drive root has not even "." and "..".
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND && dir_exists(path);
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    out.push_back(DirEntry{name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return true;
}

}  // namespace detail

// Writes in place over an existing file and never creates one. OPEN_EXISTING does not truncate, so
// bytes past the end of data stay as they were, and a failure midway leaves the file partly
// written.
FileStatus overwrite_file(std::string_view path, std::span<const uint8_t> data) {
  if (path.empty()) return FileStatus::bad_path;
  const HANDLE h = CreateFileA(std::string(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? FileStatus::not_found
                                                                      : FileStatus::open_failed;
  }
  const bool written = write_fully(h, data) && FlushFileBuffers(h);
  const bool closed = CloseHandle(h) != 0;
  return written && closed ? FileStatus::ok : FileStatus::write_failed;
}

bool set_hidden(std::string_view path, bool hidden) {
  const DWORD a = attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  DWORD wanted =
      hidden ? (a | FILE_ATTRIBUTE_HIDDEN) : (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  // An empty attribute set is spelled FILE_ATTRIBUTE_NORMAL: a file whose only attribute was
  // hidden comes to 0 here.
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesA(std::string(path).c_str(), wanted) != 0;
}

std::optional<bool> is_hidden(std::string_view path) {
  const DWORD a = attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return (a & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// Returns 0 for failure, so the -1 of _open is mapped to it, and append and close_append accept
// only positive handles. _O_BINARY keeps line feeds from being expanded to CR LF.
int open_append(std::string_view path) {
  if (path.empty()) return 0;
  const int fd = _open(std::string(path).c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  return fd > 0 ? fd : 0;
}

bool append(int handle, std::span<const uint8_t> data) {
  if (handle <= 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    const unsigned chunk =
        static_cast<unsigned>(std::min<std::size_t>(data.size() - done, 1u << 30));
    const int n = _write(handle, data.data() + done, chunk);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void close_append(int handle) {
  if (handle > 0) _close(handle);
}

}  // namespace plat
