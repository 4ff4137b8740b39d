// What the POSIX and Win32 file code gives the shared part of plat/file.
#pragma once

#include <string_view>
#include <vector>

#include "plat/file.h"

namespace plat::detail {

// The entries of a folder other than "." and "..", in the system's order.
bool read_dir(std::string_view path, std::vector<DirEntry>& out);

}  // namespace plat::detail
