#!/usr/bin/python3
"""Writes tests/data/pubkey/eckcdsa.txt and tests/data/pubkey/ec-encrypt.txt:
EC-KCDSA signatures and elliptic-curve ciphertexts on the six curves,
computed by a reference model of the schemes' equations written here
independently of the C++ code. Run once from the repository root with
Debian's /usr/bin/python3; the output is committed. Deterministic (fixed
seed).

The model does its own modular arithmetic, HAS-160 (written from the
standard and checked against tests/vectors/hashes/has160.txt before
anything is written), the value generator, the mask and the signature
layout. OpenSSL, through Python's cryptography package, is used only for
point multiplication: public keys and k G from derive_private_key, and the
shared value x(h k Q) from ECDH with the scalar h k mod n."""

import hashlib
import os
import random
import struct

from cryptography.hazmat.primitives.asymmetric import ec

rng = random.Random(20261214)

# --- HAS-160 -----------------------------------------------------------------

MASK = 0xFFFFFFFF


def rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & MASK


HAS_ORDER = [
    [18, 0, 1, 2, 3, 19, 4, 5, 6, 7, 16, 8, 9, 10, 11, 17, 12, 13, 14, 15],
    [18, 3, 6, 9, 12, 19, 15, 2, 5, 8, 16, 11, 14, 1, 4, 17, 7, 10, 13, 0],
    [18, 12, 5, 14, 7, 19, 0, 9, 2, 11, 16, 4, 13, 6, 15, 17, 8, 1, 10, 3],
    [18, 7, 2, 13, 8, 19, 3, 14, 9, 4, 16, 15, 10, 5, 0, 17, 11, 6, 1, 12],
]
HAS_EXTRA = [
    [[0, 1, 2, 3], [4, 5, 6, 7], [8, 9, 10, 11], [12, 13, 14, 15]],
    [[3, 6, 9, 12], [15, 2, 5, 8], [11, 14, 1, 4], [7, 10, 13, 0]],
    [[12, 5, 14, 7], [0, 9, 2, 11], [4, 13, 6, 15], [8, 1, 10, 3]],
    [[7, 2, 13, 8], [3, 14, 9, 4], [15, 10, 5, 0], [11, 6, 1, 12]],
]
HAS_ROT = [5, 11, 7, 15, 6, 13, 8, 14, 7, 12, 9, 11, 8, 15, 6, 12, 9, 14, 5, 13]
HAS_ROT_B = [10, 17, 25, 30]
HAS_K = [0, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC]
HAS_F = [
    lambda x, y, z: (x & y) | (~x & z),
    lambda x, y, z: x ^ y ^ z,
    lambda x, y, z: y ^ (x | (~z & MASK)),
    lambda x, y, z: x ^ y ^ z,
]


def has160(data):
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
    padded = data + b"\x80" + b"\x00" * ((55 - len(data)) % 64) + struct.pack("<Q", 8 * len(data))
    for off in range(0, len(padded), 64):
        x = list(struct.unpack("<16I", padded[off:off + 64])) + [0] * 4
        a, b, c, d, e = h
        for rnd in range(4):
            for i, group in enumerate(HAS_EXTRA[rnd]):
                x[16 + i] = x[group[0]] ^ x[group[1]] ^ x[group[2]] ^ x[group[3]]
            for j in range(20):
                t = (rotl(a, HAS_ROT[j]) + (HAS_F[rnd](b, c, d) & MASK) + e + x[HAS_ORDER[rnd][j]] + HAS_K[rnd]) & MASK
                a, b, c, d, e = t, a, rotl(b, HAS_ROT_B[rnd]), c, d
        h = [(v + w) & MASK for v, w in zip(h, [a, b, c, d, e])]
    return struct.pack("<5I", *h)


def read_paragraphs(path):
    cases, case = [], {}
    for line in open(path):
        line = line.strip()
        if line.startswith("#"):
            continue
        if not line:
            if case:
                cases.append(case)
            case = {}
            continue
        name, _, value = line.partition(" =")
        case[name] = value.strip()
    if case:
        cases.append(case)
    return cases


def check_has160():
    for case in read_paragraphs("tests/vectors/hashes/has160.txt"):
        msg = bytes.fromhex(case["Msg"]) * int(case.get("Repeat", "1"))
        assert has160(msg).hex() == case["Digest"], case


# --- curves ------------------------------------------------------------------


class Named(ec.EllipticCurve):
    """A curve OpenSSL knows by name that the package has no class for."""

    def __init__(self, name, bits):
        self._name, self._bits = name, bits

    name = property(lambda self: self._name)
    key_size = property(lambda self: self._bits)


for _name, _bits in [("secp160r1", 161), ("c2pnb163v1", 163), ("c2pnb163v2", 163), ("c2pnb163v3", 163)]:
    ec._CURVE_TYPES[_name] = lambda n=_name, b=_bits: Named(n, b)

# name: (curve object, order n, cofactor, coordinate bytes, u of the value generator)
CURVES = {
    "sect163k1": (ec.SECT163K1(), 0x04000000000000000000020108A2E0CC0D99F8A5EF, 2, 21, 163),
    "c2pnb163v1": (Named("c2pnb163v1", 163), 0x0400000000000000000001E60FC8821CC74DAEAFC1, 2, 21, 163),
    "secp160r1": (Named("secp160r1", 161), 0x0100000000000000000001F4C8F927AED3CA752257, 1, 20, 161),
    "sect163r2": (ec.SECT163R2(), 0x040000000000000000000292FE77E70C12A4234C33, 2, 21, 161),
    "c2pnb163v2": (Named("c2pnb163v2", 163), 0x03FFFFFFFFFFFFFFFFFFFDF64DE1151ADBB78F10A7, 2, 21, 161),
    "c2pnb163v3": (Named("c2pnb163v3", 163), 0x03FFFFFFFFFFFFFFFFFFFE1AEE140F110AFF961309, 2, 21, 161),
}


def times_g(name, k):
    """k G as (x, y), by OpenSSL."""
    curve = CURVES[name][0]
    numbers = ec.derive_private_key(k, curve).public_key().public_numbers()
    return numbers.x, numbers.y


def encode(name, point):
    w = CURVES[name][3]
    return b"\x04" + point[0].to_bytes(w, "big") + point[1].to_bytes(w, "big")


def minimal(v):
    return v.to_bytes((v.bit_length() + 7) // 8, "big")


# --- EC-KCDSA ----------------------------------------------------------------


def g_function(data, bits):
    blocks = (bits + 159) // 160
    w = 0
    for i in range(blocks):
        w |= int.from_bytes(has160(data + bytes([i])), "big") << (160 * i)
    return w & ((1 << bits) - 1)


def kcdsa_value(name, xseed, xkey=b""):
    n, u = CURVES[name][1], CURVES[name][4]
    xval = xseed
    if xkey:
        xval = (xval + g_function(xkey, 165)) % (1 << 165)
    return g_function(minimal(xval), 2 * u) % n


def kcdsa_public(name, x):
    return times_g(name, pow(x, -1, CURVES[name][1]))


def kcdsa_sign(name, x, q, msg, k):
    n, w = CURVES[name][1], CURVES[name][3]
    z = (encode(name, q)[1:] + bytes(64))[:64]
    h = has160(z + msg)
    rx, _ = times_g(name, k)
    r = has160(rx.to_bytes(w, "big"))
    e = int.from_bytes(bytes(a ^ b for a, b in zip(r, h)), "big") % n
    s = x * (k - e) % n
    assert s != 0
    sig = b"\x30\x2d\x04\x14" + r + b"\x04\x15" + s.to_bytes(21, "big")
    return rx, r, s, sig


def random_scalar(n):
    return rng.randrange(1, n)


def eckcdsa_cases():
    out = []
    for name in CURVES:
        n, w = CURVES[name][1], CURVES[name][3]
        # The value generator, with and without a seed key.
        for xkey in [b"", bytes(rng.randrange(256) for _ in range(20))]:
            xseed = rng.getrandbits(165) | (3 << 163) | 1
            out.append([f"value generator on {name}" + (", with a seed key" if xkey else ""),
                        ("Curve", name), ("Op", "value"), ("Xseed", minimal(xseed).hex()),
                        ("Xkey", xkey.hex()), ("Value", minimal(kcdsa_value(name, xseed, xkey)).hex())])
        # Signatures: messages of several lengths; the last k gives an
        # x(k G) with a leading zero byte, which r still hashes at full width.
        x = kcdsa_value(name, rng.getrandbits(165) | (3 << 163) | 1)
        q = kcdsa_public(name, x)
        ks = [random_scalar(n) for _ in range(3)]
        k = random_scalar(n)
        while times_g(name, k)[0] >> (8 * (w - 1)) != 0:
            k = random_scalar(n)
        ks.append(k)
        for k, msg_len in zip(ks, [0, 3, 64, 200]):
            msg = bytes(rng.randrange(256) for _ in range(msg_len))
            rx, r, s, sig = kcdsa_sign(name, x, q, msg, k)
            note = ", x(kG) with a leading zero byte" if rx >> (8 * (w - 1)) == 0 else ""
            out.append([f"signature on {name}, {msg_len}-byte message{note}",
                        ("Curve", name), ("Op", "sign"), ("X", minimal(x).hex()), ("Q", encode(name, q).hex()),
                        ("Msg", msg.hex()), ("K", minimal(k).hex()), ("R", r.hex()),
                        ("S", s.to_bytes(21, "big").hex()), ("Sig", sig.hex())])
    return out


# --- encryption --------------------------------------------------------------


def shared_x(name, k, q):
    """x(h k Q) at the curve's width, by OpenSSL's ECDH on h k mod n."""
    curve, n, h, w, _ = CURVES[name]
    peer = ec.EllipticCurvePublicNumbers(q[0], q[1], curve).public_key()
    return ec.derive_private_key(h * k % n, curve).exchange(ec.ECDH(), peer)


def mask(z, length):
    out = b""
    counter = 1
    while len(out) < length:
        out += hashlib.sha1(z + counter.to_bytes(4, "big")).digest()
        counter += 1
    return out[:length]


def encrypt_cases():
    out = []
    for i, name in enumerate(CURVES):
        n = CURVES[name][1]
        d = random_scalar(n)
        q = times_g(name, d)
        lengths = [0, 1, 19, 20, 21, 300]
        if i == 0:
            lengths.append(5200)  # beyond 256 mask blocks: no repetition
        for length in lengths:
            msg = bytes(rng.randrange(256) for _ in range(length))
            k = random_scalar(n)
            z = shared_x(name, k, q)
            ct = encode(name, times_g(name, k)) + bytes(a ^ b for a, b in zip(msg, mask(z, length)))
            out.append([f"{length}-byte message on {name}",
                        ("Curve", name), ("D", minimal(d).hex()), ("Q", encode(name, q).hex()),
                        ("K", minimal(k).hex()), ("Msg", msg.hex()), ("Z", z.hex()), ("Ct", ct.hex())])
    return out


# --- output ------------------------------------------------------------------


def write(path, header, cases):
    with open(path, "w") as f:
        f.write(header)
        for case in cases:
            f.write(f"\n# {case[0]}\n")
            for key, value in case[1:]:
                f.write(f"{key} =\n" if value == "" else f"{key} = {value}\n")


KCDSA_HEADER = """\
# EC-KCDSA with HAS-160 on the six curves, computed by the reference model
# in scripts/make-ec-scheme-vectors.py (its own arithmetic and HAS-160;
# OpenSSL through Python's cryptography package only for multiples of the
# base point).
#
# Curve: sect163k1, c2pnb163v1, secp160r1, sect163r2, c2pnb163v2 or
#   c2pnb163v3 (a word). Op: value or sign (a word).
# Op = value: Xseed (165 bits), Xkey (the seed key, empty for none),
#   Value = G(XVAL, 2u) mod n, XVAL = Xseed (+ G(Xkey, 165)) mod 2^165.
# Op = sign: X (the private scalar), Q = (X^-1 mod n) G, Msg, K, R, S (21
#   bytes) and Sig = 30 2d 04 14 R 04 15 S. R hashes x(K G) at the
#   coordinate width (21 bytes, 20 on secp160r1) on every curve.
# Integers are minimal big-endian bytes unless noted.
"""

ENCRYPT_HEADER = """\
# Elliptic-curve encryption on the six curves, computed by the reference
# model in scripts/make-ec-scheme-vectors.py (its own mask and layout;
# OpenSSL through Python's cryptography package only for point
# multiplication: K G, D G and the ECDH value x(h K mod n Q)).
#
# Curve: as in eckcdsa.txt (a word). D: the recipient's private scalar;
# Q = D G; K: the ephemeral scalar; Msg; Z = x(h K Q) (h the cofactor: 2 on
# the binary curves, 1 on secp160r1); Ct = K G || Msg xor mask, the mask
# SHA-1(Z || counter) for a 32-bit big-endian counter from 1. The
# 5200-byte case runs past 256 mask blocks. Integers are minimal
# big-endian bytes.
"""


def main():
    check_has160()
    assert os.path.isdir("tests/data/pubkey"), "run from the repository root"
    write("tests/data/pubkey/eckcdsa.txt", KCDSA_HEADER, eckcdsa_cases())
    write("tests/data/pubkey/ec-encrypt.txt", ENCRYPT_HEADER, encrypt_cases())


if __name__ == "__main__":
    main()
