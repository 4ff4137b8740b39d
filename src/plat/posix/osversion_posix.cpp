#include "plat/osversion.h"

namespace plat {

// The POSIX build stands in for a current Windows: NT 10.0.
std::optional<OsVersion> real_os_version() { return OsVersion{true, 10, 0, 19045}; }

}  // namespace plat
