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
# The prefix's server as the run's record has it.
export servers
servers=$(wine_session_servers "$TK_WINE_SESSION" "$WINEPREFIX")
server() { cat "$servers/server" 2>/dev/null; }
server_is_up() { local pid; pid=$(server) && [ -n "$pid" ] && [ "$(wine_server_pid "$WINEPREFIX")" = "$pid" ]; }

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
crash() { date +%s >>"$work/killed"; kill -KILL "$(server)"; }

# The command of a test whose server is killed under it, run by
# wine-test.sh; it says each attempt on standard output.
kill_under_victim() {
  echo "attempt $(date +%s)"
  victim 2>&1 &
  local job=$!
  wait_until 60 victim_runs || return 1
  crash
  wait "$job"
}
# The command of a test that passes when its server is there.
needs_the_server() {
  echo "attempt $(date +%s)"
  "$scripts/wine-run.sh" cmd /c exit 0
}
export -f victim victim_runs wait_until crash server kill_under_victim needs_the_server \
  wine_is_wine wine_is_running wine_pids_with wine_prefix_pids wine_session_servers
export scripts keeper work

# The bounds are far below any test's timeout, and loose enough for a busy
# machine: the output shows what it took.
within() {  # within SECONDS BOUND
  echo "  ${1}s"
  [ "$1" -le "$2" ]
}
since_kill() { echo $(($1 - $(tail -n 1 "$work/killed"))); }
second_attempt() { grep '^attempt' "$1" | sed -n '2s/attempt //p'; }

check "the session starts" bash "$scripts/wine-session.sh" start "$keeper"
check "the session's server holds the prefix" server_is_up
first_server=$(server)

# A program whose server dies is ended, and the output says why.
victim >"$work/victim.out" 2>&1 &
job=$!
check "the program runs" wait_until 60 victim_runs
crash
rc=0
wait "$job" || rc=$?
check "it ends with the status of a server gone" test "$rc" -eq 75
check "within seconds of the kill" within "$(since_kill "$(date +%s)")" 20
check "the output says the server ended" contains "$work/victim.out" "(pid $first_server) ended while"
check "so does the run's record" contains "$TK_WINE_SESSION/events" "(pid $first_server) ended while"
check "which keeps how the server ended" contains "$servers/server.log" "wineserver $first_server ended: killed by SIGKILL"

# With the server gone, the next program does not start; its test runs
# again in a fresh server, with the desktop on the run's display.
rc=0
bash "$scripts/wine-test.sh" retried bash -c needs_the_server >"$work/retried.out" 2>&1 || rc=$?
check "the program is refused" contains "$work/retried.out" "(pid $first_server) is gone; cmd did not start"
check "its test passes when run again" test "$rc" -eq 0
check "once more only" test "$(grep -c '^attempt' "$work/retried.out")" -eq 2
check "the output says so" contains "$work/retried.out" "passed when run again after its Wine server died"
check "and the run's record" contains "$TK_WINE_SESSION/events" "retried: passed when run again"
check "a fresh server holds the prefix" server_is_up
check "another" test "$(server)" != "$first_server"
check "the desktop is back" contains "$TK_WINE_SESSION/events" "a fresh server $(server) in place of $first_server"
check "on the run's display" bash -c '"$scripts/wine-session.sh" display >/dev/null'

# A server asked to end ("wineserver -k") ends its programs: no death, no
# test run again; the next program has a server (and the run its desktop)
# again.
victim >"$work/asked.out" 2>&1 &
job=$!
check "a program runs" wait_until 60 victim_runs
asked=$(server)
wineserver -k
rc=0
wait "$job" || rc=$?
check "it ends with its server, not as one that died" test "$rc" -ne 75
check "saying nothing of a server gone" bash -c "! grep -q 'Wine server' '$work/asked.out'"
check "nor does the run's record" bash -c "! grep -q '(pid $asked)' '$TK_WINE_SESSION/events'"
rc=0
"$scripts/wine-run.sh" cmd /c exit 0 || rc=$?
check "the next program has a server" test "$rc" -eq 0
check "a new one" test "$(server)" != "$asked"
check "and the desktop is back" wait_until 10 bash -c 'wine_prefix_pids "$WINEPREFIX" | xargs -r -I{} cat /proc/{}/cmdline 2>/dev/null | tr "\0" " " | grep -q "hold 86400"'

# A test whose server is killed under it each time fails after one run
# again, and neither waits for more than the kill and a fresh server.
rm -f "$work/killed"
rc=0
bash "$scripts/wine-test.sh" doomed bash -c kill_under_victim >"$work/doomed.out" 2>&1 || rc=$?
ended=$(date +%s)
check "the test fails" test "$rc" -eq 75
check "after one run again" test "$(grep -c '^attempt' "$work/doomed.out")" -eq 2
check "run again within seconds of the first kill" within "$(($(second_attempt "$work/doomed.out") - $(head -n 1 "$work/killed")))" 60
check "failed within seconds of the second kill" within "$(since_kill "$ended")" 20
check "the output says it failed again" contains "$work/doomed.out" "failed again (status 75)"

# The stop after a dead server: the keeper, the programs stuck without
# their server and the display are gone.
check "processes of the dead server are left" test -n "$(wine_prefix_pids "$WINEPREFIX")"
xvfb=$(cat "$TK_WINE_SESSION/xvfb")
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
