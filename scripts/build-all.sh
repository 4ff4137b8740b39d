#!/usr/bin/env bash
# Sets up the machine and builds all three configurations without testing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
for preset in native windows windows-i686; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
