#!/usr/bin/python3
"""Writes tests/data/x509/wtls_certs.txt: WTLS certificates built byte by
byte with Python's struct from the WAP WTLS format, and what the toolkit
must make of them. Curve constants are those of SEC 2 (sect163k1) and ANSI
X9.62 (c2pnb163v1); the DER RSA public keys come from Python's
cryptography. Run from the project root with Debian's /usr/bin/python3:

    /usr/bin/python3 tests/foundation/x509/make_wtls_certs.py

Fields (one paragraph per certificate):
  Name           what the case shows
  Cert           the input bytes (a certificate, perhaps followed by other bytes)
  Result         ok, or refused when the decoder must refuse the input
  Consumed       the bytes the decoder reads (ok only)
  RoundTrip      equal when writing the decoded record gives back the bytes read
  Version, SignatureAlgorithm, Issuer, Subject, NotBefore, NotAfter, KeyAlgorithm
                 the viewer's texts, hex of their code-page-949 bytes
  PublicKey, Signature
                 the viewer's hex texts as words
  CurveId, Sect163k1, C2pnb163v1
                 the curve of the key and the answers of the two recognisers
                 (EC parameters only), as signed numbers
"""
import os
import struct

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "data", "x509", "wtls_certs.txt")


def u8(v):
    return struct.pack(">B", v)


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def opaque8(b):
    return u8(len(b)) + b


def opaque16(b):
    return u16(len(b)) + b


def text_id(name, charset=106):  # 106: UTF-8 (IANA)
    return u8(1) + u16(charset) + opaque8(name)


def binary_id(b):
    return u8(2) + opaque8(b)


def key_hash_id(h):
    return u8(254) + h


def x509_name_id(der):
    return u8(255) + opaque8(der)


NULL_ID = u8(0)

SECT163K1 = {
    "field": u8(2) + u16(163) + u8(3) + u16(7) + u16(6) + u16(3),
    "a": bytes(20) + b"\x01",
    "b": bytes(20) + b"\x01",
    "seed": b"",
    "base": bytes.fromhex("0402fe13c0537bbc11acaa07d793de4e6d5e5c94eee8"
                          "0289070fb05d38ff58321f2e800536d538ccdaa3d9"),
    "order": bytes.fromhex("04000000000000000000020108a2e0cc0d99f8a5ef"),
    "cofactor": b"\x02",
}
C2PNB163V1 = {
    "field": u8(2) + u16(163) + u8(3) + u16(8) + u16(2) + u16(1),
    "a": bytes.fromhex("072546b5435234a422e0789675f432c89435de5242"),
    "b": bytes.fromhex("00c9517d06d5240d3cff38c74b20b6cd4d6f9dd4d9"),
    "seed": bytes.fromhex("d2c0fb15760860def1eef4d696e6768756151754"),
    "base": bytes.fromhex("0407af69989546103d79329fcc3d74880f33bbe803cb"
                          "01ec23211b5966adea1d3f87f7ea5848aef0b7ca9f"),
    "order": bytes.fromhex("0400000000000000000001e60fc8821cc74daeafc1"),
    "cofactor": b"\x02",
}


def ec_params(c, **changes):
    c = dict(c, **changes)
    return (c["field"] + opaque8(c["a"]) + opaque8(c["b"]) + opaque8(c["seed"]) +
            opaque8(c["base"]) + opaque8(c["order"]) + opaque8(c["cofactor"]))


def explicit(contents, length=None):
    """Parameter index 255 and a set whose length counts its own two bytes."""
    return u8(255) + u16(len(contents) + 2 if length is None else length) + contents


def tbs(sig_alg, issuer, subject, key_type, params, key, version=1,
        not_before=946684800, not_after=1262304000):
    return (u8(version) + u8(sig_alg) + issuer + u32(not_before) + u32(not_after) + subject +
            u8(key_type) + params + key)


def cert(tbs_bytes, signature=None):
    return tbs_bytes + (opaque16(signature) if signature is not None else b"")


def rsa_der(e, n):
    return rsa.RSAPublicNumbers(e, n).public_key().public_bytes(
        serialization.Encoding.DER, serialization.PublicFormat.PKCS1)


def text_hex(s):
    return s.encode("cp949").hex()


def minus(v):
    return str(v)


MODULUS = int("c3" + "5a" * 126 + "a5", 16)  # 128 octets, odd
RSA_KEY = opaque16(b"\x01\x00\x01") + opaque16(MODULUS.to_bytes(128, "big"))
POINT = bytes.fromhex("0402fe13c0537bbc11acaa07d793de4e6d5e5c94eee8"
                      "0289070fb05d38ff58321f2e800536d538ccdaa3d9")
SIGNATURE = bytes(range(128))
KOREAN = "홍길동"


def case(name, data, **fields):
    return [("Name", name), ("Cert", data.hex())] + list(fields.items())


def viewer(version, sig_name, issuer, subject, key_name, public_key, signature,
           not_before="2000-01-01 09:00:00", not_after="2010-01-01 09:00:00"):
    return {
        "Version": text_hex("Version %d" % version),
        "SignatureAlgorithm": text_hex(sig_name),
        "Issuer": text_hex(issuer),
        "Subject": text_hex(subject),
        "NotBefore": text_hex(not_before),
        "NotAfter": text_hex(not_after),
        "KeyAlgorithm": text_hex(key_name),
        "PublicKey": public_key.hex(),
        "Signature": signature.hex(),
    }


def main():
    cases = []
    rsa_cert = cert(tbs(2, text_id(b"Travo CA"), text_id(KOREAN.encode()), 2, u8(0), RSA_KEY),
                    SIGNATURE)
    cases.append(case(
        "rsa_sha, text identifiers, a 128-octet modulus, followed by other bytes",
        rsa_cert + b"\xde\xad\xbe\xef\x00", Result="ok", Consumed=str(len(rsa_cert)),
        RoundTrip="equal", CurveId="0",
        **viewer(1, "sha1WithRSAEncryption", "Travo CA", KOREAN, "rsaEncryption",
                 rsa_der(65537, MODULUS), SIGNATURE)))

    dh = u8(2) + opaque16(b"\x17" * 16) + opaque16(b"\x02")
    anonymous = cert(tbs(0, key_hash_id(bytes(range(20))), NULL_ID, 3, explicit(dh),
                         opaque8(POINT), not_before=0, not_after=2**32 - 1))
    cases.append(case(
        "anonymous, key-hash issuer, null subject, ECDH key with DH parameters",
        anonymous, Result="ok", Consumed=str(len(anonymous)), RoundTrip="equal", CurveId="-1",
        **viewer(1, "알수 없는 서명알고리즘", "", "", "id_ecPublicKey", POINT, b"",
                 not_before="1970-01-01 09:00:00", not_after="2106-02-07 15:28:15")))

    for name, curve, curve_id, k1_step, c2_step in (
            ("sect163k1", SECT163K1, "3", "1", "-4"),
            ("c2pnb163v1", C2PNB163V1, "5", "-4", "1")):
        data = cert(tbs(1, binary_id(b"\x01\x02bin"), x509_name_id(bytes.fromhex(
            "300d310b300906035504061302 4b52".replace(" ", ""))), 4,
            explicit(ec_params(curve)), opaque8(POINT), version=2), b"\x30\x06\x02\x01\x01\x02\x01\x02")
        cases.append(case(
            "ecdsa_sha with the explicit parameters of " + name, data, Result="ok",
            Consumed=str(len(data)), RoundTrip="equal", CurveId=curve_id, Sect163k1=k1_step,
            C2pnb163v1=c2_step,
            **viewer(2, "ecdsa_with_sha1", "\x01\x02bin", "0\r1\x0b0\t\x06\x03U\x04\x06\x13\x02KR",
                     "id_ecPublicKey", POINT, b"\x30\x06\x02\x01\x01\x02\x01\x02")))

    def ec_case(name, params, curve_id, k1_step, c2_step, length=None, round_trip="equal"):
        data = cert(tbs(1, NULL_ID, NULL_ID, 4, explicit(params, length), opaque8(POINT)), b"\x00")
        cases.append(case(name, data, Result="ok", Consumed=str(len(data)), RoundTrip=round_trip,
                          CurveId=curve_id, Sect163k1=k1_step, C2pnb163v1=c2_step))

    ec_case("c2pnb163v1 without its seed", ec_params(C2PNB163V1, seed=b""), "-1", "-4", "-11")
    ec_case("sect163k1 with cofactor 4", ec_params(SECT163K1, cofactor=b"\x04"), "-1", "-16", "-4")
    ec_case("sect163k1 with a 20-octet order", ec_params(SECT163K1, order=SECT163K1["order"][1:]),
            "-1", "-13", "-4")
    ec_case("c2pnb163v1 with another seed",
            ec_params(C2PNB163V1, seed=bytes(20)), "-1", "-4", "-12")
    ec_case("trinomial basis", ec_params(SECT163K1, field=u8(2) + u16(163) + u8(2) + u16(7)),
            "-1", "-3", "-3")
    ec_case("normal basis", ec_params(SECT163K1, field=u8(2) + u16(163) + u8(1)), "-1", "-3",
            "-3")
    ec_case("polynomial basis", ec_params(
        SECT163K1, field=u8(2) + u16(163) + u8(4) + opaque8(bytes.fromhex("0800000000000000000000000000000000000000c9"))),
        "-1", "-3", "-3")
    ec_case("prime field", ec_params(SECT163K1, field=u8(1) + opaque8(b"\xff" * 20)), "-1", "-1",
            "-1")
    ec_case("m 233", ec_params(SECT163K1, field=u8(2) + u16(233) + u8(3) + u16(7) + u16(6) + u16(3)),
            "-1", "-2", "-2")
    ec_case("a parameter-set length that the reader keeps but does not use",
            ec_params(SECT163K1), "3", "1", "-4", length=7, round_trip="differs")

    rsa_in_set = cert(tbs(2, NULL_ID, NULL_ID, 2, explicit(b""), RSA_KEY), b"\x01")
    cases.append(case("an RSA key with an explicit (empty) parameter set", rsa_in_set,
                      Result="ok", Consumed=str(len(rsa_in_set)), RoundTrip="equal", CurveId="0"))

    def refused(name, data):
        cases.append(case(name, data, Result="refused"))

    refused("signature algorithm 3", cert(tbs(3, NULL_ID, NULL_ID, 2, u8(0), RSA_KEY), b"\x01"))
    refused("identifier type 3", cert(tbs(2, u8(3) + opaque8(b"x"), NULL_ID, 2, u8(0), RSA_KEY),
                                      b"\x01"))
    refused("public key type 5", cert(tbs(2, NULL_ID, NULL_ID, 5, u8(0), RSA_KEY), b"\x01"))
    refused("a parameter set for public key type 1",
            cert(tbs(2, NULL_ID, NULL_ID, 1, explicit(b""), RSA_KEY), b"\x01"))
    refused("field type 3", cert(tbs(1, NULL_ID, NULL_ID, 4, explicit(
        ec_params(SECT163K1, field=u8(3))), opaque8(POINT)), b"\x01"))
    refused("basis type 5", cert(tbs(1, NULL_ID, NULL_ID, 4, explicit(
        ec_params(SECT163K1, field=u8(2) + u16(163) + u8(5))), opaque8(POINT)), b"\x01"))
    refused("a signature whose length runs past the input", rsa_cert[:-1])
    refused("a key hash cut short", tbs(0, u8(254) + bytes(19), b"", 0, b"", b""))
    refused("an identifier name longer than the input", u8(1) + u8(2) + u8(1) + u16(106) + u8(200)
            + b"short")

    with open(OUT, "w", encoding="ascii") as f:
        f.write("# Made by tests/foundation/x509/make_wtls_certs.py; the script's docstring lists\n"
                "# the fields. Do not edit by hand.\n\n")
        f.write("\n\n".join("\n".join("%s = %s" % kv for kv in c) for c in cases) + "\n")
    print("%d certificates" % len(cases))


if __name__ == "__main__":
    main()
