#!/usr/bin/env bash
# Runs one Windows test (its whole command: peers, scripts, wine-run.sh).
# When a prefix's Wine server died under it (scripts/wine-run.sh notes the
# prefix in TK_WINE_TEST_MARK), the test is run once more, in a fresh
# server, and the output and the run's record say so.
#   wine-test.sh NAME COMMAND [ARGS...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-procs.sh
source "$here/wine-procs.sh"

mark=$(mktemp)
trap 'rm -f "$mark"' EXIT
export TK_WINE_TEST_MARK="$mark"
session="${TK_WINE_SESSION:-}"
[ -d "$session" ] || session=""
name="$1"
shift

# run_once: the command, its output streamed from a file. A program the
# test left running (a window nobody closed) then holds the file, not the
# output ctest reads to its end: the test ends with its command.
run_once() {
  local out command tail_pid rc=0
  out=$(mktemp)
  "$@" >"$out" 2>&1 &
  command=$!
  tail -s 0.1 -n +1 -f --pid="$command" "$out" &
  tail_pid=$!
  wait "$command" || rc=$?
  wait "$tail_pid"
  rm -f "$out"
  return "$rc"
}

note() {  # note TEXT: to the output and to the run's record
  echo "wine-test.sh: $1" >&2
  [ -z "$session" ] || echo "$(date +%T) $name: $1" >>"$session/events"
}

# ended FAILED_STATUS: a test that failed says its status last (a program
# that crashed under Wine may have written nothing at all).
ended() {
  [ "$1" -eq 0 ] || echo "wine-test.sh: $name failed with status $1" >&2
  exit "$1"
}

rc=0
run_once "$@" || rc=$?
[ -s "$mark" ] || ended "$rc"
if [ "$rc" -eq 0 ]; then
  note "passed, though a Wine server died under it"
  exit 0
fi

# A fresh server: the run's own is started again with its desktop; any
# other prefix's next program starts one by itself once the stuck
# programs of the dead one are gone.
note "failed (status $rc) after its Wine server died; running it again in a fresh server"
while IFS= read -r prefix; do
  if [ -n "$session" ] && [ "$(cat "$session/prefix" 2>/dev/null)" = "$prefix" ]; then
    WINEPREFIX="$prefix" "$here/wine-session.sh" revive >&2 || exit "$rc"
  else
    wine_end_prefix "$prefix" 0
  fi
done < <(sort -u "$mark")
: >"$mark"
rc=0
run_once "$@" || rc=$?
if [ "$rc" -eq 0 ]; then
  note "passed when run again after its Wine server died"
else
  note "failed again (status $rc) when run again"
fi
ended "$rc"
