#!/usr/bin/env bash
# Sets up the machine, then configures, builds and tests every build:
# native (under ASan and UBSan), windows (tests under Wine) and windows-i686
# (build only). Run from anywhere; exits nonzero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# Objects cached by an earlier clone in another folder still match.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

jobs=$(nproc)
step() { echo; echo "==== $*"; }

for preset in native windows windows-i686; do
  step "configure $preset"
  cmake --preset "$preset" >/dev/null
  step "build $preset"
  cmake --build --preset "$preset" -j "$jobs"
done

step "test native"
ctest --preset native -j "$jobs"
step "test windows (Wine)"
status=0
ctest --preset windows -j "$jobs" || status=$?
# Tests that passed only when run again after their Wine server died.
events=build/windows/wine-session/events
[ ! -s "$events" ] || { echo "Wine servers that died, and the tests run again:"; cat "$events"; }
exit "$status"
