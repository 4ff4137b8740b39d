// A small named record of shared memory that the processes of one user in
// one session see together: a page-file mapping in the session namespace
// ("Local\") whose security grants the current user alone on Windows, a
// POSIX shared-memory object with mode 0600 elsewhere. The view stays
// mapped while the object lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace plat {

class SharedRecord {
 public:
  // Creates the record, or opens it when it exists, at exactly `size`
  // bytes (a new record is zero-filled). Null when the system refuses.
  static std::unique_ptr<SharedRecord> create(std::string_view name, std::size_t size);
  // Opens an existing record for writing; null when there is none.
  static std::unique_ptr<SharedRecord> open(std::string_view name, std::size_t size);
  // Removes the name (POSIX; on Windows the record goes with its last handle).
  static void remove(std::string_view name);

  virtual ~SharedRecord() = default;
  virtual std::span<uint8_t> bytes() = 0;
};

}  // namespace plat
