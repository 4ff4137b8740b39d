#!/usr/bin/env bash
# Runs the CryptoAPI medium's test program under Wine (the command after
# "--"), then has OpenSSL check what it signed through the provider:
# T_SignDataWithCSP's signature against user03's certificate, and the CMS
# message of the CryptoAPI road against the test PKI's chain.
#   with_openssl_checks.sh STANDIN_DLL -- command...
# The program finds the output folder in TK_CSP_OUT and the provider
# stand-in in TK_CSP_STANDIN (host paths).
set -uo pipefail
standin="$1"
shift
[ "${1:-}" = -- ] && shift
pki="$(cd "$(dirname "$0")/../../data/pki" && pwd)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

TK_CSP_OUT="$out" TK_CSP_STANDIN="$standin" "$@"
rc=$?
[ "$rc" -eq 0 ] || exit "$rc"

failed=0
check() {  # check NAME COMMAND...
  local name="$1"
  shift
  if "$@" >"$out/check.log" 2>&1; then
    echo "openssl: $name: passed"
  else
    echo "openssl: $name: FAILED"
    cat "$out/check.log"
    failed=$((failed + 1))
  fi
}
pem() { openssl x509 -inform DER -in "$pki/certs/$1.der" -out "$out/$1.pem"; }
pem user03-sign && pem npki-root && pem yessign-ca &&
  cat "$out/npki-root.pem" "$out/yessign-ca.pem" >"$out/trusted.pem" &&
  openssl x509 -in "$out/user03-sign.pem" -pubkey -noout >"$out/user03.pub" || exit 1
check "dgst -sha1 -verify (the provider's signature)" \
  openssl dgst -sha1 -verify "$out/user03.pub" -signature "$out/sign.sig" "$out/sign.data"
cms_verify() {
  openssl cms -verify -inform DER -in "$out/signed.p7" -CAfile "$out/trusted.pem" -purpose any \
    -out "$out/content" &&
    cmp -s "$out/content" "$out/signed.content"
}
check "cms -verify (the CryptoAPI road's message)" cms_verify
echo "$((2 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
