#!/usr/bin/python3
"""Writes the known answers of the MAC service's algorithms to tests/data/macs/,
each computed by an independent peer. Run once; the output is committed, so
the Windows build checks the same values. Deterministic.

- hmac-md5.txt: the RFC 2202 HMAC-MD5 cases (from Debian
  python3-cryptography-vectors) and further key and message lengths, every
  MAC computed with Python's hmac (the RFC values are checked against it).
- cbc-mac.txt: DES and two-key triple-DES CBC-MAC as the service defines it
  (zero IV, the message zero-padded to whole blocks, one more zero block when
  its length is already a multiple of 8, the last cipher block as the MAC),
  computed with `openssl enc -des-cbc` / `-des-ede-cbc -nopad`.
- md5-mac.txt: the service's MD5-MAC, from the Python model below. The model's
  keyed compression and key derivation are first checked against published
  MD5-MAC values (the standard construction); the service's construction
  then differs from it only where md5_mac.h says.

Run with Debian's python3 and openssl from the repository root:
    /usr/bin/python3 scripts/make-mac-vectors.py
"""

import hashlib
import hmac
import importlib
import math
import os
import struct
import subprocess
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "macs")
sys.path.insert(0, HERE)
hash_vectors = importlib.import_module("convert-hash-vectors")  # its reader of the RFC files
VECTORS = hash_vectors.VECTORS


def stream(label, n):
    """n deterministic bytes named by label (SHA-256 in counter mode)."""
    out = b""
    counter = 0
    while len(out) < n:
        out += hashlib.sha256(f"{label}/{counter}".encode()).digest()
        counter += 1
    return out[:n]


def fields(key, msg, mac, **words):
    """A case's fields: the words first, then Key, Msg and Mac in hex."""
    return [*words.items(), ("Key", key.hex()), ("Msg", msg.hex()), ("Mac", mac.hex())]


def write(name, title, header, cases):
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name)
    with open(path, "w") as f:
        f.write(f"# {title}\n#\n")
        for line in header:
            f.write(f"# {line}\n" if line else "#\n")
        f.write("# Written by scripts/make-mac-vectors.py; do not edit.\n")
        for comment, fields in cases:
            f.write(f"\n# {comment}\n")
            for key, value in fields:
                f.write(f"{key} = {value}\n" if value else f"{key} =\n")
    print(f"{name}: {len(cases)} cases, {os.path.getsize(path)} bytes")


# --- HMAC-MD5 -------------------------------------------------------------

def hmac_md5_cases():
    cases = []
    rfc = hash_vectors.read_paragraphs(os.path.join(VECTORS, "HMAC/rfc-2202-md5.txt"))
    for i, c in enumerate(rfc, 1):
        key, msg = bytes.fromhex(c["Key"]), bytes.fromhex(c["Msg"])
        mac = hmac.new(key, msg, "md5").digest()
        if mac.hex() != c["MD"]:
            sys.exit(f"RFC 2202 HMAC-MD5 case {i}: Python's hmac gives {mac.hex()}")
        cases.append((f"RFC 2202, test case {i}", fields(key, msg, mac)))
    # Key lengths around the 64-byte block (a longer key is hashed first) and
    # message lengths around the padding boundaries.
    for key_len, msg_len in [(0, 0), (1, 1), (16, 55), (63, 56), (64, 63), (65, 64),
                             (100, 65), (200, 119), (64, 1000)]:
        key = stream(f"hmac-md5 key {key_len}/{msg_len}", key_len)
        msg = stream(f"hmac-md5 msg {key_len}/{msg_len}", msg_len)
        cases.append((f"Python hmac: {key_len}-byte key, {msg_len}-byte message",
                      fields(key, msg, hmac.new(key, msg, "md5").digest())))
    return cases


# --- DES and triple-DES CBC-MAC --------------------------------------------

def openssl_cbc_mac(cipher, key, msg):
    padded = msg + bytes(8 - len(msg) % 8)  # a whole block of zeros when len % 8 == 0
    out = subprocess.run(
        ["openssl", "enc", f"-{cipher}", "-nopad", "-K", key.hex(), "-iv", "00" * 8,
         "-provider", "legacy", "-provider", "default"],
        input=padded, capture_output=True, check=True).stdout
    if len(out) != len(padded):
        sys.exit(f"openssl {cipher}: {len(out)} bytes for {len(padded)}")
    return out[-8:]


def cbc_mac_cases():
    cases = []
    for cipher, word, key_len in [("des-cbc", "des", 8), ("des-ede-cbc", "des-ede", 16)]:
        for msg_len in [0, 1, 5, 7, 8, 9, 15, 16, 17, 64, 100, 1003]:
            key = stream(f"{word} key {msg_len}", key_len)
            msg = stream(f"{word} msg {msg_len}", msg_len)
            mac = openssl_cbc_mac(cipher, key, msg)
            cases.append((f"openssl enc -{cipher}: {msg_len}-byte message",
                          fields(key, msg, mac, Cipher=word)))
    return cases


# --- MD5-MAC ---------------------------------------------------------------

T = [bytes.fromhex(h) for h in ("97ef45ac290f43cd457e1b551c801134",
                                "b177ce962e728e7c5f5aab0a3643be18",
                                "9d21b421bc87b94da29d27bdc75bd7c3")]
SHIFTS = [7, 12, 17, 22] * 4 + [5, 9, 14, 20] * 4 + [4, 11, 16, 23] * 4 + [6, 10, 15, 21] * 4
SINES = [int(abs(math.sin(i + 1)) * 2**32) & 0xffffffff for i in range(64)]
MD5_IV = (0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476)
MASK = 0xffffffff


def compress(state, block, step_key=bytes(16)):
    """RFC 1321's compression; word j of the step key joins the constants of round j + 1."""
    k = struct.unpack("<4I", step_key)
    x = struct.unpack("<16I", block)
    a, b, c, d = state
    for i in range(64):
        r = i // 16
        if r == 0:
            f, g = (b & c) | (~b & d), i
        elif r == 1:
            f, g = (d & b) | (~d & c), (5 * i + 1) % 16
        elif r == 2:
            f, g = b ^ c ^ d, (3 * i + 5) % 16
        else:
            f, g = c ^ (b | (~d & MASK)), (7 * i) % 16
        t = (a + (f & MASK) + SINES[i] + k[r] + x[g]) & MASK
        a, d, c = d, c, b
        b = (b + ((t << SHIFTS[i]) | (t >> (32 - SHIFTS[i])))) & MASK
    return tuple((s + v) & MASK for s, v in zip(state, (a, b, c, d)))


def unpadded_md5(data):
    state = MD5_IV
    for i in range(0, len(data), 64):
        state = compress(state, data[i:i + 64])
    return struct.pack("<4I", *state)


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def keyed_hash(start, step_key, msg, pad):
    """MD5 from `start` with the keyed compression, padded with the first bytes of `pad`."""
    n = (55 - len(msg)) % 64 + 1
    data = msg + pad[:n] + struct.pack("<Q", 8 * len(msg))
    state = struct.unpack("<4I", start)
    for i in range(0, len(data), 64):
        state = compress(state, data[i:i + 64], step_key)
    return state


def published_md5_mac(key, msg):
    """The published MD5-MAC (MDx-MAC over MD5), full 16-byte output."""
    keys = [unpadded_md5(key + (T[i] + T[(i + 1) % 3] + T[(i + 2) % 3]) * 2 + key)
            for i in range(3)]
    k0, k1, k2 = keys
    state = keyed_hash(k0, k1, msg, b"\x80" + bytes(63))
    state = compress(state, k2 + xor(k2, T[0]) + xor(k2, T[1]) + xor(k2, T[2]), k1)
    return struct.pack("<4I", *state)


def service_md5_mac(key, msg):
    """The service's MD5-MAC: one U for all keys, F as the padding source, 8 bytes."""
    k = bytes(key[i % len(key)] for i in range(16))
    derived = unpadded_md5(k + (T[0] + T[1] + T[2]) * 2 + k)
    final_block = derived + xor(derived, T[0]) + xor(derived, T[1]) + xor(derived, T[2])
    return struct.pack("<4I", *keyed_hash(derived, derived, msg, final_block))[:8]


def md5_mac_cases():
    published_key = bytes.fromhex("00112233445566778899aabbccddeeff")
    for msg, want in [(b"", "1f1ef2375cc0e0844f98e7e811a34da8"),
                      (b"a", "7a76ee64ca71ef237e2629ed94527365")]:
        got = published_md5_mac(published_key, msg).hex()
        if got != want:
            sys.exit(f"the MD5-MAC model gives {got} for {msg!r}, the published value is {want}")
    cases = []
    for key_len, msg_len in [(16, 0), (16, 3), (3, 15), (1, 16), (20, 17), (16, 55),
                             (7, 56), (16, 63), (32, 64), (16, 65), (5, 200)]:
        key = stream(f"md5-mac key {key_len}/{msg_len}", key_len)
        msg = stream(f"md5-mac msg {key_len}/{msg_len}", msg_len)
        cases.append((f"model: {key_len}-byte key, {msg_len}-byte message",
                      fields(key, msg, service_md5_mac(key, msg))))
    return cases


def main():
    fields = "Key, Msg and Mac in hex"
    write("hmac-md5.txt", "HMAC-MD5 known answers",
          ["RFC 2202 cases 1 to 7 (python3-cryptography-vectors 38.0.4,",
           "cryptography_vectors/HMAC/rfc-2202-md5.txt; case 5 with its full MAC),",
           "then further key and message lengths; every MAC from Python's hmac.",
           "", f"Format: one case per paragraph, \"Name = value\"; {fields}."],
          hmac_md5_cases())
    write("cbc-mac.txt", "DES and two-key triple-DES CBC-MAC known answers",
          ["The message zero-padded to whole blocks, with one more zero block when",
           "its length is a multiple of 8, encrypted with `openssl enc -des-cbc` or",
           "`-des-ede-cbc -nopad` under a zero IV; the MAC is the last block.",
           "", f"Format: one case per paragraph, \"Name = value\"; Cipher is the word",
           f"des (8-byte key) or des-ede (16-byte key, K1 K2); {fields}."],
          cbc_mac_cases())
    write("md5-mac.txt", "MD5-MAC known answers (the MAC service's construction)",
          ["From the Python model in scripts/make-mac-vectors.py, whose keyed MD5",
           "and key derivation reproduce the published MD5-MAC values.",
           "", f"Format: one case per paragraph, \"Name = value\"; {fields};",
           "Mac is the 8-byte MAC."],
          md5_mac_cases())


if __name__ == "__main__":
    main()
