#!/usr/bin/env bash
# Builds the optimised configuration, runs the benchmark program (ours next
# to OpenSSL and Crypto++ in one run) and the timing-leak check of the
# constant-time paths, and writes bench/results.md: the machine, the
# libraries, the ratio table and the leak table. Exits non-zero when the
# leak check finds a leak (the results are written all the same).
#
#   scripts/run-bench.sh [passes]     (default 5)
#
# Each pass times every operation once; the table keeps the shortest CPU time
# of each over all passes, which separates the operations' own cost from
# load elsewhere on the machine. Run it on a quiet machine all the same.
set -euo pipefail
cd "$(dirname "$0")/.."
passes=${1:-5}

scripts/deps.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j 3 --target tk_bench tk_leak >/dev/null

log=build/native-release/bench/tk_bench.log
table=$(mktemp)
leaks=$(mktemp)
trap 'rm -f "$table" "$leaks"' EXIT
build/native-release/bench/tk_bench --passes="$passes" --table="$table" --benchmark_min_time=0.2 2>"$log"
leak_status=0
build/native-release/bench/tk_leak --table="$leaks" 2>>"$log" || leak_status=$?

cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
flags=$(grep -m1 '^flags' /proc/cpuinfo | tr ' ' '\n' | grep -xE 'aes|sha_ni|bmi2|adx|avx2|avx512f|avx512ifma|vaes' |
        tr '\n' ' ' | sed 's/ $//')
{
  echo "# Benchmark results"
  echo
  echo "Written by \`scripts/run-bench.sh\` on $(date -u +%Y-%m-%d)."
  echo
  echo "- CPU: $cpu, $(nproc) cores; extensions: $flags"
  echo "- Compiler: $(g++ --version | head -1); \`native-release\` preset"
  echo "- Anchors: $(openssl version | cut -d' ' -f1-2), Crypto++ $(dpkg-query -W -f='${Version}' libcrypto++-dev)"
  echo "- Method: $passes passes over all operations, shortest CPU time of each kept; load average at the end:" \
       "$(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "Ratio = anchor's time / our time for the same work (for the bulk rows, our throughput over the"
  echo "anchor's): above 1 we are faster. \"target\" is the ratio we set out to reach. The anchors run their"
  echo "fastest code for this processor (OpenSSL's RSA uses AVX-512 IFMA where avx512ifma is listed); the"
  echo "\"(portable code)\" rows run ours with the processor-specific paths held back, as the 32-bit build"
  echo "always runs it."
  echo
  cat "$table"
  echo
  echo "## Timing-leak check"
  echo
  echo "\`tk_leak\` (dudect's method) times each operation on a fixed secret (a single set bit; for RSA"
  echo "decryption a fixed well-formed ciphertext against random ones) and on uniform secrets,"
  echo "interleaved at random, and reports the largest Welch |t| over all timings and their lower"
  echo "percentiles. |t| above 4.5 is evidence that the time depends on the secret: the constant-time"
  echo "paths must stay below it; the public paths, timed the same way, show a leak. Signatures are"
  echo "timed whole, on a fixed against a random private key and nonce (the nonce through a test-only"
  echo "source of the library's draws). The operations are timed in ten turns, a slice of each in every"
  echo "turn, so that the machine's load falls on all of them alike; a secret path over 4.5 is timed a"
  echo "second time, and only a second |t| over 4.5 is a leak (both figures are shown)."
  echo
  cat "$leaks"
} > bench/results.md
cat bench/results.md
exit "$leak_status"
