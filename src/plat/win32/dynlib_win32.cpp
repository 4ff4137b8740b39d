#include <windows.h>

#include <string>

#include "plat/dynlib.h"
#include "plat/path.h"

namespace plat {

void* library_open(std::string_view full_path) {
  if (!is_absolute_path(full_path)) return nullptr;
  // With an absolute path, the altered search order resolves the library's
  // own dependencies from its folder, not from the current one.
  return LoadLibraryExA(std::string(full_path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* library_symbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void library_close(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace plat
