// The operating system's random source: the seed of every generator of the
// toolkit (keys, nonces, salts, IVs).
#pragma once

#include <cstdint>
#include <span>

namespace plat {

// Fills the whole buffer from the OS source (getrandom, BCryptGenRandom).
// Returns false, with the buffer's contents unspecified, only when the OS
// refuses; callers must then fail rather than go on with weak bytes.
[[nodiscard]] bool os_random(std::span<uint8_t> out) noexcept;

}  // namespace plat
