# shellcheck shell=bash
# The processes of one Wine prefix, found by process id: sourced by
# wine-run.sh, wine-session.sh and wine-test.sh.
#
# Every Wine process of a prefix, its wineserver and the system programs
# Wine starts for it (services.exe, winedevice.exe, explorer.exe, ...)
# included, carries the WINEPREFIX it was started with in its environment,
# while none of them stays in the process group or session of the program
# that started it. So the environment is how a run finds what it started,
# even after the server that knew them is gone.

# wine_is_wine PID: the process runs Wine's loader or server.
wine_is_wine() {
  local exe
  exe=$(readlink "/proc/$1/exe" 2>/dev/null) || return 1
  case "${exe##*/}" in
    wine | wine64 | wine-preloader | wine64-preloader | wineserver | wineserver64) return 0 ;;
    *) return 1 ;;
  esac
}

# wine_is_running PID: alive and not a zombie waiting for its parent.
wine_is_running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# wine_pids_with VARIABLE=VALUE: the processes whose environment holds it
# (one grep over every environment: a fork a process is slow on a busy
# machine).
wine_pids_with() {
  local files file pid
  # Status 2 for processes gone while it reads, with the others found.
  files=$(grep -lzxF -- "$1" /proc/[0-9]*/environ 2>/dev/null) || true
  for file in $files; do
    pid=${file#/proc/}
    echo "${pid%/environ}"
  done
}

# wine_prefix_pids PREFIX: the Wine processes started for PREFIX, one id
# a line.
wine_prefix_pids() {
  local pid
  for pid in $(wine_pids_with "WINEPREFIX=$1"); do
    wine_is_wine "$pid" && wine_is_running "$pid" && echo "$pid"
  done
  return 0
}

# wine_server_dir PREFIX: the folder of the prefix's server socket and lock.
# Debian's Wine keeps it under /run/user/UID/wine, or else in a folder of
# TMPDIR whose name the prefix's file "wineserver" records; upstream Wine
# under /tmp/.wine-UID.
wine_server_dir() {
  local prefix="${1%/}" root dev ino
  [ -d "$prefix" ] || return 1
  if [ -d "/run/user/$(id -u)" ]; then
    root="/run/user/$(id -u)/wine"
  elif [ -f "$prefix/wineserver" ]; then
    root="${TMPDIR:-/tmp}/$(head -n 1 "$prefix/wineserver")"
  else
    root="/tmp/.wine-$(id -u)"
  fi
  read -r dev ino < <(stat -L -c '%d %i' "$prefix") || return 1
  printf '%s/server-%x-%x\n' "$root" "$dev" "$ino"
}

# wine_server_pid PREFIX: the server that holds the prefix's lock, if any.
wine_server_pid() {
  local dir ino pid
  dir=$(wine_server_dir "$1") || return 1
  ino=$(stat -c '%i' "$dir/lock" 2>/dev/null) || return 1
  # "1: POSIX  ADVISORY  WRITE 1234 fe:00:5678 0 0"; waiters are "1: -> ..."
  pid=$(awk -v ino="$ino" '$2 != "->" && $4 == "WRITE" && $6 ~ (":" ino "$") { print $5; exit }' /proc/locks)
  [ -n "$pid" ] && wine_is_running "$pid" && echo "$pid"
}

# wine_end_prefix PREFIX [SECONDS]: ends every process of the prefix. The
# server is asked first (as "wineserver -k" does: it kills its clients and
# saves the registry); what is left after SECONDS (default 10), a server
# that is gone already or its clients stuck without it, is killed by id.
wine_end_prefix() {
  local prefix="$1" seconds="${2:-10}" server pids deadline
  server=$(wine_server_pid "$prefix") || server=""
  if [ -n "$server" ]; then
    kill -INT "$server" 2>/dev/null || true
    deadline=$((SECONDS + seconds))
    while wine_is_running "$server" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  fi
  deadline=$((SECONDS + 10))
  while pids=$(wine_prefix_pids "$prefix") && [ -n "$pids" ]; do
    # shellcheck disable=SC2086 # one id a word
    kill -KILL $pids 2>/dev/null || true
    if [ "$SECONDS" -ge "$deadline" ]; then
      # shellcheck disable=SC2086 # one id a word
      echo "wine: processes of $prefix survive SIGKILL:" $pids >&2
      return 1
    fi
    sleep 0.1
  done
}

# wine_session_servers RECORD PREFIX: the folder of a test run's record
# (scripts/wine-session.sh) for the prefix's server: named after the
# prefix's path in the build folder.
wine_session_servers() {
  local relative="${2#"$(dirname "$1")"/}"
  echo "$1/servers/${relative//\//_}"
}

# wine_server_ended DIR PID: how the recorded server ended ("exit status
# 0", "killed by SIGSEGV", ...), once its supervisor has written it down.
wine_server_ended() {
  local line tries=0
  while [ "$tries" -lt 20 ]; do
    line=$(grep -F "wineserver $2 ended: " "$1/server.log" 2>/dev/null) && {
      echo "${line#*ended: }"
      return 0
    }
    sleep 0.1
    tries=$((tries + 1))
  done
  echo "ended unseen"
}

# wine_server_died DIR PID: it ended without being asked to ("wineserver
# -k" ends it with status 0, after its programs).
wine_server_died() {
  [ "$(wine_server_ended "$1" "$2")" != "exit status 0" ]
}
