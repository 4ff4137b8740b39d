// A timing-leak check of the constant-time paths by the dudect method: each
// operation is timed many times on inputs drawn at random from two classes,
// one fixed secret and secrets drawn over their range, interleaved in
// random order; Welch's t statistic then says whether the two timing
// distributions differ. It is taken over all measurements and over those
// below a range of percentiles (which cuts off interruptions), and the
// largest |t| is reported. |t| above 4.5 is evidence of a leak; the public
// paths, timed the same way, show what a leak looks like.
//
// The operations are timed as callers see them: the scalar walks and the
// secret exponentiation, and whole signatures (ECDSA and EC-KCDSA on the
// three kinds of curve, KCDSA, DSA) on a fixed against a random private
// key and nonce, RSA signing and decryption, and inverses of secrets.
// The checks are timed in turns, a slice of each in every turn, so that
// the load of a shared machine falls on all of them alike; a secret check
// above the threshold is timed again before it is called a leak, and the
// table shows both figures.
//
//   tk_leak [--scale=F] [--table=FILE] [--only=SUBSTRING]
//
// --scale multiplies every check's samples. Exit status 1 when a secret
// path shows |t| above the threshold twice.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "leak_check.h"

namespace {

using tk_leak::Check;

constexpr double kThreshold = 4.5;
constexpr int kTurns = 10;

struct Options {
  double scale = 1;
  std::string table;
  std::string only;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--scale=", 8) == 0) {
      o.scale = std::strtod(argv[i] + 8, nullptr);
      if (o.scale <= 0) return false;
    } else if (std::strncmp(argv[i], "--table=", 8) == 0) {
      o.table = argv[i] + 8;
    } else if (std::strncmp(argv[i], "--only=", 7) == 0) {
      o.only = argv[i] + 7;
    } else {
      return false;
    }
  }
  return true;
}

struct Row {
  const Check* check;
  double t;
  double micros;
  double confirmation = -1;  // |t| of the second run, when one ran
};

std::string format(const Row& r) {
  const bool over = r.t > kThreshold;
  const bool confirmed = over && r.confirmation > kThreshold;
  char t[64];
  if (r.confirmation >= 0) {
    std::snprintf(t, sizeof t, "%.1f, again %.1f", r.t, r.confirmation);
  } else {
    std::snprintf(t, sizeof t, "%.1f", r.t);
  }
  const char* verdict = r.check->secret ? (confirmed ? "**leak**"
                                           : over    ? "no leak found (not confirmed)"
                                                     : "no leak found")
                                        : (over ? "leaks, as expected" : "no leak shown");
  char row[384];
  std::snprintf(row, sizeof row, "| %s | %zu | %.1f us | %s | %s |\n", r.check->name.c_str(),
                r.check->samples, r.micros, t, verdict);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: tk_leak [--scale=F] [--table=FILE] [--only=SUBSTRING]\n");
    return 2;
  }
  std::mt19937_64 rng(std::random_device{}());
  std::vector<Check> all;
  tk_leak::add_curve_checks(all);
  tk_leak::add_group_checks(all, rng);
  tk_leak::add_rsa_checks(all);

  std::vector<const Check*> checks;
  for (Check& c : all) {
    if (!options.only.empty() && c.name.find(options.only) == std::string::npos) continue;
    c.samples = std::max<std::size_t>(
        1000, static_cast<std::size_t>(static_cast<double>(c.samples) * options.scale));
    checks.push_back(&c);
  }
  const std::vector<tk_leak::Timings> first = tk_leak::measure(checks, rng, kTurns);
  std::vector<Row> rows;
  std::vector<const Check*> again;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    rows.push_back({checks[i], tk_leak::max_t(first[i]), tk_leak::median(first[i])});
    if (checks[i]->secret && rows.back().t > kThreshold) again.push_back(checks[i]);
  }
  // The second run of the secret checks over the threshold, interleaved
  // among themselves.
  if (!again.empty()) {
    const std::vector<tk_leak::Timings> second = tk_leak::measure(again, rng, kTurns);
    for (std::size_t i = 0; i < again.size(); ++i) {
      for (Row& r : rows) {
        if (r.check == again[i]) r.confirmation = tk_leak::max_t(second[i]);
      }
    }
  }

  std::string table =
      "| operation | samples | median | max \\|t\\| | verdict |\n|---|---:|---:|---|---|\n";
  bool leak = false;
  for (const Row& r : rows) {
    const std::string line = format(r);
    std::fputs(line.c_str(), stderr);
    table += line;
    if (r.check->secret && r.t > kThreshold && r.confirmation > kThreshold) leak = true;
  }
  if (options.table.empty()) {
    std::fputs(table.c_str(), stdout);
  } else {
    std::ofstream(options.table) << table;
  }
  return leak ? 1 : 0;
}
