#!/bin/sh
# Makes the messages of tests/data/asn1/messages with the OpenSSL command
# line: CMS and PKCS #7 (signed with and without attributes, enveloped for
# several kinds of recipient, digested, encrypted), OCSP requests and
# responses, PKCS #12 files and CMP exchanges with OpenSSL's mock server.
# Run once; the outputs are committed. Each file is named <PDU>-<what>.der
# after the PDU number it decodes as.
set -eu
out=$(cd "$(dirname "$0")" && pwd)/messages
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
rm -f "$out"/*.der

ec_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
rsa_key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$1" 2>/dev/null; }

# A throwaway CA (EC) and three users: RSA (signing, key transport), EC
# (key agreement) and an OCSP responder.
cat > ext.cnf <<'CNF'
[user]
basicConstraints = CA:false
keyUsage = critical, digitalSignature, keyEncipherment, keyAgreement
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[server]
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
[responder]
extendedKeyUsage = OCSPSigning
subjectKeyIdentifier = hash
CNF
ec_key ca.key
openssl req -x509 -new -key ca.key -subj "/C=KR/O=Test/CN=Test CA" -days 3650 \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" -out ca.crt
serial=1
issue() { # key subject extensions out
  openssl req -new -key "$1" -subj "$2" -out req.csr
  openssl x509 -req -in req.csr -CA ca.crt -CAkey ca.key -set_serial $serial -days 3650 -extfile ext.cnf \
    -extensions "$3" -out "$4" 2>/dev/null
  serial=$((serial + 1))
}
rsa_key user.key
issue user.key "/C=KR/O=Test/CN=Hong Gildong" user user.crt
ec_key user2.key
issue user2.key "/C=KR/O=Test/CN=Kim Cheolsu" user user2.crt
ec_key ocsp.key
issue ocsp.key "/C=KR/O=Test/CN=Test OCSP" responder ocsp.crt
ec_key srv.key
issue srv.key "/C=KR/O=Test/CN=Test CMP" server srv.crt
printf 'Signed and enveloped content.\n' > content.txt

# ---- CMS and PKCS #7
cms() { openssl cms "$@" -binary -outform DER; }
cms -sign -in content.txt -signer user.crt -inkey user.key -md sha256 -nodetach -certfile ca.crt \
  -out "$out/125-cms-signed-attributes.der"
cms -sign -in content.txt -signer user.crt -inkey user.key -md sha1 -noattr -nodetach \
  -out "$out/125-cms-signed-no-attributes.der"
cms -sign -in content.txt -signer user2.crt -inkey user2.key -md sha256 -keyid -nocerts \
  -out "$out/125-cms-signed-detached-keyid.der"
mkdir -p db && : > db/index.txt && echo 01 > db/crlnumber
printf '[ca]\ndefault_ca = d\n[d]\ndatabase = db/index.txt\ncrlnumber = db/crlnumber\ndefault_md = sha256\n' > ca.cnf
openssl ca -gencrl -keyfile ca.key -cert ca.crt -out ca.crl -config ca.cnf -crldays 30 2>/dev/null
openssl crl2pkcs7 -in ca.crl -certfile ca.crt -outform DER -out "$out/125-p7-certs-and-crl.der"
cms -encrypt -in content.txt -recip user.crt -aes128 -out "$out/125-cms-enveloped-ktri.der"
cms -encrypt -in content.txt -recip user.crt -keyid -des3 -out "$out/125-cms-enveloped-ktri-keyid-3des.der"
cms -encrypt -in content.txt -recip user2.crt -aes128 -out "$out/125-cms-enveloped-kari.der"
cms -encrypt -in content.txt -secretkey 000102030405060708090a0b0c0d0e0f -secretkeyid 0a0b -aes128 \
  -out "$out/125-cms-enveloped-kekri.der"
cms -encrypt -in content.txt -pwri_password secret -aes128 -out "$out/125-cms-enveloped-pwri.der"
cms -encrypt -in content.txt -recip user.crt -rc2-40 -provider legacy -provider default \
  -out "$out/125-cms-enveloped-rc2.der"
cms -digest_create -in content.txt -md sha256 -out "$out/125-cms-digested.der"
cms -EncryptedData_encrypt -in content.txt -aes128 -secretkey 000102030405060708090a0b0c0d0e0f \
  -out "$out/125-cms-encrypted.der"

# ---- OCSP: a nonce request, a signed request, responses from the CA and
# from a delegated responder named by key, for a good and a revoked
# certificate.
mkdir -p ocspdb
printf 'V\t351231000000Z\t\t01\tunknown\t/C=KR/O=Test/CN=Hong Gildong\n' > ocspdb/index.txt
printf 'R\t351231000000Z\t240101000000Z,keyCompromise\t02\tunknown\t/C=KR/O=Test/CN=Kim Cheolsu\n' >> ocspdb/index.txt
openssl ocsp -issuer ca.crt -cert user.crt -reqout "$out/169-ocsp-request-nonce.der"
openssl ocsp -sha256 -issuer ca.crt -cert user.crt -cert user2.crt -no_nonce -signer user.crt -signkey user.key \
  -reqout "$out/169-ocsp-request-signed.der"
openssl ocsp -index ocspdb/index.txt -rsigner ca.crt -rkey ca.key -CA ca.crt \
  -reqin "$out/169-ocsp-request-nonce.der" -respout "$out/171-ocsp-response-good.der" -ndays 7
openssl ocsp -index ocspdb/index.txt -rsigner ocsp.crt -rkey ocsp.key -CA ca.crt -resp_key_id \
  -reqin "$out/169-ocsp-request-signed.der" -respout "$out/171-ocsp-response-revoked-bykey.der"

# ---- PKCS #12: the legacy algorithms (RC2-40 certificates, 3DES key) with
# a MAC, and one with nothing encrypted and no MAC.
openssl pkcs12 -export -legacy -in user.crt -inkey user.key -certfile ca.crt -name "Hong Gildong" \
  -passout pass:test -out "$out/177-p12-legacy.der"
openssl pkcs12 -export -in user.crt -inkey user.key -keypbe NONE -certpbe NONE -nomac -passout pass: \
  -out "$out/177-p12-plain-no-mac.der"

# ---- CMP with OpenSSL's mock server (pvno 2): an issue protected by a
# password-based MAC, an update protected by signatures, a key-policy style
# general message, an error reply, a revocation and a polled request.
mac() {  # protected by a password-based MAC both ways
  openssl cmp -use_mock_srv -srv_ref 1234 -srv_secret pass:test -ref 1234 -secret pass:test \
    -rsp_cert user.crt -rsp_capubs ca.crt "$@" >/dev/null 2>&1
}
sig() {  # protected by signatures both ways
  openssl cmp -use_mock_srv -srv_cert srv.crt -srv_key srv.key -srv_trusted ca.crt -trusted ca.crt \
    -cert user.crt -key user.key -rsp_cert user.crt "$@" >/dev/null 2>&1
}
mac -cmd ir -newkey user.key -subject "/CN=Hong Gildong" -certout new.crt \
  -reqout "$out/54-cmp-ir.der,$out/54-cmp-certconf.der" -rspout "$out/54-cmp-ip.der,$out/54-cmp-pkiconf.der"
sig -cmd kur -newkey user.key -certout new.crt -implicit_confirm -grant_implicitconf \
  -reqout "$out/54-cmp-kur.der" -rspout "$out/54-cmp-kup.der"
sig -cmd genm -infotype signKeyPairTypes -reqout "$out/54-cmp-genm.der" -rspout "$out/54-cmp-genp.der"
sig -cmd ir -newkey user.key -subject "/CN=Hong Gildong" -certout new.crt -send_error \
  -rspout "$out/54-cmp-error.der" || true
sig -cmd rr -oldcert user.crt -revreason 1 -reqout "$out/54-cmp-rr.der" -rspout "$out/54-cmp-rp.der"
sig -cmd cr -newkey user.key -subject "/CN=Hong Gildong" -poll_count 1 -check_after 0 -certout new.crt \
  -implicit_confirm -grant_implicitconf -reqout "$out/54-cmp-cr.der,$out/54-cmp-pollreq.der" \
  -rspout "$out/54-cmp-pollrep.der,$out/54-cmp-cp.der"
openssl req -new -key user.key -subj "/C=KR/O=Test/CN=Hong Gildong" -out user.csr
sig -cmd p10cr -csr user.csr -certout new.crt -implicit_confirm -grant_implicitconf -reqout "$out/54-cmp-p10cr.der"

ls -l "$out"
