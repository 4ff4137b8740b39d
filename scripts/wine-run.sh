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
set -Eeuo pipefail
# A step of this script that fails ends it: it says which, so that a test
# that fails says more than its status.
trap 'echo "wine-run.sh: stopped at line $LINENO (status $?)" >&2' ERR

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

# make_prefix: wineboot, until the prefix has its system libraries. On a
# busy machine wineboot can end before it wrote them all, and a prefix
# marked ready without them fails every program ("could not load
# kernel32.dll"); so it is marked only once they are there.
make_prefix() {
  local attempt
  for attempt in 1 2 3; do
    # Through the 64-bit loader: with wine32 installed, the wineboot
    # wrapper picks the 32-bit one, which not every kernel can run.
    "$WINELOADER" wineboot.exe --init >/dev/null 2>&1 || true
    wineserver -w || true
    if [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
      touch "$WINEPREFIX/.tk-ready"
      return 0
    fi
    echo "wine-run.sh: wineboot left $WINEPREFIX without its system libraries (attempt $attempt)" >&2
  done
  return 1
}

if [ ! -f "$WINEPREFIX/.tk-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    [ -f "$WINEPREFIX/.tk-ready" ] || make_prefix
  ) 9>"$WINEPREFIX.lock" </dev/null >/dev/null
fi
[ "${1:-}" != --make-prefix ] || exit 0

# gone PID WHAT: says that the prefix's server is gone (and how it ended,
# when the run started it), and tells the run and the test.
gone() {
  local said="the Wine server of $WINEPREFIX (pid $1) $2"
  [ -z "$servers" ] || said+=" ($(wine_server_ended "$servers" "$1"))"
  [ -z "$session" ] || echo "$(date +%T) $said" >>"$session/events"
  echo "wine-run.sh: $said" >&2
  [ -z "${TK_WINE_TEST_MARK:-}" ] || echo "$WINEPREFIX" >>"$TK_WINE_TEST_MARK"
}

# In a test run (scripts/wine-session.sh) the prefix's server is the run's:
# started for the prefix's first program, and ended by the run.
session="${TK_WINE_SESSION:-}"
[ -d "$session" ] || session=""
servers=""
expected=""
if [ -n "$session" ]; then
  servers=$(wine_session_servers "$session" "$WINEPREFIX")
  expected=$(cat "$servers/server" 2>/dev/null) || expected=""
  if [ -z "$expected" ] || ! wine_is_running "$expected"; then
    status=0
    "$here/wine-session.sh" serve || status=$?
    if [ "$status" -eq "$server_gone" ]; then
      gone "$expected" "is gone; $1 did not start"
      exit "$server_gone"
    fi
    [ "$status" -eq 0 ] || exit "$status"
    expected=$(cat "$servers/server")
  fi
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

# The watch. The run's server ends only with the run, or when someone
# asks it to (its programs end with it); when it ends otherwise, the
# program waits for it in vain. Outside a run, the server is the one that
# holds the prefix's lock once the program has started; it may be on its
# way out then, and the program starts the next one: the program is ended
# only when no server takes over within the seconds a Wine program tries
# to reach one.
server="$expected"
rc=0
lost=""
while wine_is_running "$program"; do
  if [ -n "$expected" ]; then
    if ! wine_is_running "$expected"; then
      if ! wine_server_died "$servers" "$expected"; then
        expected=""
        server=""
        continue
      fi
      kill -KILL "$program" 2>/dev/null || true
      wait "$program" || true
      gone "$expected" "ended while $1 ran; it was ended too"
      rc=$server_gone
      break
    fi
  elif [ -z "$session" ] && { [ -z "$server" ] || ! wine_is_running "$server"; }; then
    now=$(wine_server_pid "$WINEPREFIX") || now=""
    if [ -n "$server" ] && [ -z "$now" ]; then
      lost=${lost:-$SECONDS}
      if [ $((SECONDS - lost)) -ge 7 ]; then
        kill -KILL "$program" 2>/dev/null || true
        wait "$program" || true
        gone "$server" "ended while $1 ran; it was ended too"
        rc=$server_gone
        break
      fi
    else
      server="$now"
      lost=""
    fi
  fi
  sleep 0.2
done
[ "$rc" -ne 0 ] || wait "$program" || rc=$?
if [ "$rc" -ne 0 ] && [ "$rc" -ne "$server_gone" ] && [ -n "$expected" ] && ! wine_is_running "$expected" &&
  wine_server_died "$servers" "$expected"; then
  gone "$expected" "ended with $1, which failed"
fi
wait "$tail_out" "$tail_err" || true
exit "$rc"
