// The first 2048 primes, 2 to 17863, built at compile time. The sieves
// use the 2047 odd ones; all are below 65536, as MP_ModWord needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace prime::detail {

inline constexpr std::size_t kSmallPrimeCount = 2048;

constexpr std::array<uint32_t, kSmallPrimeCount> make_small_primes() {
  std::array<uint32_t, kSmallPrimeCount> primes{};
  std::size_t count = 0;
  for (uint32_t c = 2; count < primes.size(); ++c) {
    bool prime = true;
    for (std::size_t i = 0; i < count && primes[i] * primes[i] <= c; ++i) {
      if (c % primes[i] == 0) {
        prime = false;
        break;
      }
    }
    if (prime) primes[count++] = c;
  }
  return primes;
}

inline constexpr std::array<uint32_t, kSmallPrimeCount> kSmallPrimes = make_small_primes();
static_assert(kSmallPrimes.back() == 17863);

// The odd ones, 3 to 17863.
inline constexpr std::size_t kOddPrimeCount = kSmallPrimeCount - 1;
inline constexpr const uint32_t* kOddPrimes = kSmallPrimes.data() + 1;

}  // namespace prime::detail
