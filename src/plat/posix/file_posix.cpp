/*
 * Carries out file operations with POSIX calls once host_path has turned the toolkit path into a
 * host one. Whole-file writes loop over partial writes and end in fsync; replacing a file goes
 * through a fresh temporary one beside it, a rename and a flush of the folder. InputFile keeps the
 * descriptor and the size seen at opening, and read_all relies on both. Append handles are bare
 * descriptors, with 0 standing for none.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "plat/file.h"
#include "plat/file_internal.h"
#include "plat/path.h"
#include "plat/random.h"

namespace plat {

namespace {

int to_fd(intptr_t h) { return static_cast<int>(h); }

// write may take fewer bytes than asked, so the loop goes on from done: when 3 of 10 bytes go out,
// the next call gets the other 7. On false, part of the data may already be in the file.
bool write_fully(int fd, std::span<const uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The folder of a host path ("." for a bare name).
std::string parent_of(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the slash is at 0, and substr would give an empty name instead of the root.
  return slash == 0 ? "/" : host.substr(0, slash);
}

bool sync_host_dir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system that cannot flush a folder (EINVAL) has nothing to flush.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return synced;
}

// Creates exactly this file, writes it whole and flushes it.
FileStatus write_fresh(const std::string& host, std::span<const uint8_t> data) {
  // O_EXCL refuses a name that exists, even as a link, so the unlink after a failed write does not
  // hit an earlier file.
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return FileStatus::create_failed;
  const bool written = write_fully(fd, data) && ::fsync(fd) == 0;
  // Closes after a failed write too, and the result counts because some file systems report a
  // write error only at close.
  const bool closed = ::close(fd) == 0;
  if (written && closed) return FileStatus::ok;
  ::unlink(host.c_str());
  return FileStatus::write_failed;
}

// The suffix goes on the full target path, which keeps the temporary file in the target's folder:
// rename cannot cross file systems. Six bytes give 12 hex digits, so the suffix takes 17 of the 32
// characters, ending null included.
std::string temp_name_for(const std::string& target) {
  uint8_t r[6] = {};
  (void)os_random(r);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp%02x%02x%02x%02x%02x%02x", r[0], r[1], r[2], r[3], r[4],
                r[5]);
  return target + suffix;
}

}  // namespace

// out is assigned only after the checks have passed, so a failed open leaves the caller's object
// as it was.
FileStatus InputFile::open(std::string_view path, InputFile& out) {
  const auto host = host_path(path);
  if (!host) return FileStatus::bad_path;
  const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileStatus::not_found : FileStatus::open_failed;
  struct stat st {};
  // A folder can be opened read-only, so the type check is what refuses it; st_size is a byte
  // count to rely on only for a regular file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileStatus::open_failed;
  }
  InputFile f;
  f.handle_ = fd;
  f.size_ = static_cast<std::size_t>(st.st_size);
  out = std::move(f);
  return FileStatus::ok;
}

// Reads on from the descriptor's current offset without rewinding, so it works once per open for a
// file that is not empty. An empty file succeeds without a read.
FileStatus InputFile::read_all(std::span<uint8_t> buf) {
  if (handle_ < 0 || buf.size() < size_) return FileStatus::read_failed;
  std::size_t done = 0;
  while (done < size_) {
    const ssize_t n = ::read(to_fd(handle_), buf.data() + done, size_ - done);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the file ended before size_ bytes, as when it shrank after opening; the short
    // content is reported as a failure.
    if (n <= 0) return FileStatus::read_failed;
    done += static_cast<std::size_t>(n);
  }
  return FileStatus::ok;
}

void InputFile::close() {
  if (handle_ >= 0) ::close(to_fd(handle_));
  handle_ = -1;
  size_ = 0;
}

// write_failed can also come after the new content is in place, when only the flush of the folder
// failed.
FileStatus write_file(std::string_view path, std::span<const uint8_t> data) {
  const auto host = host_path(path);
  if (!host) return FileStatus::bad_path;
  const std::string tmp = temp_name_for(*host);
  // write_fresh unlinks its own remains after a failed write, and the target has not been touched
  // yet.
  if (const FileStatus st = write_fresh(tmp, data); st != FileStatus::ok) return st;
  // rename swaps an existing target in one step, so a reader opening it finds the old content or
  // the new, not a mixture.
  if (::rename(tmp.c_str(), host->c_str()) != 0) {
    ::unlink(tmp.c_str());
    return FileStatus::write_failed;
  }
  // The rename itself lives in the folder, which is flushed apart.
  return sync_host_dir(parent_of(*host)) ? FileStatus::ok : FileStatus::write_failed;
}

FileStatus write_new_file(std::string_view path, std::span<const uint8_t> data) {
  const auto host = host_path(path);
  if (!host) return FileStatus::bad_path;
  return write_fresh(*host, data);
}

bool rename_file(std::string_view from, std::string_view to) {
  const auto hostFrom = host_path(from);
  const auto hostTo = host_path(to);
  if (!hostFrom || !hostTo || ::rename(hostFrom->c_str(), hostTo->c_str()) != 0) return false;
  const std::string fromDir = parent_of(*hostFrom);
  const std::string toDir = parent_of(*hostTo);
  // A move within one folder needs a single flush. False from here means the rename was done but
  // may not be on disk.
  return sync_host_dir(toDir) && (fromDir == toDir || sync_host_dir(fromDir));
}

bool sync_dir(std::string_view path) {
  const auto host = host_path(path);
  return host && sync_host_dir(*host);
}

// stat follows links: a link to a regular file counts, a dangling one does not.
bool file_exists(std::string_view path) {
  const auto host = host_path(path);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<int64_t> modification_time(std::string_view path) {
  const auto host = host_path(path);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

bool dir_exists(std::string_view path) {
  const auto host = host_path(path);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool remove_file(std::string_view path) {
  const auto host = host_path(path);
  return host && ::unlink(host->c_str()) == 0;
}

bool make_dir(std::string_view path) {
  const auto host = host_path(path);
  if (!host) return false;
  // EEXIST does not tell what holds the name, so an existing folder passes and a plain file gives
  // false.
  return ::mkdir(host->c_str(), 0755) == 0 || (errno == EEXIST && dir_exists(path));
}

bool remove_dir(std::string_view path) {
  const auto host = host_path(path);
  return host && ::rmdir(host->c_str()) == 0;
}

namespace detail {

bool read_dir(std::string_view path, std::vector<DirEntry>& out) {
  const auto host = host_path(path);
  if (!host) return false;
  DIR* dir = ::opendir(host->c_str());
  if (dir == nullptr) return false;
  out.clear();
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Flag 0 follows links, so a link to a folder is listed as a folder; an entry that cannot be
    // examined is listed as not one.
    const bool is_dir = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    out.push_back(DirEntry{name, is_dir});
  }
  ::closedir(dir);
  return true;
}

}  // namespace detail

// Writes over the existing bytes from the start, without creating or truncating: 4 bytes over a
// 10-byte file leave its last 6 in place.
FileStatus overwrite_file(std::string_view path, std::span<const uint8_t> data) {
  const auto host = host_path(path);
  if (!host) return FileStatus::bad_path;
  // A link is no file to destroy: what it points at is left alone.
  const int fd = ::open(host->c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? FileStatus::not_found : FileStatus::open_failed;
  const bool written = write_fully(fd, data) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  return written && closed ? FileStatus::ok : FileStatus::write_failed;
}

// Changes nothing; the result only tells whether the path names a file or folder.
bool set_hidden(std::string_view path, bool) { return file_exists(path) || dir_exists(path); }

std::optional<bool> is_hidden(std::string_view path) {
  if (!file_exists(path) && !dir_exists(path)) return std::nullopt;
  return false;
}

int open_append(std::string_view path) {
  const auto host = host_path(path);
  if (!host) return 0;
  int fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd == 0) {  // 0 means "not open" to our callers; move it out of the way
    // Takes the lowest free descriptor from 3 up, clear of the standard streams; a failed copy
    // gives -1, which the return turns into 0.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
  }
  return fd > 0 ? fd : 0;
}

bool append(int handle, std::span<const uint8_t> data) {
  return handle > 0 && write_fully(handle, data);
}

void close_append(int handle) {
  if (handle > 0) ::close(handle);
}

}  // namespace plat
