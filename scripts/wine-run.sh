#!/usr/bin/env bash
# Runs one Windows program under Wine in the project's test environment:
# a prefix of its own inside the build folder (made once, then reused), the
# Korean ANSI code page 949, and no browser, .NET or menu integration.
#   wine-run.sh PROGRAM [ARGS...] | --make-prefix
#
# A program whose Wine server is gone would wait for it for ever: so the
# server is checked before the program starts and watched while it runs;
# when it is gone, the program is ended, the output says so and the exit
# status is 75. A test run's record (TK_WINE_SESSION, scripts/
# wine-session.sh) names the server its prefix must have; a test's mark file
# (TK_WINE_TEST_MARK, scripts/wine-test.sh) learns the prefix.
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
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-procs.sh
source "$here/wine-procs.sh"
readonly server_gone=75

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
[ "${1:-}" != --make-prefix ] || exit 0

# The run's record: the server of its prefix, and every prefix it used, so
# that its end finds them all.
session="${TK_WINE_SESSION:-}"
[ -d "$session" ] || session=""
expected=""
if [ -n "$session" ]; then
  grep -qxF -- "$WINEPREFIX" "$session/prefixes" 2>/dev/null || echo "$WINEPREFIX" >>"$session/prefixes"
  if [ "$(cat "$session/prefix" 2>/dev/null)" = "$WINEPREFIX" ]; then
    expected=$(cat "$session/server" 2>/dev/null) || expected=""
  fi
fi

# gone PID WHAT: says that the prefix's server is gone, how it ended when
# the run started it, and tells the run and the test.
gone() {
  local said="the Wine server of $WINEPREFIX (pid $1) $2"
  if [ -n "$session" ]; then
    local ended="" tries=0
    while [ -z "$ended" ] && [ "$tries" -lt 10 ]; do
      ended=$(grep -F "wineserver $1 ended:" "$session/server.log" 2>/dev/null) || sleep 0.1
      tries=$((tries + 1))
    done
    [ -z "$ended" ] || said+=" (${ended#*ended: })"
    echo "$(date +%T) $said" >>"$session/events"
  fi
  echo "wine-run.sh: $said" >&2
  [ -z "${TK_WINE_TEST_MARK:-}" ] || echo "$WINEPREFIX" >>"$TK_WINE_TEST_MARK"
}

if [ -n "$expected" ] && ! wine_is_running "$expected"; then
  gone "$expected" "is gone; $1 did not start"
  exit "$server_gone"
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

# The watch: the server is the run's, or else the one that holds the
# prefix's lock once the program has started it.
server="$expected"
rc=0
while wine_is_running "$program"; do
  [ -n "$server" ] || server=$(wine_server_pid "$WINEPREFIX") || server=""
  if [ -n "$server" ] && ! wine_is_running "$server"; then
    # A server that ends its programs ("wineserver -k") ends this one too.
    sleep 1
    if wine_is_running "$program"; then
      kill -KILL "$program" 2>/dev/null || true
      wait "$program" || true
      gone "$server" "ended while $1 ran; it was ended too"
      rc=$server_gone
      break
    fi
  fi
  sleep 0.2
done
[ "$rc" -ne 0 ] || wait "$program" || rc=$?
if [ "$rc" -ne 0 ] && [ "$rc" -ne "$server_gone" ] && [ -n "$server" ] && ! wine_is_running "$server"; then
  gone "$server" "ended with $1, which failed"
fi
wait "$tail_out" "$tail_err" || true
exit "$rc"
