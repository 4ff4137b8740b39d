# Sourced by the Wine tests that show windows: an X display (the test run's
# shared one, or else a private X server for the test's lifetime), and
# helpers that wait with deadlines.
#   needs: run (the Wine wrapper), driver (window_driver.exe)

# gui_cleanup: ends the programs the test left running in the background
# (a window nobody pressed keeps its program and Wine's helpers busy) and
# the private X server. The EXIT trap; a script with a trap of its own
# calls it there.
xvfb_pid=""
gui_cleanup() {
  # shellcheck disable=SC2046 # one job a word
  kill $(jobs -p) 2>/dev/null
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap gui_cleanup EXIT

start_xvfb() {
  local shared
  if [ -n "${TK_WINE_SESSION:-}" ] &&
    shared=$("$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-session.sh" display); then
    export DISPLAY="$shared"
    return 0
  fi
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  local display=""
  read -r -t 30 display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$display"
}

# wait_pid PID SECONDS: waits for a background job to end; its exit code, or
# 124 when it outlives the deadline.
wait_pid() {
  local pid="$1" deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then return 124; fi
    sleep 0.1
  done
  wait "$pid"
}

# wait_until SECONDS COMMAND...: polls the command until it succeeds.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then return 1; fi
    sleep 0.1
  done
}

# press TITLE BUTTON EXPECTED_TEXT [SECONDS]: presses a button of the box
# titled TITLE once it shows (within SECONDS, 60 unless said), and checks
# that the box says EXPECTED_TEXT.
press() {
  local shown
  shown=$("$run" "$driver" press "$1" "$2" "${4:-60}" | tr -d '\r') || {
    echo "no window \"$1\"" >&2
    return 1
  }
  if ! grep -qF -- "$3" <<<"$shown"; then
    echo "window \"$1\" said: $shown" >&2
    return 1
  fi
}

failures=0
check() {  # check NAME COMMAND...
  local name="$1"
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
