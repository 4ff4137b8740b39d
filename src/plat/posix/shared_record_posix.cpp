#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "plat/shared_record.h"

namespace plat {

namespace {

// Shared-memory names are global on POSIX: the user's id keeps the records
// of different users apart, and mode 0600 keeps others out.
std::string object_name(std::string_view name) {
  return "/" + std::string(name) + "." + std::to_string(::getuid());
}

class PosixRecord final : public SharedRecord {
 public:
  PosixRecord(void* view, std::size_t size) : view_(view), size_(size) {}
  ~PosixRecord() override { ::munmap(view_, size_); }
  std::span<uint8_t> bytes() override { return {static_cast<uint8_t*>(view_), size_}; }

 private:
  void* view_;
  std::size_t size_;
};

std::unique_ptr<SharedRecord> map(std::string_view name, std::size_t size, int flags) {
  const int fd = ::shm_open(object_name(name).c_str(), flags | O_RDWR, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  // An object of another owner or with wider rights is not ours to use.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0 ||
      (static_cast<std::size_t>(st.st_size) != size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    ::close(fd);
    return nullptr;
  }
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (view == MAP_FAILED) return nullptr;
  return std::make_unique<PosixRecord>(view, size);
}

}  // namespace

std::unique_ptr<SharedRecord> SharedRecord::create(std::string_view name, std::size_t size) {
  return map(name, size, O_CREAT);
}

std::unique_ptr<SharedRecord> SharedRecord::open(std::string_view name, std::size_t size) {
  return map(name, size, 0);
}

void SharedRecord::remove(std::string_view name) { ::shm_unlink(object_name(name).c_str()); }

}  // namespace plat
