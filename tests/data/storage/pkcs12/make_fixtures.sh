#!/bin/sh
# Writes the PKCS#12 files of other products that the portable tests read,
# with the OpenSSL command line (3.0), from user01's signing set of the
# test PKI. Each run draws new salts, so the bytes change; the tests check
# contents, not bytes. Passwords are test-only.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
pki="$here/../../pki"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl pkey -inform DER -in "$pki/keys/user01-sign.p8" -out "$work/key.pem"
openssl x509 -inform DER -in "$pki/certs/user01-sign.der" -out "$work/cert.pem"
openssl x509 -inform DER -in "$pki/certs/yessign-ca.der" -out "$work/ca.pem"
openssl x509 -inform DER -in "$pki/certs/npki-root.der" >> "$work/ca.pem"
export_p12() {  # name password options...
  name=$1; pass=$2; shift 2
  printf '%s' "$pass" > "$work/pass"
  openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -certfile "$work/ca.pem" \
    -passout "file:$work/pass" -out "$here/$name" "$@"
}
# RC2-40 certificates, triple-DES key, HMAC-SHA1 MAC.
export_p12 legacy-mac.p12 'Npki#P12' -legacy
# No MAC, certificates in plain data beside the key.
export_p12 plain-certs-nomac.p12 'Npki#P12' -legacy -nomac -certpbe NONE
# Triple DES for both, MAC with 2048 iterations.
export_p12 3des-both.p12 'Npki#P12' -legacy -certpbe PBE-SHA1-3DES -maciter
# OpenSSL 3's own default: PBES2 with AES-256 and a SHA-256 MAC.
export_p12 pbes2-sha256mac.p12 'Npki#P12'
# A Korean password as the system code page (CP949) spells it.
export_p12 korean-password.p12 "$(printf '\354\235\270\354\246\235\354\204\234\354\225\224\355\230\2701' | iconv -f UTF-8 -t CP949)" -legacy
# Certificates without key.
export_p12 cert-only.p12 'Npki#P12' -legacy -nokeys
