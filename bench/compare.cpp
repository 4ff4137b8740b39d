/*
 * Registers benchmarks, ours with an anchor or ours alone, and turns their times into a Markdown
 * table. compare and measure record a Comparison and register its bodies. During the run the
 * Collector keeps the lowest time under each benchmark name, and ratio_table then looks the times
 * up by the names that ours_name and anchor_name build. Both steps must build the same names, and
 * the table has to be made after the run.
 */
#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "plat/cpu.h"

namespace tk_bench {
namespace {

// A static inside a function is built on first call. The benchmark files call compare while their
// own globals are being initialized, when a global in this file might not exist yet.
std::vector<Comparison>& registered() {
  static std::vector<Comparison> all;
  return all;
}

std::vector<std::pair<std::string, std::string>>& notes() {
  static std::vector<std::pair<std::string, std::string>> all;
  return all;
}

std::string ours_name(const Comparison& c) { return c.operation + " | ours"; }
std::string anchor_name(const Comparison& c) { return c.operation + " | " + c.anchor; }

void add(const std::string& name, Body body, int64_t bytes) {
  benchmark::RegisterBenchmark(name.c_str(), [body, bytes](benchmark::State& state) {
    body(state);
    // Set after the body, when iterations() gives the count that was run.
    if (bytes != 0) state.SetBytesProcessed(state.iterations() * bytes);
  });
}

// "123 MB/s" for throughput pairs, "12.3 us" for operations.
std::string figure(const Comparison& c, double seconds) {
  char text[64];
  if (c.bytes != 0) {
    // For example, 16384 bytes in 8.192 us give 2000 MB/s, with a megabyte of 1e6 bytes.
    std::snprintf(text, sizeof text, "%.0f MB/s", static_cast<double>(c.bytes) / seconds / 1e6);
  } else if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  }
  return text;
}

}  // namespace

void compare(const Comparison& c, Body ours, Body anchor) {
  registered().push_back(c);
  add(ours_name(c), std::move(ours), c.bytes);
  add(anchor_name(c), std::move(anchor), c.bytes);
}

void measure(const Comparison& c, Body ours) {
  Comparison alone = c;
  // There is no second benchmark to compare with, so a target could not be judged; ratio_table
  // finds no time for the anchor and leaves those cells empty.
  alone.target = 0;
  registered().push_back(alone);
  add(ours_name(alone), std::move(ours), c.bytes);
}

// A later text under the same key replaces the earlier one in its place, because the library may
// run a body more than once.
void note(const std::string& key, const std::string& text) {
  for (auto& n : notes()) {
    if (n.first == key) {
      n.second = text;
      return;
    }
  }
  notes().emplace_back(key, text);
}

Body portable(Body body) {
  return [body](benchmark::State& state) {
    // Keeps the value the call returns and puts it back after the body, so later benchmarks do not
    // run under the limit.
    const uint32_t before = plat::cpu_limit(0);
    body(state);
    plat::cpu_limit(before);
  };
}

void Collector::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) {
      std::fprintf(stderr, "  %-48s skipped: %s\n", run.benchmark_name().c_str(),
                   run.error_message.c_str());
      continue;
    }
    // Skips summary rows such as means, which are not measurements of their own, and avoids a
    // division by zero iterations.
    if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
    const std::string name = run.benchmark_name();
    // The accumulated time covers all iterations: 0.5 s over 1000 of them is 500 us each.
    const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
    std::fprintf(stderr, "  %-48s %12.3f us\n", name.c_str(), seconds * 1e6);
    auto it = std::find_if(best_.begin(), best_.end(),
                           [&name](const auto& e) { return e.first == name; });
    if (it == best_.end()) {
      best_.emplace_back(name, seconds);
    } else {
      it->second = std::min(it->second, seconds);
    }
  }
}

double Collector::best(const std::string& name) const {
  auto it =
      std::find_if(best_.begin(), best_.end(), [&name](const auto& e) { return e.first == name; });
  return it == best_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
}

std::string ratio_table(const Collector& results) {
  std::string out =
      "| operation | anchor | ours | anchor's | ratio | target |\n"
      "|---|---|---:|---:|---:|---:|\n";
  for (const Comparison& c : registered()) {
    const double ours = results.best(ours_name(c));
    const double theirs = results.best(anchor_name(c));
    // NaN is the one value unequal to itself, and best returns it for a name without a time. A
    // benchmark that skipped itself ends here too.
    if (ours != ours) continue;  // filtered out of this run
    if (theirs != theirs) {      // no anchor, or filtered out
      out += "| " + c.operation + " | " + c.anchor + " | " + figure(c, ours) + " | | | |\n";
      continue;
    }
    // Above 1 means ours is faster: 12 us against our 10 us gives 1.20. The verdict below uses the
    // unrounded ratio, so 1.196 prints as 1.20 and still misses a target of 1.20.
    const double ratio = theirs / ours;
    char cells[128];
    std::snprintf(cells, sizeof cells, "%.2f", ratio);
    std::string target = "";
    if (c.target > 0) {
      char t[32];
      std::snprintf(t, sizeof t, "%s %.2f", ratio >= c.target ? "met" : "**missed**", c.target);
      target = t;
    }
    out += "| " + c.operation + " | " + c.anchor + " | " + figure(c, ours) + " | " +
           figure(c, theirs) + " | " + cells + " | " + target + " |\n";
  }
  if (!notes().empty()) out += "\n";
  for (const auto& n : notes()) out += "- " + n.second + "\n";
  return out;
}

}  // namespace tk_bench
