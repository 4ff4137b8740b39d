// Welch's t test over cropped timings, and the interleaved runner.
#include "leak_check.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace tk_leak {

namespace {

// Running mean and variance (Welford).
struct Moments {
  double n = 0, mean = 0, m2 = 0;
  void add(double x) {
    n += 1;
    const double d = x - mean;
    mean += d / n;
    // One factor uses the mean before the update and the other the mean after it; their product
    // keeps m2 the exact sum of squared deviations without storing the samples.
    m2 += d * (x - mean);
  }
  double variance() const { return n > 1 ? m2 / (n - 1) : 0; }
};

double welch_t(const Moments& a, const Moments& b) {
  const double se = std::sqrt(a.variance() / a.n + b.variance() / b.n);
  // Zero spread in both classes gives 0 instead of a division by zero.
  return se > 0 ? (a.mean - b.mean) / se : 0;
}

// Warm-up runs before each slice: the caches hold another check's data.
constexpr std::size_t kWarmUp = 20;

}  // namespace

// The crops are below the percentiles 1 - 0.5^(10 (i + 1) / 20) of the
// pooled times, as dudect takes them.
double max_t(const Timings& t) {
  std::vector<double> sorted = t.micros;
  std::sort(sorted.begin(), sorted.end());
  // The largest time as first limit keeps every sample, so the uncropped test is included. t must
  // hold at least one timing.
  std::vector<double> limits = {sorted.back()};
  for (int i = 0; i < 20; ++i) {
    // For i = 0 this is 1 - 0.5^0.5, about 0.293, and for i = 19 about 0.999; with 1001 samples
    // the limits are sorted[292] and sorted[999].
    const double p = 1 - std::pow(0.5, 10.0 * (i + 1) / 20);
    limits.push_back(sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))]);
  }
  double worst = 0;
  for (double limit : limits) {
    Moments m[2];
    for (std::size_t i = 0; i < t.micros.size(); ++i) {
      if (t.micros[i] <= limit) m[t.classes[i]].add(t.micros[i]);
    }
    // A crop that leaves either class under 100 samples is skipped, as its t value would be mostly
    // noise.
    if (m[0].n < 100 || m[1].n < 100) continue;
    worst = std::max(worst, std::fabs(welch_t(m[0], m[1])));
  }
  return worst;
}

double median(const Timings& t) {
  std::vector<double> sorted = t.micros;
  // Only the middle element needs its sorted place. For an even count this is the upper of the two
  // middle values: index 2 of 4.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  return sorted[sorted.size() / 2];
}

std::vector<Timings> measure(const std::vector<const Check*>& checks, std::mt19937_64& rng,
                             int turns) {
  std::vector<Timings> out(checks.size());
  std::vector<Bytes> fixed(checks.size());
  for (std::size_t c = 0; c < checks.size(); ++c) fixed[c] = checks[c]->fixed();
  std::vector<std::size_t> order(checks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  for (int turn = 0; turn < turns; ++turn) {
    // A new order each turn spreads slow drifts of the machine over the checks instead of loading
    // them on one.
    std::shuffle(order.begin(), order.end(), rng);
    for (const std::size_t c : order) {
      const Check& check = *checks[c];
      // Rounded up, so at least the requested samples are taken: 1000 over 3 turns gives slices of
      // 334, 1002 in all. turns must be positive.
      const std::size_t slice =
          (check.samples + static_cast<std::size_t>(turns) - 1) / static_cast<std::size_t>(turns);
      // Inputs and classes are drawn before the timing loop, so the cost of making a random input
      // cannot show up as a difference between the classes.
      std::vector<Bytes> inputs(slice);
      std::vector<uint8_t> classes(slice);
      for (std::size_t i = 0; i < slice; ++i) {
        classes[i] = static_cast<uint8_t>(rng() & 1);
        inputs[i] = classes[i] == 0 ? fixed[c] : check.random(rng);
      }
      for (std::size_t i = 0; i < std::min(slice, kWarmUp); ++i) {
        check.prepare(inputs[i]);
        check.run();
      }
      for (std::size_t i = 0; i < slice; ++i) {
        // Preparation stays outside the clock; only run() is timed.
        check.prepare(inputs[i]);
        const auto start = std::chrono::steady_clock::now();
        check.run();
        const auto end = std::chrono::steady_clock::now();
        out[c].micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        out[c].classes.push_back(classes[i]);
      }
    }
  }
  return out;
}

Bytes below(const Bytes& bound, std::mt19937_64& rng) {
  Bytes v(bound.size());
  int top = 8;  // no more bits than the bound's top octet has
  while (top > 0 && (bound[0] >> (top - 1)) == 0) --top;
  // Draws again until the value lies between 1 and bound - 1, compared as big-endian octets of
  // equal length. The bound must be above 1, or no draw would ever pass.
  do {
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    // A top octet of 5 gives top = 3 and mask 7, so few draws are rejected.
    v[0] &= static_cast<uint8_t>((1u << top) - 1);
  } while (!std::lexicographical_compare(v.begin(), v.end(), bound.begin(), bound.end()) ||
           std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; }));
  return v;
}

Bytes one_of_width(std::size_t width) {
  Bytes v(width, 0);
  // The last octet is the lowest, so this is the number 1 padded with leading zeros; width must be
  // at least 1.
  v.back() = 1;
  return v;
}

Bytes random_octets(std::size_t n, std::mt19937_64& rng) {
  Bytes v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace tk_leak
