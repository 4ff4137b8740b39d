// Where the random generators take their seeds: the operating system's
// random source.
#pragma once

#include <cstdint>
#include <span>

namespace cipher::random {

using SeedSource = bool (*)(std::span<uint8_t> out) noexcept;

// Fills `out` from the seed source. When the operating system refuses, the
// process stops: the generators make keys, nonces and salts, their callers
// have no way to fail, and going on with weak bytes would be worse.
void draw_seed(std::span<uint8_t> out) noexcept;

}  // namespace cipher::random
