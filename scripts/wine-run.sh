#!/usr/bin/env bash
# Runs one Windows program under Wine in the project's test environment:
# a prefix of its own inside the build folder (made once, then reused), the
# Korean ANSI code page 949, and no browser, .NET or menu integration.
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

if [ ! -f "$WINEPREFIX/.tk-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tk-ready" ]; then
      "$WINELOADER" wineboot.exe --init >/dev/null 2>&1 || true
      wineserver -w
      touch "$WINEPREFIX/.tk-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec "$WINELOADER" "$@"
