#!/usr/bin/env bash
# The main job, end to end, on a fresh Debian 12 machine: sets the machine
# up, builds every configuration (the product is the 32-bit Windows
# control), then installs the product with its installer into a fresh Wine
# prefix, starts the test PKI on loopback, drives the installed control
# from a page script under cscript and checks its outputs with OpenSSL.
# Prints a table (step, result, time); exits nonzero when a step failed.
#
#   scripts/demo.sh [--arch i686|x86_64] [--no-build]
#
# The run uses the 32-bit build (i686) where 32-bit Wine can run; where it
# cannot (no wine32, or a kernel without 32-bit support), the x86_64 build
# runs the same job. --arch chooses; --no-build runs the job again on the
# builds already there. The prefix and the outputs stay in
# build/<preset>/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=""
build_all=1
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) arch="${2:-}"; shift 2 ;;
    --arch=*) arch="${1#--arch=}"; shift ;;
    --no-build) build_all=0; shift ;;
    *) echo "usage: scripts/demo.sh [--arch i686|x86_64] [--no-build]" >&2; exit 2 ;;
  esac
done

rows="$(mktemp)"
trap 'rm -f "$rows"' EXIT
now_ms() { date +%s%3N; }
timed() {  # timed NAME COMMAND...: runs it, adds its row, stops the job when it fails
  local name="$1" start
  shift
  start=$(now_ms)
  if "$@"; then
    printf '%s\tpassed\t%s\t\n' "$name" $(($(now_ms) - start)) >>"$rows"
  else
    printf '%s\tfailed\t%s\t\n' "$name" $(($(now_ms) - start)) >>"$rows"
    echo "demo: \"$name\" failed" >&2
    exit 1
  fi
}

timed "set up the machine (scripts/deps.sh)" scripts/deps.sh

# 32-bit Wine runs when its loader is there and the kernel starts it.
can_run_32bit() { [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; }
if [ -z "$arch" ]; then
  if can_run_32bit; then
    arch=i686
  else
    arch=x86_64
    echo "demo: this machine cannot run 32-bit Wine programs; the job runs on the x86_64 build" \
      "(the i686 product is built but not run here)"
  fi
fi
case "$arch" in
  i686) preset=windows-i686 ;;
  x86_64) preset=windows ;;
  *) echo "demo: --arch is i686 or x86_64" >&2; exit 2 ;;
esac
if [ "$arch" = i686 ] && ! can_run_32bit; then
  echo "demo: --arch i686 needs 32-bit Wine (wine32) and a kernel that runs 32-bit programs" >&2
  exit 2
fi
echo "demo: running the $arch build ($preset)"

build="$PWD/build/$preset"
if [ "$build_all" = 1 ]; then
  timed "build all configurations (scripts/build-all.sh)" scripts/build-all.sh
elif [ ! -f "$build/src/control/com/AxSelvaneUniv.dll" ]; then
  echo "demo: --no-build, but $build has no build of the control" >&2
  exit 2
fi
E2E_ARCH="$arch" E2E_ROWS_BEFORE="$rows" KEEP_PREFIX=1 \
  tests/e2e/run_main_job.sh "$PWD/scripts/wine-run.sh" "$build" "$build/demo"
