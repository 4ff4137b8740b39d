#!/usr/bin/env bash
# The main job end to end in a fresh Wine prefix: the installer puts the
# product in with the shipped "Setup.ini" and default configuration, the
# test PKI starts on loopback (slapd with the directory, the CA's OCSP
# responder, the CMP CA), the site adds the test PKI to the configuration,
# a page script drives the installed control under cscript, and OpenSSL
# checks what it made. Prints a table (step, result, time) and exits
# nonzero when a step failed; a step whose operation is not built yet says
# so and does not fail the run.
#   run_main_job.sh WINE_RUN BUILD_DIR [WORK_DIR]
# BUILD_DIR is a windows build folder (Setup.exe, the control, the tray
# program and the test window driver); WORK_DIR (default: a temporary
# folder, removed at the end) receives the prefix and the outputs. The
# prefix is removed at the end unless KEEP_PREFIX=1. With E2E_ARCH=i686 the
# build is the 32-bit one, which installs into "Program Files (x86)" and is
# driven by the 32-bit script host (a machine that runs 32-bit Wine).
set -uo pipefail
run="$1" build="$2"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
pki="$root/tests/data/pki"
peers="$root/tests/peers"
driver="$build/tests/setup/wine/window_driver.exe"
# shellcheck source=../setup/wine/wine_gui.sh
source "$root/tests/setup/wine/wine_gui.sh"
python=/usr/bin/python3

if [ -n "${3:-}" ]; then
  work="$3"
  mkdir -p "$work"
  keep_work=1
else
  work=$(mktemp -d)
  keep_work=0
fi
export WINEPREFIX="$work/prefix"
out="$work/out"
rm -rf "$WINEPREFIX" "$out" "$WINEPREFIX.lock"
mkdir -p "$out"
win_path() { echo "Z:${1//\//\\}"; }

cleanup() {
  for fd in 7 8 9; do eval "exec $fd>&-" 2>/dev/null; done
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null
  wait 2>/dev/null
  [ "${KEEP_PREFIX:-0}" = 1 ] || rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
  [ "$keep_work" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT

# The table: one row per step, after those of the caller's earlier steps
# (E2E_ROWS_BEFORE: a file of "name<tab>result<tab>milliseconds" lines).
rows=()
failed=0
if [ -n "${E2E_ROWS_BEFORE:-}" ] && [ -f "$E2E_ROWS_BEFORE" ]; then
  mapfile -t rows <"$E2E_ROWS_BEFORE"
fi
record() {  # record NAME RESULT MILLISECONDS [DETAIL]
  rows+=("$1"$'\t'"$2"$'\t'"$3"$'\t'"${4:-}")
  [ "$2" = failed ] && failed=$((failed + 1))
  return 0
}
now_ms() { date +%s%3N; }
timed() {  # timed NAME COMMAND...: records passed or failed with the time taken
  local name="$1" start result=passed
  shift
  start=$(now_ms)
  "$@" >"$out/step.log" 2>&1 || result=failed
  local detail=""
  [ "$result" = failed ] && detail=$(tail -n 3 "$out/step.log" | tr '\n\t' '  ')
  record "$name" "$result" $(($(now_ms) - start)) "$detail"
  [ "$result" = passed ]
}
print_table() {
  printf '\n%-46s %-10s %8s  %s\n' "step" "result" "time" "detail"
  printf '%-46s %-10s %8s  %s\n' "----" "------" "----" "------"
  local row name result ms detail
  for row in "${rows[@]}"; do
    IFS=$'\t' read -r name result ms detail <<<"$row"
    printf '%-46s %-10s %7.3fs  %s\n' "$name" "$result" "$(awk -v ms="$ms" 'BEGIN {print ms / 1000}')" "$detail"
  done
}

# ---- the prefix and the installer

make_prefix() { "$run" cmd /c exit 0; }

media="$work/media"
stage_media() {
  rm -rf "$media"
  mkdir -p "$media"
  cp "$build/src/setup/win32/Setup.exe" "$build/src/control/com/AxSelvaneUniv.dll" \
    "$build/src/tray/win32/AxMOVRATray.exe" "$root/src/storage/config/defaults/AxMOVRA.ini" \
    "$root/src/storage/config/defaults/OCSP.conf" "$media/"
  sed 's/\r*$/\r/' "$here/Setup.ini" >"$media/Setup.ini"
  (cd "$media" && sha256sum Setup.exe Setup.ini AxSelvaneUniv.dll AxMOVRATray.exe AxMOVRA.ini OCSP.conf \
    >Setup.sha256)
}
programs="$WINEPREFIX/drive_c/Program Files"
if [ "${E2E_ARCH:-x86_64}" = i686 ]; then
  installed="$WINEPREFIX/drive_c/Program Files (x86)"
  cscript='C:\windows\syswow64\cscript.exe'
  reg_view=/reg:32
else
  installed="$programs"
  cscript=cscript
  reg_view=/reg:64
fi
toolkit="$installed/Travo/TravoMOVRA-SelvaneUniv"
install_product() {
  stage_media || return 1
  "$run" "$media/Setup.exe" &
  local job=$!
  # The first program of a fresh prefix: on a busy machine its start alone
  # can take a minute.
  press "프로그램 설치" 1 "보안모듈 설치를 마쳤습니다." 180 || return 1
  wait_pid "$job" 60 || return 1
  cmp -s "$media/AxSelvaneUniv.dll" "$installed/Travo/TravoMOVRA/AxSelvaneUniv.dll" || return 1
  cmp -s "$media/AxMOVRA.ini" "$toolkit/AxMOVRA.ini" || return 1
  "$run" reg query 'HKCR\AxSelvaneUniv.AxSelvaneUniv\CLSID' /ve "$reg_view" |
    grep -q '{3F7C3630-0482-4E5D-B61B-257726ED2631}'
}

# ---- the test PKI on loopback

start_peer() {  # start_peer NAME FD COMMAND...: its port in $port
  local name="$1" fd="$2"
  shift 2
  mkfifo "$out/$name.in"
  "$@" <"$out/$name.in" >"$out/$name.out" 2>&1 &
  eval "exec $fd>\"\$out/$name.in\""
  for _ in $(seq 300); do
    grep -q '^ready ' "$out/$name.out" 2>/dev/null && break
    sleep 0.1
  done
  port=$(awk '/^ready /{print $3; exit}' "$out/$name.out")
  [ -n "$port" ]
}
start_pki() {
  start_peer slapd 7 $python "$peers/slapd_server.py" --no-pkits || return 1
  ds_port=$port
  # The CA publishes what it revokes: its CRL to the directory, and the
  # state its OCSP responder answers from.
  start_peer cmp_ca 8 $python "$peers/cmp_ca.py" --log "$out/cmp_ca.log" \
    --revocations "$out/revocations" --directory "127.0.0.1:$ds_port" || return 1
  cmp_port=$port
  mkdir -p "$out/ocsp"
  $python "$here/test_pki_site.py" responder "$out/ocsp" || return 1
  start_peer ocsp 9 $python "$here/test_pki_site.py" serve "$out/ocsp" "$out/revocations" || return 1
  ocsp_port=$port
}

# The site's configuration and the certificate set the page uses until
# issuing works: the test PKI's user01 on the hard disk.
user01="cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR"
configure_site() {
  $python "$here/test_pki_site.py" configure "$toolkit" "$ds_port" "$ocsp_port" "$programs/NPKI" \
    "$pki/certs/npki-root.der" || return 1
  mkdir -p "$programs/NPKI/yessign/USER"
  cp -r "$pki/NPKI/yessign/USER/$user01" "$programs/NPKI/yessign/USER/"
}

# ---- the page

# The person at the page: every dialog the control shows is answered by
# these rules ("TITLE|TEXT|BUTTON"), and cancelled when none fits.
# A rule may type into edit controls ("ID=TEXT") and click controls ("!ID")
# before its button; button 0 leaves the dialog alone.
issued_dn="cn=cmpuser,ou=AccreditedCA,o=yessign,c=KR"
issued_password="Cmp#User2026"
changed_password="Cmp#Changed2026"
answers=(
  "인증서 관리|설정을 바꾸려고|6"  # may the page change the settings? Yes
  # the page's files of the signed file and of its verification: Yes
  "웹 페이지 요청 확인|document.txt|1"
  "웹 페이지 요청 확인|document.p7s|1"
  "|오퍼레이션을 수행하고|0"        # the progress window
  "인증서 발급|참조번호와 인가코드|1"  # the codes the page passed: OK
  "인증서 저장매체 선택||1|!201"    # the hard disk
  "인증서 비밀번호 입력||1|105=$issued_password|107=$issued_password"
  "인증기관 인증서 검증|검증하시겠습니까|1"  # validate the CA's certificate: OK
  "가입자 알림||1"                  # the CA's notice
  # user01's set, for the export and the revocation request
  "인증서 선택|인증서 저장 위치|1|431@TestUser01|251=Npki#Test01"
  "인증서 선택 [인증서 폐지]|인증서 저장 위치|1|431@TestUser01|251=Npki#Test01"
  "인증서 관리|폐지하시겠습니까|1"
  "인증서 폐지 사유 선택||1"        # the reason checked first: keyCompromise
  # the PKCS#12 file of the export and the import, under the set's password
  "인증서 파일 형식 변환||1|221=$(win_path "$out/user01.pfx")"
  "비밀번호 입력||1|314=Npki#Test01"
  # the issued set's new password, in the certificate manager
  "인증서 비밀번호 변경||1|274=$issued_password|275=$changed_password|276=$changed_password"
)
# The manager: click the issued set and its password button, then, once
# the password dialog was answered, close.
manager_answer() {  # manager_answer PHASE
  if grep -q "이전 비밀번호" "$out/answers-$1.log"; then
    echo "인증서 관리|비밀번호 변경|1"
  else
    echo "인증서 관리|비밀번호 변경|210|431#cmpuser|~210"
  fi
}
run_page() {  # run_page PHASE: its STEP lines and the dialogs answered become rows
  local start
  start=$(now_ms)
  : >"$out/answers-$1.log"
  cat "$root/tests/control/com/page_check.js" "$here/main_job.js" >"$out/main_job_run.js"
  timeout 300 "$run" "$cscript" //nologo "$(win_path "$out/main_job_run.js")" "$1" \
    "$(win_path "$out")" "$cmp_port" "$ds_port" "$issued_dn" "$issued_password" "$changed_password" \
    >"$out/page-$1.log" 2>&1 &
  local page=$!
  while kill -0 "$page" 2>/dev/null; do
    "$run" "$driver" answer 1 "${answers[@]}" "$(manager_answer "$1")" >>"$out/answers-$1.log" 2>/dev/null
  done
  wait "$page"
  local rc=$?
  local tag name result ms detail seen=0
  while IFS=$'\t' read -r tag name result ms detail; do
    [ "$tag" = STEP ] || continue
    record "page: $name" "$result" "$ms" "$detail"
    seen=$((seen + 1))
  done < <(tr -d '\r' <"$out/page-$1.log")
  local answered
  while IFS= read -r answered; do
    record "page dialog answered: button ${answered%%:*}" passed 0 "${answered#*: }"
  done < <(tr -d '\r' <"$out/answers-$1.log")
  if [ "$rc" -ne 0 ] || [ "$seen" -eq 0 ]; then
    record "page ($1 phase) ran to its end" failed $(($(now_ms) - start)) \
      "cscript exit $rc: $(grep -v '^STEP' "$out/page-$1.log" | head -n 2 | tr '\n\t' '  ')"
  fi
}
page_result() { printf '%s\n' "${rows[@]}" | awk -F'\t' -v n="page: $1" '$1 == n {print $2}'; }

# ---- OpenSSL's view of the outputs

sign_pem="$out/sign.pem"
chain_files() {
  $python "$here/test_pki_site.py" pem "$pki/certs/npki-root.der" >"$out/root.pem" &&
    $python "$here/test_pki_site.py" pem "$pki/certs/yessign-ca.der" >"$out/ca.pem" &&
    $python "$here/test_pki_site.py" pem "$programs/NPKI/yessign/USER/$user01/signCert.der" >"$sign_pem" &&
    cat "$out/root.pem" "$out/ca.pem" >"$out/trusted.pem" &&
    $python "$here/test_pki_site.py" pem "$programs/NPKI/yessign/USER/$user01/kmCert.der" >"$out/km.pem" &&
    openssl pkey -inform DER -in "$pki/keys/user01-km.p8" -out "$out/km.key"
}
# OpenSSL's envelope to user01's key-management certificate, for the page.
openssl_envelope() {
  printf '%s' "enveloped in the page" |
    openssl cms -encrypt -binary -outform DER -des3 "$out/km.pem" | base64 -w0 >"$out/openssl_envelope.b64"
}
der_of() {  # der_of FILE: the DER of a Base64 or DER file on standard output
  if base64 -d <"$1" >/dev/null 2>&1; then base64 -d <"$1"; else cat "$1"; fi
}
openssl_cms_verify() {  # openssl_cms_verify MESSAGE EXPECTED_CONTENT_FILE
  der_of "$1" >"$1.der" &&
    openssl cms -verify -inform DER -in "$1.der" -CAfile "$out/trusted.pem" -purpose any \
      -out "$1.content" &&
    cmp -s "$1.content" "$2"
}
openssl_cms_decrypt() {
  der_of "$out/enveloped.b64" >"$out/enveloped.der" &&
    openssl cms -decrypt -provider legacy -provider default -inform DER -in "$out/enveloped.der" \
      -recip "$out/km.pem" -inkey "$out/km.key" -out "$out/enveloped.content" &&
    [ "$(cat "$out/enveloped.content")" = "enveloped in the page" ]
}
openssl_crl_check() {
  openssl crl -inform DER -in "$pki/crls/yessign-crl.crl" -out "$out/ca-crl.pem" &&
    openssl verify -crl_check -CAfile "$out/root.pem" -untrusted "$out/ca.pem" -CRLfile "$out/ca-crl.pem" \
      "$sign_pem"
}
openssl_ocsp_status() {  # openssl_ocsp_status good|revoked
  openssl ocsp -issuer "$out/ca.pem" -cert "$sign_pem" -url "http://127.0.0.1:$ocsp_port/ocsp" \
    -VAfile "$out/ocsp/signer.pem" -no_nonce >"$out/ocsp-answer.txt" 2>&1
  grep -q ": $1" "$out/ocsp-answer.txt"
}
# After the page's revocation: the CRL the CA published in the directory
# lists user01's certificate, and OpenSSL refuses it with that CRL.
openssl_crl_revoked() {
  ldapsearch -x -LLL -o ldif-wrap=no -H "ldap://127.0.0.1:$ds_port" -b "cn=dp1p1,ou=dp,o=yessign,c=KR" \
    -s base "certificateRevocationList;binary" |
    awk '/^certificateRevocationList;binary::/ {print $2}' | base64 -d >"$out/published.crl" &&
    openssl crl -inform DER -in "$out/published.crl" -out "$out/published-crl.pem" || return 1
  ! openssl verify -crl_check -CAfile "$out/root.pem" -untrusted "$out/ca.pem" \
    -CRLfile "$out/published-crl.pem" "$sign_pem" >"$out/crl-verdict.txt" 2>&1 &&
    grep -q "certificate revoked" "$out/crl-verdict.txt"
}
# The set the CA issued through CMP: in the NPKI folder of the hard disk,
# signed by the yessign CA under the test root, for the CA's subject.
openssl_issued() {
  local cert
  cert=$(find "$programs/NPKI" -path "*$issued_dn*" -name signCert.der | head -n 1)
  [ -n "$cert" ] && [ -f "$(dirname "$cert")/signPri.key" ] &&
    $python "$here/test_pki_site.py" pem "$cert" >"$out/issued.pem" &&
    openssl verify -CAfile "$out/root.pem" -untrusted "$out/ca.pem" "$out/issued.pem" &&
    openssl x509 -in "$out/issued.pem" -noout -subject -nameopt RFC2253 | grep -q "CN=cmpuser,OU=AccreditedCA"
}
openssl_check() {  # openssl_check PAGE_STEP NAME COMMAND...: runs when the page step passed
  local step="$1" name="$2"
  shift 2
  if [ "$(page_result "$step")" = passed ]; then
    timed "openssl: $name" "$@"
  else
    record "openssl: $name" "not built" 0 "page step \"$step\" did not pass"
  fi
}

# ---- the job

start_xvfb || exit 1
trap cleanup EXIT  # start_xvfb set its own
timed "create Wine prefix" make_prefix
timed "install (Setup.exe, shipped Setup.ini)" install_product || { print_table; exit 1; }
timed "start test PKI (slapd, OCSP, CMP CA)" start_pki || { print_table; exit 1; }
timed "site configuration and user01's set" configure_site
timed "openssl: chain and key files" chain_files
timed "openssl: cms -encrypt (envelope for the page)" openssl_envelope
timed "openssl: verify -crl_check (before the revocation)" openssl_crl_check
timed "openssl: ocsp (good, before the revocation)" openssl_ocsp_status good
run_page before
openssl_check "issue certificate (CMP)" "verify (issued certificate)" openssl_issued
printf '%s' "signed in the page" >"$out/text.expected"
openssl_check "sign text" "cms -verify (text)" openssl_cms_verify "$out/signed_text.b64" "$out/text.expected"
openssl_check "sign file" "cms -verify (file)" openssl_cms_verify "$out/document.p7s" "$out/document.txt"
openssl_check "envelope to directory recipient" "cms -decrypt" openssl_cms_decrypt
# The page revoked user01's set through the control: the CA's CRL in the
# directory and its OCSP responder now say so to OpenSSL as well.
openssl_check "revoke certificate (CMP)" "verify -crl_check (the CA's CRL after the revocation)" \
  openssl_crl_revoked
openssl_check "revoke certificate (CMP)" "ocsp (revoked)" openssl_ocsp_status revoked
set_deleted() { [ ! -e "$programs/NPKI/yessign/USER/$user01/signPri.key" ]; }
timed "the revoked set left the hard disk" set_deleted
run_page after
pfx=$(find "$out" "$WINEPREFIX/drive_c/users" -name '*.pfx' -o -name '*.p12' 2>/dev/null | head -n 1)
openssl_check "export PKCS#12" "pkcs12 -info" openssl pkcs12 -info -in "${pfx:-/nonexistent}" -noout \
  -passin pass:Npki#Test01 -legacy

print_table
echo
echo "$failed failed"
[ "$failed" -eq 0 ]
