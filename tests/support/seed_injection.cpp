#include "support/seed_injection.h"

#include <span>

#include "cipher/random/seed_source.h"
#include "plat/clock.h"
#include "plat/random.h"

// The library's hooks, which no library header declares.
namespace cipher::random::detail {
extern SeedSource g_seedSource;
void forget_generator_states();
}  // namespace cipher::random::detail

namespace tk_test {

namespace {

uint64_t g_stream = 0;
std::size_t g_drawn = 0;

// xorshift64: any fixed stream will do, as long as it is not all zeros.
bool labelled_stream(std::span<uint8_t> out) noexcept {
  for (uint8_t& b : out) {
    g_stream ^= g_stream << 13;
    g_stream ^= g_stream >> 7;
    g_stream ^= g_stream << 17;
    b = static_cast<uint8_t>(g_stream >> 32);
  }
  g_drawn += out.size();
  return true;
}

bool refusing(std::span<uint8_t>) noexcept { return false; }

// 2023-11-14 22:13:20 UTC, for as long as a seeded source lives.
int64_t still_clock() { return 1700000000; }

void install(cipher::random::SeedSource source) {
  cipher::random::detail::forget_generator_states();
  cipher::random::detail::g_seedSource = source;
}

}  // namespace

ScopedSeedSource::ScopedSeedSource(uint64_t label) {
  g_stream = (label + 1) * 0x9e3779b97f4a7c15ull;
  g_drawn = 0;
  install(labelled_stream);
  plat::set_clock_source(still_clock);
}

ScopedSeedSource::~ScopedSeedSource() {
  plat::set_clock_source(nullptr);
  install(&plat::os_random);
}

std::size_t ScopedSeedSource::drawn() const { return g_drawn; }

RefusingSeedSource::RefusingSeedSource() { install(refusing); }
RefusingSeedSource::~RefusingSeedSource() { install(&plat::os_random); }

}  // namespace tk_test
