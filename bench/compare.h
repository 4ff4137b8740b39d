// Side-by-side timings: each comparison registers our operation and the
// anchor's (OpenSSL, Crypto++ or another of our own) as two benchmarks, and
// the program's end prints anchor time / our time for each pair, so a ratio
// above 1 means we are faster. For throughput pairs that ratio is our
// throughput over the anchor's, as both sides process the same bytes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tk_bench {

struct Comparison {
  std::string operation;  // "SEED-CBC encrypt 16 KB"
  std::string anchor;     // "OpenSSL", "Crypto++", "our SHA-1"
  double target = 0;      // the ratio to reach; 0 when none is set
  int64_t bytes = 0;      // bytes per operation for throughput pairs, 0 for operations
};

using Body = std::function<void(benchmark::State&)>;

// Registers the pair; `ours` and `anchor` each run their operation once per
// iteration of the state.
void compare(const Comparison& c, Body ours, Body anchor);

// Registers an operation no anchor does (its row has no ratio); c.anchor
// says why.
void measure(const Comparison& c, Body ours);

// A line printed under the table (a finding of a benchmark's set-up, such
// as a memory figure); repeated passes keep the last of each key.
void note(const std::string& key, const std::string& text);

// A run's result per benchmark name: the shortest CPU time per iteration
// over all passes, in seconds.
struct Result {
  double seconds = 0;
};

// Collects the results of every pass (min over passes).
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override;
  double best(const std::string& name) const;

 private:
  std::vector<std::pair<std::string, double>> best_;
};

// The ratio table in Markdown, one row per comparison in registration order.
std::string ratio_table(const Collector& results);

// The same body with the processor-specific fast paths held back: the
// portable code that builds without them (the 32-bit one) run.
Body portable(Body body);

// Stops the optimiser from dropping a result.
inline void keep(const void* p) { benchmark::DoNotOptimize(p); }
inline void keep(bool b) { benchmark::DoNotOptimize(b); }

}  // namespace tk_bench
