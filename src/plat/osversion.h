// The version of the running Windows. Tests replace the source to play any
// version without depending on the machine (or on Wine's configuration).
#pragma once

#include <cstdint>
#include <optional>

namespace plat {

struct OsVersion {
  bool nt = true;  // the NT platform (every Windows since XP)
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};

using OsVersionSource = std::optional<OsVersion> (*)();

// The version, or nullopt when the system will not say.
std::optional<OsVersion> os_version();

// Replaces the version source; nullptr restores the real one.
void set_os_version_source(OsVersionSource source);

}  // namespace plat
