#!/usr/bin/env bash
# Makes the small certificates of the x509 tests with the OpenSSL command
# line: names with BMPString, TeletexString and multi-valued RDNs, one with
# every attribute the DN text knows, and two with the extensions the field
# accessors read. Run from this folder; the outputs are committed.
set -euo pipefail
cd "$(dirname "$0")/certs"
key=$(mktemp)
trap 'rm -f "$key" ./*.cnf' EXIT
openssl ecparam -name prime256v1 -genkey -noout -out "$key"

config() {  # config NAME STRING_MASK [extension lines...]
  local name=$1 mask=$2
  shift 2
  { printf '[req]\ndistinguished_name = dn\nstring_mask = %s\nprompt = no\n[dn]\n' "$mask"
    printf '[ext]\n'
    printf '%s\n' "$@"; } > "$name.cnf"
}

make() {  # make NAME SUBJECT [extra req options...]
  local name=$1 subject=$2
  shift 2
  openssl req -x509 -new -key "$key" -days 3650 -set_serial 1 -config "$name.cnf" -utf8 \
    -subj "$subject" "$@" -out "$name.pem"
}

hong=$(printf '\xed\x99\x8d\xea\xb8\xb8\xeb\x8f\x99')  # 홍길동
dev=$(printf '\xea\xb0\x9c\xeb\xb0\x9c')               # 개발

config bmp default 'basicConstraints = CA:FALSE'
make bmp "/C=KR/O=Corp/OU=$dev/CN=$hong" -extensions ext
config teletex MASK:0x14 'basicConstraints = CA:FALSE'
make teletex "/C=KR/O=Teletex Corp/CN=Hong" -extensions ext
config multi utf8only 'basicConstraints = CA:FALSE'
make multi "/C=KR/O=Corp/CN=Hong+OU=Dev/CN=Kim" -multivalue-rdn -extensions ext
config attributes utf8only 'basicConstraints = CA:FALSE'
make attributes "/DC=kr/DC=example/C=KR/ST=Seoul/L=Gangnam/street=1 Main St/O=Corp/OU=Dev/title=Dr/SN=Kim/GN=Gildong/initials=GD/generationQualifier=III/dnQualifier=q1/businessCategory=Gov/serialNumber=1234/CN=Hong/emailAddress=hong@example.kr" -extensions ext

config fields utf8only \
  'subjectKeyIdentifier = hash' \
  'authorityKeyIdentifier = keyid:always,issuer:always' \
  'certificatePolicies = 1.2.410.200004.5.2.1.2, 2.5.29.32.0' \
  'crlDistributionPoints = dp1, dp2' \
  'basicConstraints = critical, CA:TRUE' \
  'keyUsage = critical, keyCertSign, cRLSign' \
  '[dp1]' \
  'fullname = URI:ldap://dir.example.kr:389/cn=dp1p1%2Cou=crl%2Co=Corp%2Cc=KR, URI:http://crl.example.kr/dp1.crl' \
  '[dp2]' \
  'fullname = URI:ldap://dir.example.kr:389/cn=dp2p1%2Cou=crl%2Co=Corp%2Cc=KR, URI:http://crl.example.kr/dp2.crl'
make fields "/C=KR/O=Corp/CN=Fields CA" -extensions ext
config dirname_dp utf8only \
  'crlDistributionPoints = dp1' \
  '[dp1]' \
  'fullname = dirName:dp_dn' \
  '[dp_dn]' \
  'CN = crl1' \
  'O = Corp'
make dirname_dp "/C=KR/O=Corp/CN=Directory DP" -extensions ext

# Keys of other algorithms: RSA, and EC on secp160r1 (the toolkit's curve 7).
rsa_key=$(mktemp)
ec160_key=$(mktemp)
trap 'rm -f "$key" "$rsa_key" "$ec160_key" ./*.cnf' EXIT
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$rsa_key" 2>/dev/null
openssl ecparam -name secp160r1 -genkey -noout -out "$ec160_key"
config rsa utf8only 'basicConstraints = CA:FALSE'
openssl req -x509 -new -key "$rsa_key" -sha1 -days 3650 -set_serial 2 -config rsa.cnf \
  -subj "/C=KR/O=Corp/CN=RSA" -extensions ext -out rsa.pem
config ec160 utf8only 'basicConstraints = CA:FALSE'
openssl req -x509 -new -key "$ec160_key" -sha1 -days 3650 -set_serial 3 -config ec160.cnf \
  -subj "/C=KR/O=Corp/CN=EC 160" -extensions ext -out ec160.pem
