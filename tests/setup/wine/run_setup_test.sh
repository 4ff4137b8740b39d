#!/usr/bin/env bash
# Installs from a temporary "Setup.ini" into the test prefix and checks the
# files, the uninstall and COM keys, the links and the control answering a
# script; removes with "/u" and checks that what the installer made is gone
# and nothing else; then a "Setup.ini" without an application name must
# leave the prefix untouched.
#   run_setup_test.sh WINE_RUN SETUP_EXE CONTROL_DLL TRAY_EXE WINDOW_DRIVER CONFIG_DEFAULTS ROOT_STUB_DLL
set -uo pipefail
run="$1" setup="$2" dll="$3" tray="$4" driver="$5" defaults="$6" root_stub="$7"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine_gui.sh
source "$here/wine_gui.sh"
start_xvfb || exit 1
stage=$(mktemp -d)
trap 'gui_cleanup; rm -rf "$stage"' EXIT

"$run" cmd /c exit 0 >/dev/null 2>&1 || true  # the prefix exists from here on
c="$WINEPREFIX/drive_c"
app="$c/Program Files/TkTest/TkSetupTest"
programs=$(find "$c/users" -type d -path "*/Start Menu/Programs" | head -n 1)
uninstall_root='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
clsid_key='HKCR\CLSID\{3F7C3630-0482-4E5D-B61B-257726ED2631}\InprocServer32'

# What an earlier run of this test left in the prefix, had it stopped
# halfway: the test starts from an installation that never happened.
rm -rf "$app" "$programs/TkTest/TkSetupTest"
"$run" reg delete "$uninstall_root\\TkSetupTest" /f >/dev/null 2>&1

# Someone else's things beside ours, which the removal must leave alone.
mkdir -p "$programs/TkTest"
echo other >"$programs/TkTest/Other.lnk"
"$run" reg add "$uninstall_root\\TkOther" /v DisplayName /d other /f >/dev/null 2>&1

files_now() { (cd "$c" && find . -path ./windows -prune -o -type f -print | sort); }
folders_now() { (cd "$c" && find . -path ./windows -prune -o -type d -print | sort); }
keys_now() { "$run" reg query "$uninstall_root" /s 2>/dev/null | tr -d '\r'; }

make_stage() {  # make_stage FOLDER APP_NAME
  local folder="$1"
  mkdir -p "$folder"
  cp "$setup" "$folder/Setup.exe"
  cp "$dll" "$folder/AxSelvaneUniv.dll"
  cp "$tray" "$folder/AxMOVRATray.exe"
  echo "read me" >"$folder/readme.txt"
  cp "$defaults/AxMOVRA.ini" "$defaults/OCSP.conf" "$folder/"
  cp "$root_stub" "$folder/RootStub.dll"
  echo "[stub]" >"$folder/RootStub.ini"
  sed "s/@APP_NAME@/$2/" "$here/Setup.ini.in" | sed 's/$/\r/' >"$folder/Setup.ini"
  (cd "$folder" && sha256sum Setup.exe Setup.ini AxSelvaneUniv.dll AxMOVRATray.exe readme.txt AxMOVRA.ini OCSP.conf RootStub.dll \
    RootStub.ini >Setup.sha256)
}

files_before=$(files_now)
keys_before=$(keys_now)

root_log="$c/windows/temp/tk_root_stub.log"
rm -f "$root_log"

# Installation.
make_stage "$stage/media" TkSetupTest
"$run" "$stage/media/Setup.exe" &
job=$!
# The prefix's first installation registers the control and starts the
# prefix's helpers: on a busy machine that alone can take minutes.
check "install: final message" press "프로그램 설치" 1 "보안모듈 설치를 마쳤습니다." 180
check "install: ends" wait_pid "$job" 60
for f in Setup.exe Setup.ini Setup.sha256 AxSelvaneUniv.dll AxMOVRATray.exe readme.txt; do
  check "install: $f copied" cmp -s "$stage/media/$f" "$app/$f"
done
root_calls=$(printf '%s\n' 'init C:\Program Files\TkTest\TkSetupTest\RootStub.ini' 'get 7 1' 'get 7 2' 'box CERT' \
  'save CERT' 'term')
same_text() { test "$(tr -d '\r' <"$1" 2>/dev/null)" = "$2"; }
check "install: root certificate obtained, accepted and saved" same_text "$root_log" "$root_calls"
check "install: configuration copied" cmp -s "$stage/media/AxMOVRA.ini" "$c/Program Files/Travo/TravoMOVRA-SelvaneUniv/AxMOVRA.ini"
check "install: uninstall entry" bash -c "\"$run\" reg query '$uninstall_root\\TkSetupTest' /v UninstallString | grep -qF '\"C:\\Program Files\\TkTest\\TkSetupTest\\Setup.exe\" /u'"
check "install: display name" bash -c "\"$run\" reg query '$uninstall_root\\TkSetupTest' /v DisplayName | grep -qF 'Tk Setup Test'"
check "install: control registered" bash -c "\"$run\" reg query '$clsid_key' /ve | grep -qF 'TkSetupTest\\AxSelvaneUniv.dll'"
for l in Uninstall.lnk Tray.lnk; do
  check "install: link $l" test -s "$programs/TkTest/TkSetupTest/$l"
done
link_has() {  # link_has FILE TEXT: the link holds TEXT (in UTF-16, as links keep it)
  python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le") not in open(sys.argv[1], "rb").read())' "$1" "$2"
}
check "install: the uninstall link passes /u" link_has "$programs/TkTest/TkSetupTest/Uninstall.lnk" "/u"
cp "$here/control_answers.js" "$stage/"
check "install: the control answers a script" bash -c "\"$run\" cscript //nologo 'Z:${stage//\//\\}\\control_answers.js' | grep -q 'code='"

# Removal by the installed program.
"$run" "$app/Setup.exe" /u &
job=$!
check "remove: question" press "사용자 알림" 1 "웹브라우저를 모두 닫으셔야 합니다"
check "remove: final message" press "삭제 성공" 1 "보안모듈 삭제를 성공적으로 완료했습니다."
check "remove: ends" wait_pid "$job" 60
check "remove: the program deleted itself" wait_until 30 test ! -e "$app/Setup.exe"
toolkit="./Program Files/Travo/TravoMOVRA-SelvaneUniv"
expected=$(printf '%s\n' "$files_before" "./Program Files/TkTest/TkSetupTest/readme.txt" "$toolkit/AxMOVRA.ini" \
  "$toolkit/OCSP.conf" | sed '/^$/d' | sort -u)
check "remove: only the never-deleted extra files stay" bash -c "diff <(echo \"\$1\") <(echo \"\$2\")" _ "$expected" "$(files_now)"
check "remove: uninstall keys as before" test "$keys_before" = "$(keys_now)"
check "remove: control unregistered" bash -c "! \"$run\" reg query '$clsid_key' >/dev/null 2>&1"
check "remove: link folder gone" test ! -e "$programs/TkTest/TkSetupTest"
check "remove: other links stay" test -s "$programs/TkTest/Other.lnk"

# Without an application name nothing is touched.
rm -f "$app/readme.txt"
files_before=$(files_now)
folders_before=$(folders_now)
make_stage "$stage/noname" ""
"$run" "$stage/noname/Setup.exe" &
job=$!
check "no name: refused" press "프로그램 설치" 1 "APP_NAME"
check "no name: ends" wait_pid "$job" 60
check "no name: no file" test "$files_before" = "$(files_now)"
check "no name: no folder" test "$folders_before" = "$(folders_now)"
check "no name: no key" test "$keys_before" = "$(keys_now)"

"$run" reg delete "$uninstall_root\\TkOther" /f >/dev/null 2>&1
echo "$failures failed"
[ "$failures" -eq 0 ]
