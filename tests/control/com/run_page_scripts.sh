#!/usr/bin/env bash
# Registers the built control library in the test Wine prefix with
# regsvr32, checks the registry with reg query, runs each page script under
# cscript (JScript binds late, as a page does) behind page_check.js and
# unregisters the library. While a script runs, the window driver plays the
# person at the page: it answers a dialog by the script's own rules (lines
# "// answer: TITLE|TEXT|BUTTON[|STEP...]", see window_driver.cpp) and
# cancels every other one.
#   run_page_scripts.sh WINE_RUN DLL CONFIG_DEFAULTS DRIVER SCRIPT...
set -uo pipefail
run="$1" dll="$2" defaults="$3" driver="$4"
shift 4
# The dialogs need a display: the test run's shared one (or a private one).
# shellcheck source=../../setup/wine/wine_gui.sh
source "$(dirname "$0")/../../setup/wine/wine_gui.sh"
start_xvfb || exit 1
win_path() { echo "Z:${1//\//\\}"; }
failures=0
check() {  # check NAME COMMAND...: counts a failure when the command fails
  local name="$1"
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
clsid_of() { "$run" reg query 'HKEY_CLASSES_ROOT\AxSelvaneUniv.AxSelvaneUniv\CLSID' /ve 2>/dev/null | tr -d '\r'; }

check "regsvr32" "$run" regsvr32 /s "$(win_path "$dll")"
check "reg query after registration" bash -c "$(declare -f clsid_of); run='$run'; clsid_of | grep -q '{3F7C3630-0482-4E5D-B61B-257726ED2631}'"

# The toolkit folder of the prefix holds the shipped configuration.
for folder in "Program Files" "Program Files (x86)"; do
  target="$WINEPREFIX/drive_c/$folder/Travo/TravoMOVRA-SelvaneUniv"
  mkdir -p "$target"
  cp "$defaults/AxMOVRA.ini" "$defaults/OCSP.conf" "$target/"
done

# With TK_PAGE_PKI (the test PKI folder): user01's set on the hard disk and
# the yessign CA, whose hard-disk medium holds it, in the configuration.
if [ -n "${TK_PAGE_PKI:-}" ]; then
  user="cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR"
  users="$WINEPREFIX/drive_c/Program Files/NPKI/yessign/USER"
  mkdir -p "$users"
  cp -r "$TK_PAGE_PKI/NPKI/yessign/USER/$user" "$users/"
  for folder in "Program Files" "Program Files (x86)"; do
    /usr/bin/python3 - "$WINEPREFIX/drive_c/$folder/Travo/TravoMOVRA-SelvaneUniv/AxMOVRA.ini" <<'PY'
import sys
path = sys.argv[1]
ini = open(path, "rb").read().decode("latin-1")
ini = ini.replace("CA1=TESTCA\r\n", "CA1=TESTCA\r\nCA2=YESSIGN\r\n", 1)
section = ("[YESSIGN]\r\nCA_KEY=YESSIGN\r\nCA_NAME=yessign\r\n"
           "CA_DN=cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR\r\nCA_CTLDN=\r\n"
           "CA_DS_IP=127.0.0.1\r\nCA_DS_PORT=389\r\nCA_DS_BASEDN=o=yessign,c=KR\r\nCA_ISPUBLIC=1\r\n"
           "[YESSIGN.MEDIA_LIST]\r\n"
           "MID=HARDDISK\r\nMNAME=disk\r\nMPATH=C:\\Program Files\\NPKI\\yessign\\USER\r\n"
           "MPATHTYPE=CERTPATH_CATDEFAULT\r\n"
           "MID=HARDDISK2\r\nMNAME=disk\r\nMPATH=C:\\Program Files\\NPKI\\yessign\\USER\r\n"
           "MPATHTYPE=CERTPATH_CATDEFAULT\r\n")
ini = ini.replace("[ROOTCA]", section + "[ROOTCA]", 1)
open(path, "wb").write(ini.encode("latin-1"))
PY
  done
fi

# Two loopback key-exchange servers for the channel's scripts: one for
# "localhost" whose certificate the configuration pins, and one whose
# certificate names another host. Each stops when this script ends (its
# standard input, a FIFO held open here, closes).
peers="$(cd "$(dirname "$0")/../../peers" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"; [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null' EXIT
start_kex() {  # start_kex NAME HOST FD: the server's port in $port
  mkfifo "$work/$1.in"
  /usr/bin/python3 "$peers/kex_server.py" --host "$2" --cert-out "$work/$1.der" --allow-cipher-change \
    <"$work/$1.in" >"$work/$1.out" 2>&1 &
  eval "exec $3>\"\$work/$1.in\""
  for _ in $(seq 100); do
    grep -q '^ready ' "$work/$1.out" 2>/dev/null && break
    sleep 0.2
  done
  port="$(awk '/^ready /{print $3}' "$work/$1.out")"
}
start_kex own localhost 7
own_port="$port"
start_kex other other.example 8
other_port="$port"
pin="$(base64 -w0 "$work/own.der")"
for folder in "Program Files" "Program Files (x86)"; do
  printf 'ChannelPinnedCert=%s\r\n' "$pin" >>"$WINEPREFIX/drive_c/$folder/Travo/TravoMOVRA-SelvaneUniv/AxMOVRA.ini"
done

# A failed check on Korean text comes out as a line, not as a crash of cscript.
korean_failures_reported() {
  local page="$work/korean_failures.js" out status
  {
    cat "$(dirname "$0")/page_check.js"
    echo 'var text = "\uC785\uB825\uAC12\uC774 \uC5C6\uAC70\uB098, \uC62C\uBC14\uB974\uC9C0 \uC54A\uC2B5\uB2C8\uB2E4.";'
    echo 'for (var i = 0; i < 100; i++) check("korean " + i, text + i, "");'
    echo 'WScript.Quit(failures);'
  } >"$page"
  out="$("$run" cscript //nologo "$(win_path "$page")" 2>/dev/null | tr -d '\r')"
  status=$?
  [ "$status" -eq 100 ] && [ "$(grep -c '^FAIL korean [0-9]*: got \[\\uc785\\ub825' <<<"$out")" -eq 100 ]
}
check "failures with Korean text reported" korean_failures_reported

# A script runs behind the shared start (its failure count and check), with
# the kex servers' URLs and a folder of its own for files as arguments,
# while the driver answers its dialogs; what the driver answered is printed
# when the script fails.
run_page() {  # run_page SCRIPT
  local script="$1" name
  name="$(basename "$script")"
  local page="$work/$name" folder="$work/files-$name" answers="$work/answers-$name.log"
  mkdir -p "$folder"
  # Wine's cscript ends a script that throws with exit code 0: an uncaught
  # exception counts as a failure here.
  {
    cat "$(dirname "$0")/page_check.js"
    echo "try {"
    cat "$script"
    echo "} catch (e) {"
    echo '  WScript.Echo(ascii_line("FAIL uncaught exception " + e.number + ": " + e.message));'
    echo "  WScript.Quit(failures + 1);"
    echo "}"
  } >"$page"
  local rules=()
  mapfile -t rules < <(sed -n 's|^// answer: ||p' "$script")
  "$run" cscript //nologo "$(win_path "$page")" "http://localhost:$own_port/kex" \
    "http://localhost:$other_port/kex" "$(win_path "$folder")" &
  local job=$!
  : >"$answers"
  while kill -0 "$job" 2>/dev/null; do
    "$run" "$driver" answer 1 "${rules[@]}" >>"$answers" 2>/dev/null
  done
  wait "$job"
  local status=$?
  [ "$status" -eq 0 ] || sed 's/^/  answered /' "$answers"
  return "$status"
}
for script in "$@"; do
  check "cscript $(basename "$script")" run_page "$script"
done

check "regsvr32 /u" "$run" regsvr32 /u /s "$(win_path "$dll")"
check "reg query after unregistration" bash -c "! \"$run\" reg query 'HKEY_CLASSES_ROOT\\AxSelvaneUniv.AxSelvaneUniv' >/dev/null 2>&1"
# Left registered for whoever uses the prefix next.
"$run" regsvr32 /s "$(win_path "$dll")" || true

echo "$failures failed"
[ "$failures" -eq 0 ]
