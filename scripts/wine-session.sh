#!/usr/bin/env bash
# One X display, one desktop on it and one Wine server, for the Wine
# programs of a test run.
#   wine-session.sh start KEEPER_EXE | stop | revive | display
# TK_WINE_SESSION names the run's record (a folder); WINEPREFIX the run's
# prefix. "display" prints the display while its server is up and fails
# otherwise; the window tests take it (tests/setup/wine/wine_gui.sh).
# "revive" replaces a prefix server that died with a fresh one (and the
# desktop that went with it); scripts/wine-test.sh asks for it before it
# runs a test again.
#
# Wine starts one desktop process per prefix, on the display of the program
# that first needs it: on a test's private display, whose end takes the
# desktop down with every other test's windows, or on none, when a test
# without windows came first, and then no later test can show one. So the
# run starts the desktop itself, on a display that outlives every test,
# and a keeper (KEEPER_EXE hold) holds it until "stop". Tests without
# windows keep running without a display, as before.
#
# The prefix's server is started here too, in the foreground, so that what
# it says, how it ended and a core file, if it crashed, stay in the record
# (server.log, wineserver-PID.core). TK_WINESERVER_DEBUG=N starts it with
# -dN, which logs every request. "stop" ends every process of every prefix
# the run used, by process id, even when their server is gone.
#
# The record: display, xvfb (its pid), server (the server's pid),
# supervisor (the pid of the shell that waits for it), keeper_exe, keeper
# (the pid of its wine-run.sh), prefixes (one a line, added by
# wine-run.sh), events (servers that died, tests run again), server.log.
set -euo pipefail
: "${TK_WINE_SESSION:?TK_WINE_SESSION is not set}"
: "${WINEPREFIX:?WINEPREFIX is not set}"
export WINEPREFIX
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-procs.sh
source "$here/wine-procs.sh"
record="$TK_WINE_SESSION"

field() { cat "$record/$1" 2>/dev/null; }

display() {
  local pid
  pid=$(field xvfb) && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
  field display
}

# Takes the record's lock (descriptor 8) for a start, stop or revive.
lock_record() {
  # A record from before the record was a folder.
  [ -f "$record" ] && rm -f "$record"
  mkdir -p "$record"
  exec 8>"$record/lock"
  flock 8
}

# end_recorded NAME EXE [GRACE]: ends the process the record names, if it
# still runs EXE (a stale record's pid may belong to someone else by now),
# once GRACE seconds have passed without it ending by itself, as the shells
# do after their programs.
end_recorded() {
  local pid deadline=$((SECONDS + ${3:-0}))
  pid=$(field "$1") || return 0
  rm -f "${record:?}/$1"
  [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$2")" ] || return 0
  while wine_is_running "$pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  deadline=$((SECONDS + 5))
  while wine_is_running "$pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

stop_xvfb() {
  rm -f "$record/display"
  end_recorded xvfb "$(command -v Xvfb)"
}

stop() {
  local prefix left=0
  rm -f "$record/server"
  while IFS= read -r prefix; do
    wine_end_prefix "$prefix" || left=1
  done < <( (echo "$WINEPREFIX"; cat "$record/prefixes" 2>/dev/null) | sort -u)
  # Their shells end with them.
  end_recorded keeper "$BASH" 5
  end_recorded supervisor "$BASH" 5
  stop_xvfb
  rm -f "$record/prefixes"
  if [ -s "$record/events" ]; then
    echo "wine-session.sh: Wine servers that died in this run, and the tests run again:"
    sed 's/^/  /' "$record/events"
  fi
  [ "$left" -eq 0 ]
}

# Xvfb, detached and holding no descriptor of ours (ctest waits for every
# holder of a test's output); setsid may fork, so the server names its own
# process.
start_xvfb() {
  local number_file pid_file deadline=$((SECONDS + 30)) number="" pid
  number_file=$(mktemp)
  pid_file=$(mktemp)
  setsid bash -c 'echo $$ >"$1"; exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24' \
    _ "$pid_file" 3>"$number_file" </dev/null >/dev/null 2>&1 8>&- &
  while [ -z "$number" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    number=$(tr -d '\n' <"$number_file")
  done
  pid=$(cat "$pid_file")
  rm -f "$number_file" "$pid_file"
  echo "$pid" >"$record/xvfb"
  if [ -z "$number" ]; then
    echo "wine-session.sh: Xvfb did not start" >&2
    return 1
  fi
  echo ":$number" >"$record/display"
}

# The prefix's server, supervised by a detached shell that writes down how
# it ended and keeps its core file. Persistent (-p): the run decides when
# it ends, not the count of its programs.
start_server() {
  rm -f "$record/server"
  setsid bash -c '
    echo $$ >"$2/supervisor"
    source "$1/wine-procs.sh"
    record=$2
    ulimit -c unlimited 2>/dev/null || true
    echo "== $(date "+%F %T") starting wineserver for $WINEPREFIX" >>"$record/server.log"
    wineserver -f -p ${TK_WINESERVER_DEBUG:+-d"$TK_WINESERVER_DEBUG"} </dev/null >>"$record/server.log" 2>&1 &
    server=$!
    echo "$server" >"$record/server.new"
    mv "$record/server.new" "$record/server"
    status=0
    wait "$server" || status=$?
    how="exit status $status"
    [ "$status" -gt 128 ] && how="killed by SIG$(kill -l "$status")"
    echo "== $(date "+%F %T") wineserver $server ended: $how" >>"$record/server.log"
    dir=$(wine_server_dir "$WINEPREFIX") && [ -s "$dir/core" ] &&
      mv "$dir/core" "$record/wineserver-$server.core" &&
      echo "== core file: $record/wineserver-$server.core" >>"$record/server.log"
  ' _ "$here" "$record" </dev/null >/dev/null 2>&1 8>&- &
  wait_for_server
}

# The server is up once it holds the prefix's lock.
wait_for_server() {
  local deadline=$((SECONDS + 30)) pid=""
  while [ "$SECONDS" -lt "$deadline" ]; do
    pid=$(field server) || pid=""
    if [ -n "$pid" ]; then
      [ "$(wine_server_pid "$WINEPREFIX")" = "$pid" ] && return 0
      wine_is_running "$pid" || break
    fi
    sleep 0.1
  done
  echo "wine-session.sh: the Wine server did not start:" >&2
  tail -n 5 "$record/server.log" >&2
  return 1
}

start_keeper() {
  local said deadline=$((SECONDS + 120)) display_name
  display_name=$(field display)
  said=$(mktemp)
  # A keeper started for a test that runs again is not that test's.
  DISPLAY="$display_name" TK_WINE_TEST_MARK="" setsid bash -c 'echo $$ >"$1"; shift; exec "$@"' \
    _ "$record/keeper" "$here/wine-run.sh" "$(field keeper_exe)" hold 86400 </dev/null >"$said" 2>&1 8>&- &
  until grep -q ready "$said"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "wine-session.sh: the desktop did not start:" >&2
      cat "$said" >&2
      rm -f "$said"
      return 1
    fi
    sleep 0.2
  done
  rm -f "$said"
}

start() {
  local keeper="$1"
  stop >/dev/null
  [ -f "$record/server.log" ] && mv "$record/server.log" "$record/server.log.1"
  rm -f "$record/events" "$record"/wineserver-*.core
  echo "$keeper" >"$record/keeper_exe"
  echo "$WINEPREFIX" >"$record/prefix"
  # The prefix is made (wineboot) by a server of its own, which is gone
  # when this returns.
  TK_WINE_SESSION="" "$here/wine-run.sh" --make-prefix 8>&-
  if ! start_xvfb || ! start_server || ! start_keeper; then
    stop >/dev/null || true
    exit 1
  fi
}

# A fresh server in place of one that died, once, however many tests ask.
revive() {
  local pid
  pid=$(field server) || pid=""
  if [ -n "$pid" ] && wine_is_running "$pid"; then return 0; fi
  echo "wine-session.sh: a fresh Wine server for $WINEPREFIX in place of ${pid:-none}"
  rm -f "$record/server"
  wine_end_prefix "$WINEPREFIX" 0
  if ! display >/dev/null; then stop_xvfb; start_xvfb; fi
  start_server
  start_keeper
  echo "$(date +%T) a fresh server $(field server) in place of ${pid:-none}" >>"$record/events"
}

case "${1:-}" in
  start) lock_record; start "${2:?the keeper program}" ;;
  stop) lock_record; stop ;;
  revive) lock_record; revive ;;
  display) display ;;
  *) echo "usage: wine-session.sh start KEEPER_EXE | stop | revive | display" >&2; exit 2 ;;
esac
