#!/usr/bin/env bash
# One X display, one desktop on it, and a Wine server for each prefix, for
# the Wine programs of a test run.
#   wine-session.sh start KEEPER_EXE | stop | serve | revive | display
# TK_WINE_SESSION names the run's record (a folder); WINEPREFIX the run's
# prefix for "start" and "stop", and the prefix meant for "serve" and
# "revive".
#   display  prints the display while its X server is up, and fails
#            otherwise; the window tests take it (tests/setup/wine/wine_gui.sh).
#   serve    starts the prefix's server unless it runs; scripts/wine-run.sh
#            asks for it before the first program of a prefix. Status 75
#            when the prefix's server died (see "revive").
#   revive   ends what is left of a prefix whose server died and lets it
#            have a fresh one (the run's prefix at once, with its desktop);
#            scripts/wine-test.sh asks for it before it runs a test again.
#   stop     ends every process of every prefix the run used, by process id,
#            even when their server is gone, then the desktop and display.
#
# Wine starts one desktop process per prefix, on the display of the program
# that first needs it: on a test's private display, whose end takes the
# desktop down with every other test's windows, or on none, when a test
# without windows came first, and then no later test can show one. So the
# run starts the desktop itself, on a display that outlives every test,
# and a keeper (KEEPER_EXE hold) holds it until "stop". Tests without
# windows keep running without a display, as before.
#
# The servers are started here, in the foreground and persistent: a prefix
# is not set up again for each program, and what a server says, how it
# ended and its core file, if it crashed, stay in the record.
# TK_WINESERVER_DEBUG=N starts them with -dN, which logs every request.
#
# The record: display, xvfb (its pid), keeper_exe, keeper (the pid of its
# wine-run.sh), prefix (the run's), events (servers that died, tests run
# again), and servers/NAME/ for each prefix: prefix, server (its pid),
# supervisor (the shell that waits for it), server.log,
# wineserver-PID.core. The record of the run before is kept beside it
# (.last).
set -Eeuo pipefail
command_name="${1:-}"
trap 'echo "wine-session.sh: $command_name stopped at line $LINENO (status $?)" >&2' ERR
: "${TK_WINE_SESSION:?TK_WINE_SESSION is not set}"
: "${WINEPREFIX:?WINEPREFIX is not set}"
export WINEPREFIX
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-procs.sh
source "$here/wine-procs.sh"
record="$TK_WINE_SESSION"
readonly server_gone=75

field() { cat "$record/$1" 2>/dev/null; }
servers() { wine_session_servers "$record" "$WINEPREFIX"; }
is_main_prefix() { [ "$(field prefix)" = "$WINEPREFIX" ]; }

display() {
  local pid
  pid=$(field xvfb) && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
  field display
}

# Takes the run's lock (descriptor 8) for everything but "display".
lock_record() {
  # A record from before the record was a folder.
  [ ! -f "$record" ] || rm -f "$record"
  mkdir -p "$record"
  exec 8>"$record.lock"
  flock 8
}

# end_recorded FILE EXE [GRACE]: ends the process the record's FILE names,
# if it still runs EXE (a stale record's pid may belong to someone else by
# now), once GRACE seconds have passed without it ending by itself, as the
# shells do after their programs.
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
  local dir prefix left=0
  wine_end_prefix "$WINEPREFIX" || left=1
  for dir in "$record"/servers/*/; do
    [ -f "$dir/prefix" ] || continue
    prefix=$(cat "$dir/prefix")
    rm -f "$dir/server"
    wine_end_prefix "$prefix" || left=1
    end_recorded "servers/$(basename "$dir")/supervisor" "$BASH" 5
  done
  # Its shell ends with its program.
  end_recorded keeper "$BASH" 5
  stop_xvfb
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
  local dir
  dir=$(servers)
  mkdir -p "$dir"
  echo "$WINEPREFIX" >"$dir/prefix"
  rm -f "$dir/server"
  setsid bash -c '
    echo $$ >"$2/supervisor"
    source "$1/wine-procs.sh"
    dir=$2
    ulimit -c unlimited 2>/dev/null || true
    echo "== $(date "+%F %T") starting wineserver for $WINEPREFIX" >>"$dir/server.log"
    wineserver -f -p ${TK_WINESERVER_DEBUG:+-d"$TK_WINESERVER_DEBUG"} </dev/null >>"$dir/server.log" 2>&1 &
    server=$!
    echo "$server" >"$dir/server.new"
    mv "$dir/server.new" "$dir/server"
    status=0
    wait "$server" || status=$?
    how="exit status $status"
    [ "$status" -le 128 ] || how="killed by SIG$(kill -l "$status")"
    echo "== $(date "+%F %T") wineserver $server ended: $how" >>"$dir/server.log"
    core=$(wine_server_dir "$WINEPREFIX")/core
    if [ -s "$core" ] && mv "$core" "$dir/wineserver-$server.core"; then
      echo "== core file: $dir/wineserver-$server.core" >>"$dir/server.log"
    fi
  ' _ "$here" "$dir" </dev/null >/dev/null 2>&1 8>&- &
  wait_for_server "$dir"
}

# wait_for_server DIR: up once it holds the prefix's lock.
wait_for_server() {
  local deadline=$((SECONDS + 30)) pid=""
  while [ "$SECONDS" -lt "$deadline" ]; do
    pid=$(cat "$1/server" 2>/dev/null) || pid=""
    if [ -n "$pid" ]; then
      [ "$(wine_server_pid "$WINEPREFIX")" = "$pid" ] && return 0
      wine_is_running "$pid" || break
    fi
    sleep 0.1
  done
  echo "wine-session.sh: the Wine server of $WINEPREFIX did not start:" >&2
  tail -n 5 "$1/server.log" >&2
  return 1
}

start_keeper() {
  local said deadline=$((SECONDS + 120))
  end_recorded keeper "$BASH"
  said=$(mktemp)
  # A keeper started for a test that runs again is not that test's.
  DISPLAY="$(field display)" TK_WINE_TEST_MARK="" setsid bash -c 'echo $$ >"$1"; shift; exec "$@"' \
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
  stop >/dev/null || true
  rm -rf "$record.last"
  mv "$record" "$record.last"
  mkdir -p "$record"
  echo "$1" >"$record/keeper_exe"
  echo "$WINEPREFIX" >"$record/prefix"
  # The prefix is made (wineboot) by a server of its own, which is gone
  # when this returns.
  TK_WINE_SESSION="" "$here/wine-run.sh" --make-prefix 8>&-
  if ! start_xvfb || ! start_server || ! start_keeper; then
    stop >/dev/null || true
    exit 1
  fi
}

serve() {
  local dir pid
  dir=$(servers)
  pid=$(cat "$dir/server" 2>/dev/null) || pid=""
  if [ -n "$pid" ] && ! wine_is_running "$pid"; then
    wine_server_died "$dir" "$pid" && exit "$server_gone"
  fi
  if [ -z "$pid" ] || ! wine_is_running "$pid"; then start_server; fi
  if is_main_prefix && ! wine_is_running "$(field keeper)"; then start_keeper; fi
}

# A fresh server in place of one that died, once, however many tests ask:
# the run's prefix gets it at once, with the desktop; another prefix with
# its next program (a test may make its prefix again first).
revive() {
  local dir pid
  dir=$(servers)
  pid=$(cat "$dir/server" 2>/dev/null) || pid=""
  if [ -n "$pid" ] && wine_is_running "$pid"; then return 0; fi
  rm -f "$dir/server"
  wine_end_prefix "$WINEPREFIX" 0
  if is_main_prefix; then
    if ! display >/dev/null; then stop_xvfb; start_xvfb; fi
    start_server
    start_keeper
  fi
  echo "$(date +%T) $WINEPREFIX: a fresh server $(cat "$dir/server" 2>/dev/null || echo "with its next program") in place of ${pid:-none}" >>"$record/events"
}

case "${1:-}" in
  start) lock_record; start "${2:?the keeper program}" ;;
  stop) lock_record; stop ;;
  serve) lock_record; serve ;;
  revive) lock_record; revive ;;
  display) display ;;
  *) echo "usage: wine-session.sh start KEEPER_EXE | stop | serve | revive | display" >&2; exit 2 ;;
esac
