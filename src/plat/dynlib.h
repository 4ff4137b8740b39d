// Run-time libraries (the GPKI library, PKCS#11 modules, token and card
// libraries). They are loaded only by full path: a bare name would let the
// system search the current folder, where anyone could plant a library.
#pragma once

#include <string_view>

namespace plat {

// Loads the library at an absolute toolkit path; null when the path is not
// absolute or the library does not load.
void* library_open(std::string_view full_path);
// The address of an exported symbol, or null.
void* library_symbol(void* library, const char* name);
// Unloads a library; a null handle does nothing.
void library_close(void* library);

}  // namespace plat
