// A maker's run-time library bound once per process (the smart-card and
// USB-token libraries): its module handle and its entry points, resolved by
// name in a fixed order.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

struct T_CERTMGR_CONTEXT;

namespace tk::config {

class LibrarySlot {
 public:
  static constexpr std::size_t kMaxEntries = 12;

  void* module() const { return module_; }
  // Loads the library at a full path and resolves the names in order. 0,
  // also at once when a library is already loaded; -1 when the library
  // does not load or a name is missing (the library then stays loaded and
  // the missing entries stay null).
  int load(const char* path, std::initializer_list<const char*> names);
  // The entry point at the position of its name, or null.
  void* entry(std::size_t index) const { return index < kMaxEntries ? entries_[index] : nullptr; }
  // Unloads the library and forgets its entries: 0, or -1 when none is loaded.
  int unload();

 private:
  void* module_ = nullptr;
  std::array<void*, kMaxEntries> entries_{};
};

}  // namespace tk::config

// The file of a maker's library: `path` when given, else the product folder
// "%ProgramFiles%\Travo\TravoMOVRA" expanded + "\" + fileName. A new block
// (T_Free by the caller), or null without certificate-manager context or
// when the folder does not expand.
char* TI_VendorLibraryFile(T_CERTMGR_CONTEXT* cm, const char* path, const char* fileName);
