/*
 * Loads a library by absolute host path only, which keeps dlopen from searching its library
 * folders.
 */
#include <dlfcn.h>

#include "plat/dynlib.h"
#include "plat/path.h"

namespace plat {

void* library_open(std::string_view full_path) {
  if (!is_absolute_path(full_path)) return nullptr;
  const auto host = host_path(full_path);
  if (!host || host->empty() || (*host)[0] != '/') return nullptr;
  // RTLD_NOW makes unresolved functions fail here instead of at their first call.
  return ::dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(void* library, const char* name) {
  return library != nullptr ? ::dlsym(library, name) : nullptr;
}

void library_close(void* library) {
  if (library != nullptr) ::dlclose(library);
}

}  // namespace plat
