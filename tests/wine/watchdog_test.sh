#!/usr/bin/env bash
# The Wine harness when a prefix's server dies: in a test run of its own (a
# prefix, display, server and keeper of its own), the server is killed as a
# crash would end it. wine-run.sh must end the program that waits for it
# and say so within seconds, refuse to start the next one, wine-test.sh must
# run a test again once in a fresh server, and the run's stop must leave no
# process behind, even after a server that died.
#   watchdog_test.sh KEEPER_EXE PREFIX
set -uo pipefail
keeper="$1"
here=$(cd "$(dirname "$0")" && pwd)
scripts="$here/../../scripts"
# shellcheck source=../../scripts/wine-procs.sh
source "$scripts/wine-procs.sh"

export WINEPREFIX="$2"
unset TK_WINE_TEST_MARK
work=$(mktemp -d)
export TK_WINE_SESSION="$work/session"
trap 'bash "$scripts/wine-session.sh" stop >/dev/null 2>&1; rm -rf "$work"' EXIT

failures=0
check() {  # check NAME COMMAND...
  local name="$1"
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
contains() { grep -qF -- "$2" "$1" || { echo "  $1 says:"; sed 's/^/  | /' "$1"; return 1; }; }
within() { [ "$1" -le "$2" ] || { echo "  took ${1}s"; return 1; }; }
field() { cat "$TK_WINE_SESSION/$1" 2>/dev/null; }
server_is_up() { local pid; pid=$(field server) && [ -n "$pid" ] && [ "$(wine_server_pid "$WINEPREFIX")" = "$pid" ]; }

# The program the server is killed under: the keeper's hold, for a time no
# test waits, on the session's display.
victim() { DISPLAY=$(bash "$scripts/wine-session.sh" display) "$scripts/wine-run.sh" "$keeper" hold 77; }
victim_runs() {
  local pid
  for pid in $(wine_prefix_pids "$WINEPREFIX"); do
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q 'hold 77' && return 0
  done
  return 1
}
wait_until() {  # wait_until SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# crash: kills the server without a word, as a crash would, and notes when.
crash() { date +%s >>"$work/killed"; kill -KILL "$(field server)"; }

# A killed server under a running program, then its kill: the test's
# command, run by wine-test.sh; it says its attempt on standard output.
kill_under_victim() {
  echo "attempt $(date +%s)"
  victim 2>&1 &
  local job=$!
  wait_until 60 victim_runs || return 1
  crash
  wait "$job"
}
first_attempt_killed() {
  if [ ! -e "$work/attempted" ]; then
    touch "$work/attempted"
    kill_under_victim
  else
    echo "attempt $(date +%s)"
    "$scripts/wine-run.sh" cmd /c exit 0
  fi
}
export -f victim victim_runs wait_until crash field kill_under_victim first_attempt_killed \
  wine_is_wine wine_is_running wine_pids_with wine_prefix_pids
export scripts keeper work

check "the session starts" bash "$scripts/wine-session.sh" start "$keeper"
check "the session's server holds the prefix" server_is_up
first_server=$(field server)

# A program whose server dies is ended, and the output says why.
victim >"$work/victim.out" 2>&1 &
job=$!
check "the program runs" wait_until 60 victim_runs
crash
started=$SECONDS
rc=0
wait "$job" || rc=$?
check "it ends with the status of a server gone" test "$rc" -eq 75
check "within seconds" within $((SECONDS - started)) 5
check "the output says the server ended" contains "$work/victim.out" "ended while"
check "the run's record notes it" contains "$TK_WINE_SESSION/events" "(pid $first_server) ended while"
check "the record keeps how the server ended" contains "$TK_WINE_SESSION/server.log" "ended: killed by SIGKILL"

# With the server gone, the next program does not start.
started=$SECONDS
rc=0
"$scripts/wine-run.sh" cmd /c exit 0 >"$work/next.out" 2>&1 || rc=$?
check "the next program is refused" test "$rc" -eq 75
check "at once" within $((SECONDS - started)) 3
check "saying that the server is gone" contains "$work/next.out" "is gone; cmd did not start"

# seconds_to_retry OUTPUT: from the first kill to the second attempt.
seconds_to_retry() {
  local again
  again=$(grep '^attempt' "$1" | sed -n '2s/attempt //p')
  echo $((${again:-0} - $(head -n 1 "$work/killed")))
}

# A test whose server dies runs once more, in a fresh server.
check "a fresh server replaces the dead one" bash "$scripts/wine-session.sh" revive
check "it holds the prefix" server_is_up
check "it is another" test "$(field server)" != "$first_server"
check "the display is still there" wait_until 10 bash -c '"$scripts/wine-session.sh" display >/dev/null'
rm -f "$work/killed"
rc=0
bash "$scripts/wine-test.sh" retried bash -c first_attempt_killed >"$work/retried.out" 2>&1 || rc=$?
check "the test passes when run again" test "$rc" -eq 0
check "once more only" test "$(grep -c '^attempt' "$work/retried.out")" -eq 2
check "run again within seconds of the kill" within "$(seconds_to_retry "$work/retried.out")" 30
check "the output says it was run again" contains "$work/retried.out" "running it again in a fresh server"
check "and that it passed then" contains "$work/retried.out" "passed when run again"
check "the run's record lists it" contains "$TK_WINE_SESSION/events" "retried: passed when run again"
check "the fresh server holds the prefix" server_is_up

# A test whose server dies each time fails after its one run again.
rm -f "$work/killed"
rc=0
bash "$scripts/wine-test.sh" doomed bash -c kill_under_victim >"$work/doomed.out" 2>&1 || rc=$?
ended=$(date +%s)
check "the test fails" test "$rc" -eq 75
check "after one run again" test "$(grep -c '^attempt' "$work/doomed.out")" -eq 2
check "run again within seconds of the kill" within "$(seconds_to_retry "$work/doomed.out")" 30
check "failed within seconds of the second kill" within $((ended - $(tail -n 1 "$work/killed"))) 5
check "the output says it failed again" contains "$work/doomed.out" "failed again (status 75)"

# The stop after a dead server: the keeper, the programs stuck without
# their server and the display are gone.
check "processes of the dead server are left" test -n "$(wine_prefix_pids "$WINEPREFIX")"
xvfb=$(field xvfb)
check "the session stops" bash "$scripts/wine-session.sh" stop
check "no process of the prefix is left" test -z "$(wine_prefix_pids "$WINEPREFIX")"
check "the display is gone" bash -c "! wine_is_running $xvfb"
# Ours: this script and what it runs; the run's processes are detached.
ours() {
  local pid="$1" stat fields
  while [ "$pid" -gt 1 ]; do
    [ "$pid" != "$$" ] || return 0
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || return 1
    read -r -a fields <<<"${stat##*) }"
    pid="${fields[1]}"
  done
  return 1
}
left=""
for pid in $(wine_pids_with "TK_WINE_SESSION=$TK_WINE_SESSION"); do
  ours "$pid" || left+=" $pid"
done
check "nothing started by the run is left" test -z "$left"
[ -z "$left" ] || ps -o pid,ppid,stat,args -p "${left# }"

echo "$failures failed"
[ "$failures" -eq 0 ]
