// The benchmark program: every registered pair, run in several passes over
// the whole set (so that a burst of load elsewhere on the machine hits one
// pass, not every timing of one operation), the shortest time of each kept,
// and the ratio table printed to stdout or written to --table=FILE.
//
//   tk_bench [--passes=N] [--table=FILE] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compare.h"

int main(int argc, char** argv) {
  int passes = 3;
  std::string table_file;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--passes=", 9) == 0) {
      passes = std::max(1, std::atoi(argv[i] + 9));
    } else if (std::strncmp(argv[i], "--table=", 8) == 0) {
      table_file = argv[i] + 8;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 1;

  tk_bench::Collector results;
  for (int pass = 1; pass <= passes; ++pass) {
    std::fprintf(stderr, "pass %d of %d\n", pass, passes);
    benchmark::RunSpecifiedBenchmarks(&results);
  }
  benchmark::Shutdown();

  const std::string table = tk_bench::ratio_table(results);
  if (table_file.empty()) {
    std::fputs(table.c_str(), stdout);
  } else {
    std::ofstream(table_file) << table;
  }
  return 0;
}
