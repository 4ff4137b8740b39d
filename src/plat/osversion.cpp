/*
 * Asks the installed source, or the system when none is set, and keeps no result here.
 */
#include "plat/osversion.h"

namespace plat {

std::optional<OsVersion> real_os_version();  // one per platform

namespace {
OsVersionSource g_source = nullptr;
}  // namespace

std::optional<OsVersion> os_version() {
  return g_source != nullptr ? g_source() : real_os_version();
}

void set_os_version_source(OsVersionSource source) { g_source = source; }

}  // namespace plat
