#!/usr/bin/env bash
# Runs one Windows program under Wine in the project's test environment:
# a prefix of its own inside the build folder (made once, then reused), the
# Korean ANSI code page 949, and no browser, .NET or menu integration.
set -euo pipefail

if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (the test registration sets it)" >&2
  exit 2
fi
export WINEPREFIX
export LC_ALL=ko_KR.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winebrowser.exe=d"
export WINELOADER=/usr/lib/wine/wine64

if [ ! -f "$WINEPREFIX/.tk-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tk-ready" ]; then
      # Through the 64-bit loader: with wine32 installed, the wineboot
      # wrapper picks the 32-bit one, which not every kernel can run.
      "$WINELOADER" wineboot.exe --init >/dev/null 2>&1 || true
      wineserver -w
      touch "$WINEPREFIX/.tk-ready"
    fi
  ) 9>"$WINEPREFIX.lock" </dev/null >/dev/null 2>&1
fi

# The wineserver and the desktop process that a program starts outlive it
# and inherit its output descriptors; a caller that reads to the end of the
# output (ctest, "$(...)") would wait for them too. So the program writes
# into files, which are streamed out while it runs.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
exec 3<&0
"$WINELOADER" "$@" <&3 >"$out" 2>"$err" &
program=$!
trap 'kill "$program" 2>/dev/null' TERM INT HUP
tail -s 0.1 -n +1 -f --pid="$program" "$out" &
tail_out=$!
tail -s 0.1 -n +1 -f --pid="$program" "$err" >&2 &
tail_err=$!
rc=0
wait "$program" || rc=$?
wait "$tail_out" "$tail_err" || true
exit "$rc"
