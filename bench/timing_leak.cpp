// A timing-leak check of the constant-time paths by the dudect method: each
// operation is timed many times on inputs drawn at random from two classes,
// one fixed secret (a scalar or exponent of a single set bit, the cheapest
// case of a variable-time method) and secrets uniform over their range,
// interleaved in random order; Welch's t statistic then says whether the two
// timing distributions differ. It is taken over all measurements and over
// those below a range of percentiles (which cuts off interruptions), and
// the largest |t| is reported. |t| above 4.5 is evidence of a leak; the
// public paths, timed the same way, show what a leak looks like.
//
//   tk_leak [--samples=N] [--table=FILE]
//
// Exit status 1 when a secret path shows |t| above the threshold.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pubkey/ec/ec2.h"
#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ec_encoding.h"
#include "pubkey/ec/ec_multiply.h"
#include "pubkey/ec/ec_tnaf.h"
#include "pubkey/ec/ecp.h"
#include "pubkey/mp/mp_int.h"
#include "pubkey/mp/mp_mod.h"

namespace {

constexpr double kThreshold = 4.5;
using Bytes = std::vector<uint8_t>;

// Running mean and variance (Welford).
struct Moments {
  double n = 0, mean = 0, m2 = 0;
  void add(double x) {
    n += 1;
    const double d = x - mean;
    mean += d / n;
    m2 += d * (x - mean);
  }
  double variance() const { return n > 1 ? m2 / (n - 1) : 0; }
};

double welch_t(const Moments& a, const Moments& b) {
  const double se = std::sqrt(a.variance() / a.n + b.variance() / b.n);
  return se > 0 ? (a.mean - b.mean) / se : 0;
}

// The largest |t| over all measurements and the crops below the
// percentiles 1 - 0.5^(10 (i + 1) / 20) of the pooled times.
double max_t(const std::vector<double>& times, const std::vector<uint8_t>& cls) {
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> limits = {sorted.back()};
  for (int i = 0; i < 20; ++i) {
    const double p = 1 - std::pow(0.5, 10.0 * (i + 1) / 20);
    limits.push_back(sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))]);
  }
  double worst = 0;
  for (double limit : limits) {
    Moments m[2];
    for (std::size_t i = 0; i < times.size(); ++i) {
      if (times[i] <= limit) m[cls[i]].add(times[i]);
    }
    if (m[0].n < 100 || m[1].n < 100) continue;
    worst = std::max(worst, std::fabs(welch_t(m[0], m[1])));
  }
  return worst;
}

// One check: run(input) times one operation on a secret input of `width`
// bytes; fixed() gives the fixed class's input, random() the other's.
struct Check {
  std::string name;
  bool secret;  // a constant-time path, held to the threshold
  std::size_t width;
  std::function<Bytes()> fixed;
  std::function<Bytes(std::mt19937_64&)> random;
  std::function<void(const Bytes&)> run;
};

struct Outcome {
  double t;
  double micros;
};

Outcome measure(const Check& c, std::size_t samples, std::mt19937_64& rng) {
  std::vector<Bytes> inputs(samples);
  std::vector<uint8_t> cls(samples);
  const Bytes fixed = c.fixed();
  for (std::size_t i = 0; i < samples; ++i) {
    cls[i] = static_cast<uint8_t>(rng() & 1);
    inputs[i] = cls[i] == 0 ? fixed : c.random(rng);
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(samples, 200); ++i)
    c.run(inputs[i]);  // warm-up
  std::vector<double> times(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const auto start = std::chrono::steady_clock::now();
    c.run(inputs[i]);
    const auto end = std::chrono::steady_clock::now();
    times[i] = std::chrono::duration<double, std::micro>(end - start).count();
  }
  std::vector<double> sorted = times;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(samples / 2),
                   sorted.end());
  return {max_t(times, cls), sorted[samples / 2]};
}

// Big-endian bytes of a value of `bits` bits below `bound` (a big-endian
// number of the same width), uniformly by rejection.
Bytes below(const Bytes& bound, std::mt19937_64& rng) {
  Bytes v(bound.size());
  do {
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    // Keep no more bits than the bound's top byte has.
    int top = 8;
    while (top > 0 && (bound[0] >> (top - 1)) == 0) --top;
    v[0] &= static_cast<uint8_t>((1u << top) - 1);
  } while (!std::lexicographical_compare(v.begin(), v.end(), bound.begin(), bound.end()) ||
           std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; }));
  return v;
}

Bytes one_of_width(std::size_t width) {
  Bytes v(width, 0);
  v.back() = 1;
  return v;
}

Bytes octets(const EC_OCTETS& o) { return Bytes(o.Data, o.Data + o.Length); }

// kG on a curve: EC_ScalarMultiply (the secret path) and the curve's public
// fast path on the same scalars.
void curve_checks(std::vector<Check>& out, const char* name, EC_CURVE_ID id) {
  auto params = std::make_shared<EC_PARAMS>();
  EC_GetCurveParams(id, params.get());
  const Bytes order = octets(params->order);
  const Bytes base = octets(params->base);
  const std::size_t width = 24;
  auto fixed = [width] { return one_of_width(width); };
  auto random = [order, width](std::mt19937_64& rng) {
    Bytes k = below(order, rng);
    k.insert(k.begin(), width - k.size(), 0);
    return k;
  };
  out.push_back(
      {std::string(name) + " kG, EC_ScalarMultiply", true, width, fixed, random,
       [id, base](const Bytes& k) {
         std::array<uint8_t, 64> result;
         EC_OCTETS r{0, result.data()};
         const EC_OCTETS s{static_cast<uint32_t>(k.size()), const_cast<uint8_t*>(k.data())};
         const EC_OCTETS g{static_cast<uint32_t>(base.size()), const_cast<uint8_t*>(base.data())};
         EC_ScalarMultiply(id, 0, nullptr, &s, &g, &r);
       }});
  EC_POINT g{};
  const EC_OCTETS encoded{static_cast<uint32_t>(base.size()), const_cast<uint8_t*>(base.data())};
  EC_DecodePoint(id, &encoded, &g);
  EC_COEFFS coeffs{};
  EC_OctetsToWords(1, &params->a, coeffs.a);
  EC_OctetsToWords(1, &params->b, coeffs.b);
  if (id == EC_SECP160R1) EC_OctetsToWords(1, &params->field.p, coeffs.p);
  const char* path = id == EC_SECT163K1   ? "EC2_MultiplyKoblitz"
                     : id == EC_SECP160R1 ? "ECP_Multiply"
                                          : "EC2_Multiply";
  out.push_back(
      {std::string(name) + " kG, " + path + " (public path)", false, width, fixed, random,
       [id, g, coeffs](const Bytes& k) {
         uint32_t w[6];
         const EC_OCTETS s{static_cast<uint32_t>(k.size()), const_cast<uint8_t*>(k.data())};
         EC_OctetsToWords(1, &s, w);
         EC_POINT r;
         if (id == EC_SECT163K1) {
           EC2_MultiplyKoblitz(1, &g, w, &r, &coeffs);
         } else if (id == EC_SECP160R1) {
           ECP_Multiply(0, &g, w, &r, &coeffs);
         } else {
           EC2_Multiply(1, &g, w, &r, &coeffs);
         }
       }});
}

// An MP_INT with its own storage.
struct Value {
  std::array<uint32_t, 160> w{};
  MP_INT v;
  Value() { MP_Init(&v, w.data(), static_cast<int32_t>(w.size())); }
  explicit Value(const Bytes& b) : Value() {
    MP_FromOctets(&v, b.data(), static_cast<int32_t>(b.size()));
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
};

// g^e mod m for a 1024-bit odd m (one half of an RSA-2048 private
// operation) and a secret exponent below m; and for a 2048-bit m with an
// exponent below a 256-bit q (DSA and KCDSA nonces).
void power_checks(std::vector<Check>& out, std::mt19937_64& rng) {
  struct Size {
    const char* name;
    std::size_t modulus_bytes;
    std::size_t exponent_bytes;
  };
  for (const Size& s : {Size{"1024-bit modulus, exponent below it", 128, 128},
                        Size{"2048-bit modulus, 256-bit exponent", 256, 32}}) {
    Bytes m(s.modulus_bytes), g(s.modulus_bytes), bound(s.exponent_bytes, 0xFF);
    for (auto& b : m) b = static_cast<uint8_t>(rng());
    m[0] |= 0x80;
    m.back() |= 1;
    for (auto& b : g) b = static_cast<uint8_t>(rng());
    g[0] &= 0x7F;
    auto modulus = std::make_shared<Value>(m);
    auto base = std::make_shared<Value>(g);
    const auto bits = static_cast<int32_t>(8 * s.exponent_bytes);
    const std::size_t width = s.exponent_bytes;
    auto fixed = [width] { return one_of_width(width); };
    auto random = [bound](std::mt19937_64& r) { return below(bound, r); };
    out.push_back({std::string("g^e mod m, ") + s.name + ", MP_ModExpSecret", true, width, fixed,
                   random, [modulus, base, bits](const Bytes& e) {
                     Value ev(e), r;
                     MP_ModExpSecret(&r.v, &base->v, &ev.v, &modulus->v, bits);
                   }});
    out.push_back({std::string("g^e mod m, ") + s.name + ", MP_ModExpPublic (public path)", false,
                   width, fixed, random, [modulus, base](const Bytes& e) {
                     Value ev(e), r;
                     MP_ModExpPublic(&r.v, &base->v, &ev.v, &modulus->v);
                   }});
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t samples = 20000;
  std::string table_file;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--samples=", 10) == 0) {
      samples = std::max<std::size_t>(1000, std::strtoull(argv[i] + 10, nullptr, 10));
    } else if (std::strncmp(argv[i], "--table=", 8) == 0) {
      table_file = argv[i] + 8;
    } else {
      std::fprintf(stderr, "usage: tk_leak [--samples=N] [--table=FILE]\n");
      return 2;
    }
  }
  std::mt19937_64 rng(std::random_device{}());
  std::vector<Check> checks;
  curve_checks(checks, "sect163k1", EC_SECT163K1);
  curve_checks(checks, "sect163r2", EC_SECT163R2);
  curve_checks(checks, "secp160r1", EC_SECP160R1);
  power_checks(checks, rng);

  std::string table =
      "| operation | samples | median | max \\|t\\| | verdict |\n|---|---:|---:|---:|---|\n";
  bool leak = false;
  for (const Check& c : checks) {
    // The slow exponentiations get fewer samples.
    const std::size_t n = c.width > 64 ? samples / 4 : samples;
    const Outcome o = measure(c, n, rng);
    const bool over = o.t > kThreshold;
    const char* verdict = c.secret ? (over ? "**leak**" : "no leak found")
                                   : (over ? "leaks, as expected" : "no leak shown");
    if (c.secret && over) leak = true;
    char row[256];
    std::snprintf(row, sizeof row, "| %s | %zu | %.1f us | %.1f | %s |\n", c.name.c_str(), n,
                  o.micros, o.t, verdict);
    std::fputs(row, stderr);
    table += row;
  }
  if (table_file.empty()) {
    std::fputs(table.c_str(), stdout);
  } else {
    std::ofstream(table_file) << table;
  }
  return leak ? 1 : 0;
}
