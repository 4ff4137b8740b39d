#!/usr/bin/env bash
# Runs a command with a private X server, for Wine programs that make
# windows (without a display Wine cannot create them).
#   with_xvfb.sh COMMAND...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_gui.sh
source "$here/wine_gui.sh"
start_xvfb || exit 1
"$@"
