#!/usr/bin/env bash
# One X display, and one desktop on it, for the Wine programs of a test run.
#   wine-session.sh start KEEPER_EXE | stop | display
# TK_WINE_SESSION names the run's record; WINEPREFIX the run's prefix.
# "display" prints the display while its server is up and fails otherwise;
# the window tests take it (tests/setup/wine/wine_gui.sh).
#
# Wine starts one desktop process per prefix, on the display of the program
# that first needs it: on a test's private display, whose end takes the
# desktop down with every other test's windows, or on none, when a test
# without windows came first, and then no later test can show one. So the
# run starts the desktop itself, on a display that outlives every test,
# and a keeper (KEEPER_EXE hold) holds it until "stop". Tests without
# windows keep running without a display, as before.
set -euo pipefail
: "${TK_WINE_SESSION:?TK_WINE_SESSION is not set}"
here=$(cd "$(dirname "$0")" && pwd)

record_field() {  # record_field N: field N of the record, if any
  [ -f "$TK_WINE_SESSION" ] || return 1
  local fields
  read -r -a fields <"$TK_WINE_SESSION" || return 1
  [ -n "${fields[$1]:-}" ] || return 1
  echo "${fields[$1]}"
}

display() {
  local pid
  pid=$(record_field 1) && kill -0 "$pid" 2>/dev/null || return 1
  record_field 0
}

stop() {
  local pid
  pid=$(record_field 1) || pid=""
  rm -f "$TK_WINE_SESSION"
  # Killed and gone: a keeper started next must not find a server that is
  # still on its way out.
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
  fi
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
}

# Xvfb, detached and holding no descriptor of ours (ctest waits for every
# holder of a test's output); setsid may fork, so the server names its own
# process. Sets $number and $pid.
start_xvfb() {
  local number_file pid_file deadline=$((SECONDS + 30))
  number_file=$(mktemp)
  pid_file=$(mktemp)
  setsid bash -c 'echo $$ >"$1"; exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24' \
    _ "$pid_file" 3>"$number_file" </dev/null >/dev/null 2>&1 &
  number=""
  while [ -z "$number" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    number=$(tr -d '\n' <"$number_file")
  done
  pid=$(cat "$pid_file")
  rm -f "$number_file" "$pid_file"
  [ -n "$number" ]
}

start() {
  local keeper="$1" number pid
  stop
  mkdir -p "$(dirname "$TK_WINE_SESSION")"
  if ! start_xvfb; then
    kill "$pid" 2>/dev/null || true
    echo "wine-session.sh: Xvfb did not start" >&2
    exit 1
  fi
  echo ":$number $pid" >"$TK_WINE_SESSION"
  local said deadline=$((SECONDS + 120))
  said=$(mktemp)
  DISPLAY=":$number" setsid "$here/wine-run.sh" "$keeper" hold 86400 </dev/null >"$said" 2>&1 &
  until grep -q ready "$said"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "wine-session.sh: the desktop did not start" >&2
      rm -f "$said"
      stop
      exit 1
    fi
    sleep 0.2
  done
  rm -f "$said"
}

case "${1:-}" in
  start) start "${2:?the keeper program}" ;;
  stop) stop ;;
  display) display ;;
  *) echo "usage: wine-session.sh start KEEPER_EXE | stop | display" >&2; exit 2 ;;
esac
