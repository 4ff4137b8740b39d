#!/usr/bin/env bash
# Runs the tray program with the control registered in the test prefix and
# drives its main window as the menu does: the about box opens, the
# manager command goes through the control and the window thread comes
# back, exit ends the program; without the control a message says so.
#   run_tray_test.sh WINE_RUN TRAY_EXE CONTROL_DLL WINDOW_DRIVER CONFIG_DEFAULTS
set -uo pipefail
run="$1" tray="$2" dll="$3" driver="$4" defaults="$5"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../setup/wine/wine_gui.sh
source "$here/../../setup/wine/wine_gui.sh"
start_xvfb || exit 1
win_path() { echo "Z:${1//\//\\}"; }
frame="TravoMOVRA TRAY"
command() { "$run" "$driver" post "$frame" 2337 "$1" 60 AxMOVRATrayFrame; }

# The toolkit folder of the prefix holds the shipped configuration.
"$run" cmd /c exit 0 >/dev/null 2>&1 || true
for folder in "Program Files" "Program Files (x86)"; do
  mkdir -p "$WINEPREFIX/drive_c/$folder/Travo/TravoMOVRA-SelvaneUniv"
  cp "$defaults/AxMOVRA.ini" "$defaults/OCSP.conf" "$WINEPREFIX/drive_c/$folder/Travo/TravoMOVRA-SelvaneUniv/"
done
check "regsvr32" "$run" regsvr32 /s "$(win_path "$dll")"
"$run" "$tray" &
job=$!
check "about from the menu command" command 32769
check "about box shows" press "제품정보" 1 "TravoMOVRA"
check "manager command" command 32771
check "settings command" command 32768
# The window thread is back from the control's calls when the box opens again.
check "about again" command 32769
check "about box again" press "제품정보" 1 "TravoMOVRA"
check "exit" command 32772
check "the program ends" wait_pid "$job" 60

# Without the control the commands say so instead of calling nothing.
check "regsvr32 /u" "$run" regsvr32 /u /s "$(win_path "$dll")"
"$run" "$tray" &
job=$!
check "manager without the control" command 32771
check "message without the control" press "$frame" 1 "보안모듈을 불러오지 못했습니다"
check "exit" command 32772
check "the program ends" wait_pid "$job" 60

echo "$failures failed"
[ "$failures" -eq 0 ]
