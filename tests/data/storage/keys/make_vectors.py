"""Writes pbe_vectors.txt: reference values for the password-based key
protection, computed independently of the toolkit (Python's hashlib, the
cryptography package's SEED, the OpenSSL command line's ARIA) with the test
PKI's DER writer and PKCS#12 derivation.

    /usr/bin/python3 tests/data/storage/keys/make_vectors.py

Sections (field "Kind"):
  pbkdf1  PBKDF1 with MD5 (code 5, IV = last key-length bytes of T) or SHA-1
          (codes 7 and 25, IV = SHA-1 of T after the key, 16 bytes)
  key     an EncryptedPrivateKeyInfo, its password, the privateKey octets
          and R (empty when the key carries none)
  p12kdf  the PKCS#12 derivation with SHA-1: password bytes, salt, purpose
          ID, count and the derived bytes"""

import hashlib
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "peers" / "pki"))

import key_files  # noqa: E402
from der import algorithm, bits, implicit, integer, octets, oid, seq, set_of  # noqa: E402

ARIA_CBC = "1.2.410.100001.1.20"
ARIA_PBKDF1 = "1.2.410.100001.1.24"
RSA = "1.2.840.113549.1.1.1"


def pbkdf1(code, password, salt, iterations, key_length):
    h = hashlib.md5 if code == 5 else hashlib.sha1
    t = h(password + salt[:8]).digest()
    for _ in range(iterations - 1):
        t = h(t).digest()
    key = t[:key_length]
    iv = hashlib.sha1(t[key_length:]).digest()[:16] if code in (7, 25) else t[-key_length:]
    return key, iv


def pad(data, block):
    n = block - len(data) % block
    return data + bytes([n]) * n


def aria_cbc(key, iv, plaintext):
    out = subprocess.run(["openssl", "enc", "-aria-128-cbc", "-nopad", "-K", key.hex(), "-iv", iv.hex()],
                         input=pad(plaintext, 16), capture_output=True, check=True)
    return out.stdout


def info(private_key, random):
    parts = [integer(0), algorithm(RSA, b"\x05\x00"), octets(private_key)]
    if random:
        parts.append(implicit(0, set_of(seq(oid(key_files.RANDOM_NUM), set_of(bits(random))))))
    return seq(*parts)


def aria_pbes2(password, plain, private_key):
    salt = hashlib.pbkdf2_hmac("sha1", password, private_key, 1, 16)
    key = hashlib.pbkdf2_hmac("sha1", password, salt, 1024, 16)
    iv = hashlib.sha256(b"aria iv").digest()[:16]
    kdf = algorithm(key_files.PBKDF2, seq(octets(salt), integer(1024), integer(16), algorithm(key_files.HMAC_SHA1)))
    params = seq(kdf, algorithm(ARIA_CBC, octets(iv)))
    return seq(algorithm(key_files.PBES2, params), octets(aria_cbc(key, iv, plain)))


def aria_pbkdf1(password, plain, private_key):
    salt = hashlib.sha1(password + private_key).digest()[:8]
    key, iv = pbkdf1(25, password, salt, 1024, 16)
    return seq(algorithm(ARIA_PBKDF1, seq(octets(salt), integer(1024))), octets(aria_cbc(key, iv, plain)))


def p12_seed_15(password, plain, private_key):
    """The PKCS#12 derivation under 1.2.410.200004.1.15, as shrouded keys use it."""
    salt = hashlib.sha256(b"p12 salt").digest()[:8]
    key = key_files.p12_kdf(password, salt, 1, 2000, 16)
    iv = key_files.p12_kdf(password, salt, 2, 2000, 16)
    data = key_files._cbc(key_files.algorithms.SEED, key, iv, plain)
    return seq(algorithm(key_files.SEED_CBC_WITH_SHA1, seq(octets(salt), integer(2000))), octets(data))


def field(name, value):
    return name + " = " + value if value else name + " ="


def main():
    lines = ["# Reference values for the password-based key protection, written by",
             "# make_vectors.py (do not edit). Fields: Kind (pbkdf1, key or p12kdf), and",
             "# pbkdf1: Code, Password, Salt, Iterations, KeyLength (numbers), Key, IV;",
             "# key: Scheme (a word), Password, Encrypted, PrivateKey, Random;",
             "# p12kdf: Password, Salt, Id, Iterations (numbers), Bytes.", ""]
    for code, pw, salt, count, key_length in [
            (5, b"password", bytes(range(8)), 1, 8),
            (5, b"", bytes(range(12)), 1000, 8),
            (7, b"Npki#Test01", bytes(range(8, 20)), 1024, 16),
            (7, "한글암호".encode("cp949"), b"\xff" * 8, 1, 16),
            (25, b"aria", b"saltsalt", 2048, 16)]:
        key, iv = pbkdf1(code, pw, salt, count, key_length)
        lines += ["Kind = pbkdf1", "Code = %d" % code, field("Password", pw.hex()), "Salt = " + salt.hex(),
                  "Iterations = %d" % count, "KeyLength = %d" % key_length, "Key = " + key.hex(),
                  "IV = " + iv.hex(), ""]
    for pw, salt, purpose, count, n in [
            ("한글암호".encode("cp949"), bytes(range(8)), 1, 2000, 24),
            (b"", bytes(range(64)), 3, 1, 20),
            (b"smeg", bytes(range(70)), 2, 1000, 8),
            (b"Npki#Test06", b"\xff" * 8, 1, 1024, 61)]:
        lines += ["Kind = p12kdf", field("Password", pw.hex()), "Salt = " + salt.hex(), "Id = %d" % purpose,
                  "Iterations = %d" % count, "Bytes = " + key_files.p12_kdf(pw, salt, purpose, count, n).hex(), ""]
    private_key = hashlib.sha512(b"not a real key").digest()
    random = hashlib.sha1(b"vid random").digest()
    for scheme, make, pw, r in [("pbes2-aria", aria_pbes2, b"Aria#Pass1", random),
                                ("pbkdf1-aria", aria_pbkdf1, b"Aria#Pass2", b""),
                                ("p12-seed-15", p12_seed_15, b"P12#Pass", b"")]:
        plain = info(private_key, r)
        lines += ["Kind = key", "Scheme = " + scheme, field("Password", pw.hex()),
                  "Encrypted = " + make(pw, plain, private_key).hex(), "PrivateKey = " + private_key.hex(),
                  field("Random", r.hex()), ""]
    (HERE / "pbe_vectors.txt").write_text("\n".join(lines).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
