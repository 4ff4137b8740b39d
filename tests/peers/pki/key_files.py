"""Password-protected private-key files (PKCS#8 EncryptedPrivateKeyInfo) in
the schemes of the Korean PKIs, written the way the toolkit writes them:
salts and IVs follow from the password and the key (or from a seed where
the toolkit draws them at random), so re-running gives the same bytes.

Schemes:
  seed-pbkdf1     1.2.410.200004.1.15 (seedCBCWithSHA1): PBKDF1-SHA1,
                  key = T[0:16], IV = SHA-1(T[16:20])[0:16], SEED-CBC
  seed-fixed-iv   1.2.410.200004.1.4 as the whole algorithm: the same key,
                  the fixed IV "4719305862714036"
  pbes2-seed      PBES2, PBKDF2-HMAC-SHA1, seedCBC
  pbes2-3des      PBES2, PBKDF2-HMAC-SHA1, des-ede3-cbc
  p12-seed        1.2.410.200004.1.4.2: the PKCS#12 derivation (SHA-1),
                  SEED-CBC
  p12-3des        pbeWithSHAAnd3-KeyTripleDES-CBC
The plaintext is always a DER PrivateKeyInfo; randomNum (the VID random R)
rides in its attributes when the owner has one."""

import hashlib
import warnings

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, modes

from cryptography.hazmat.primitives.ciphers import algorithms
from cryptography.utils import CryptographyDeprecationWarning

# SEED is a legacy cipher to cryptography; the Korean schemes need it.
warnings.filterwarnings("ignore", category=CryptographyDeprecationWarning)

from der import algorithm, bits, explicit, implicit, integer, octets, oid, seq, set_of

SEED_CBC_WITH_SHA1 = "1.2.410.200004.1.15"
SEED_CBC = "1.2.410.200004.1.4"
SEED_P12 = "1.2.410.200004.1.4.2"
PBE_SHA_3DES = "1.2.840.113549.1.12.1.3"
PBES2 = "1.2.840.113549.1.5.13"
PBKDF2 = "1.2.840.113549.1.5.12"
HMAC_SHA1 = "1.2.840.113549.2.7"
DES_EDE3_CBC = "1.2.840.113549.3.7"
RANDOM_NUM = "1.2.410.200004.10.1.1.3"
FIXED_IV = b"4719305862714036"

SCHEMES = ("seed-pbkdf1", "seed-fixed-iv", "pbes2-seed", "pbes2-3des", "p12-seed", "p12-3des")


def private_key_info(key, random=None):
    """PrivateKeyInfo {0, algorithm, privateKey, [0] {randomNum R} when R is given}."""
    parts = [integer(0), key.private_key_algorithm(), octets(key.private_key_octets())]
    if random is not None:
        parts.append(implicit(0, set_of(seq(oid(RANDOM_NUM), set_of(bits(random))))))
    return seq(*parts)


def bare_private_key_info(key):
    return private_key_info(key)


def _cbc(cipher, key, iv, plaintext):
    block = cipher.block_size
    padder = padding.PKCS7(block).padder()
    data = padder.update(plaintext) + padder.finalize()
    enc = Cipher(cipher(key), modes.CBC(iv)).encryptor()
    return enc.update(data) + enc.finalize()


def _pbkdf1_seed(password, salt, iterations):
    t = hashlib.sha1(password + salt[:8]).digest()
    for _ in range(iterations - 1):
        t = hashlib.sha1(t).digest()
    return t[:16], hashlib.sha1(t[16:]).digest()[:16]


def p12_kdf(password, salt, purpose, iterations, length):
    """RFC 7292 appendix B.2 with SHA-1; the password as 00 xx per byte and two zero bytes."""
    v, u = 64, 20
    p = b"".join(b"\x00" + bytes([c]) for c in password) + b"\x00\x00"
    d = bytes([purpose]) * v

    def stretch(data):
        if not data:
            return b""
        n = v * ((len(data) + v - 1) // v)
        return (data * (n // len(data) + 1))[:n]

    i = bytearray(stretch(salt) + stretch(p))
    out = b""
    while True:
        a = hashlib.sha1(d + bytes(i)).digest()
        for _ in range(iterations - 1):
            a = hashlib.sha1(a).digest()
        out += a
        if len(out) >= length:
            return out[:length]
        b = int.from_bytes((a * (v // u + 1))[:v], "big") + 1
        for j in range(0, len(i), v):
            block = (int.from_bytes(i[j:j + v], "big") + b) % (1 << (8 * v))
            i[j:j + v] = block.to_bytes(v, "big")


def encrypt(scheme, plaintext_info, key_octets, password, seed, iterations=1024):
    """The EncryptedPrivateKeyInfo DER of a PrivateKeyInfo under a scheme.

    key_octets (the privateKey octets) and the password fix the salt as the
    toolkit derives it; `seed` fixes what the toolkit would draw at random
    (PBES2 IVs, the PKCS#12 salts)."""
    pw = password.encode("utf-8")
    drawn = hashlib.sha256(b"protection " + seed.encode()).digest()
    if scheme in ("seed-pbkdf1", "seed-fixed-iv"):
        salt = hashlib.sha1(pw + key_octets).digest()[:8]
        key, iv = _pbkdf1_seed(pw, salt, iterations)
        if scheme == "seed-fixed-iv":
            iv = FIXED_IV
        data = _cbc(algorithms.SEED, key, iv, plaintext_info)
        algo = SEED_CBC_WITH_SHA1 if scheme == "seed-pbkdf1" else SEED_CBC
        return seq(algorithm(algo, seq(octets(salt), integer(iterations))), octets(data))
    if scheme in ("pbes2-seed", "pbes2-3des"):
        key_length = 16 if scheme == "pbes2-seed" else 24
        salt = hashlib.pbkdf2_hmac("sha1", pw, key_octets, 1, key_length)
        key = hashlib.pbkdf2_hmac("sha1", pw, salt, iterations, key_length)
        if scheme == "pbes2-seed":
            iv, cipher, scheme_oid = drawn[:16], algorithms.SEED, SEED_CBC
        else:
            iv, cipher, scheme_oid = drawn[:8], algorithms.TripleDES, DES_EDE3_CBC
        data = _cbc(cipher, key, iv, plaintext_info)
        kdf = algorithm(PBKDF2, seq(octets(salt), integer(iterations), integer(key_length), algorithm(HMAC_SHA1)))
        params = seq(kdf, algorithm(scheme_oid, octets(iv)))
        return seq(algorithm(PBES2, params), octets(data))
    if scheme in ("p12-seed", "p12-3des"):
        salt = drawn[:8]
        iterations = 2000 if scheme == "p12-seed" else iterations
        if scheme == "p12-seed":
            key_length, iv_length, cipher, algo = 16, 16, algorithms.SEED, SEED_P12
        else:
            key_length, iv_length, cipher, algo = 24, 8, algorithms.TripleDES, PBE_SHA_3DES
        key = p12_kdf(pw, salt, 1, iterations, key_length)
        iv = p12_kdf(pw, salt, 2, iterations, iv_length)
        data = _cbc(cipher, key, iv, plaintext_info)
        return seq(algorithm(algo, seq(octets(salt), integer(iterations))), octets(data))
    raise ValueError("unknown scheme " + scheme)


__all__ = ["SCHEMES", "private_key_info", "encrypt", "p12_kdf", "explicit"]
