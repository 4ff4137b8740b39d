// A run-time library bound once per process (the smart-card and USB-token
// libraries): its module handle.
#pragma once

namespace tk::config {

class LibrarySlot {
 public:
  void* module() const { return module_; }
  void set(void* module) { module_ = module; }
  // Unloads the library: 0, or -1 when none is loaded.
  int unload();

 private:
  void* module_ = nullptr;
};

}  // namespace tk::config
