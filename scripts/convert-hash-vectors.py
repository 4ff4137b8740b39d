#!/usr/bin/python3
"""Writes the digest, HMAC-SHA1 and HMAC-SHA256 vector files of tests/vectors
from the published suites.

Sources: the NIST CAVP byte-oriented SHA files, the RFC 1321 suite, the
RIPEMD-160 page, the RFC 2202 HMAC-SHA1 and RFC 4231 HMAC-SHA256 cases, all
as shipped by Debian's python3-cryptography-vectors; the RFC 1319 and RFC 1320
suites (MD2, MD4), transcribed below; and the 1,000,000 x "a" examples of
FIPS 180-2 and of the RIPEMD-160 page. hashes/has160.txt is kept by hand and
not written here.

Run with Debian's python3 from the repository root:
    /usr/bin/python3 scripts/convert-hash-vectors.py
"""

import os
import sys

VECTORS = "/usr/lib/python3/dist-packages/cryptography_vectors"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "vectors")

# A sample of the long-message files keeps the folder small: the short files
# already cover every length up to two blocks, and the native build compares
# random lengths with OpenSSL.
LONG_CASES = 8

RFC_MESSAGES = [
    "",
    "a",
    "abc",
    "message digest",
    "abcdefghijklmnopqrstuvwxyz",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
    "1234567890" * 8,
]
MD2_DIGESTS = [  # RFC 1319, A.5
    "8350e5a3e24c153df2275c9f80692773",
    "32ec01ec4a6dac72c0ab96fb34c0b5d1",
    "da853b0d3f88d99b30283a69e6ded6bb",
    "ab4f496bfb2a530b219ff33031fe06b0",
    "4e8ddff3650292ab5a4108c3aa47940b",
    "da33def2a42df13975352846c30338cd",
    "d5976f79d83d3a0dc9806c3c66f3efd8",
]
MD4_DIGESTS = [  # RFC 1320, A.5
    "31d6cfe0d16ae931b73c59d7e0c089c0",
    "bde52cb31de33e46245e05fbdbd6fb24",
    "a448017aaf21d8525fc10ae87aa6729d",
    "d9130a8164549fe818874806e1c7014b",
    "d79e1c308aa5bbcdeea8ed63df412da9",
    "043f8582f241db351ce627e153e7f0e4",
    "e33b4ddc9c38f2199c3e7b164fcc0536",
]
MILLION_A = {  # FIPS 180-2 appendices; the RIPEMD-160 page
    "sha1": "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
    "sha256": "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
    "sha384": "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b"
              "07b8b3dc38ecc4ebae97ddd87f3d8985",
    "sha512": "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
              "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b",
    "ripemd160": "52783243c1697bdbe16d37f97f68f08325dc1528",
}


def read_paragraphs(path):
    """The `Name = value` paragraphs of a CAVP-style file, with the `Len`."""
    cases, current = [], {}
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("#"):
                continue
            if not line or line.startswith("["):
                if current:
                    cases.append(current)
                    current = {}
                continue
            name, _, value = line.partition("=")
            current[name.strip()] = value.strip()
    if current:
        cases.append(current)
    return cases


def message_cases(path, label, sample=None):
    cases = [c for c in read_paragraphs(path) if "MD" in c and "Len" in c]
    if sample:
        step = max(1, len(cases) // sample)
        cases = cases[::step][:sample]
    out = []
    for c in cases:
        bits = int(c["Len"])
        if bits % 8:
            sys.exit(f"{path}: bit-oriented case")
        msg = c["Msg"][: bits // 4]  # "Len = 0" is written "Msg = 00"
        out.append((f"{label}, Len = {bits}", [("Msg", msg), ("Digest", c["MD"])]))
    return out


def monte_case(path, label):
    """The seed and the first checkpoint (1,000 chained hashes)."""
    paragraphs = read_paragraphs(path)
    seed = next(p["Seed"] for p in paragraphs if "Seed" in p)
    first = next(p for p in paragraphs if p.get("COUNT") == "0")
    return [(f"{label}, Monte Carlo, COUNT = 0", [("Seed", seed), ("Digest", first["MD"])])]


def text_cases(digests, label):
    return [(f'{label}: "{m if len(m) < 30 else m[:26] + "..."}"',
             [("Msg", m.encode().hex()), ("Digest", d)]) for m, d in zip(RFC_MESSAGES, digests)]


def million_a(name, label):
    return [(f'{label}: 1,000,000 x "a"',
             [("Msg", "61"), ("Repeat", "1000000"), ("Digest", MILLION_A[name])])]


HASH_HEADER = """\
# Format: one case per paragraph, "Name = value".
#   Msg    = message bytes, hex ("Msg =" with nothing after it is the
#            empty message)
#   Repeat = optional, decimal count: the hash input is Msg repeated
#            this many times
#   Digest = the digest, hex, in output byte order
#   Seed   = (Monte Carlo cases, instead of Msg) the seed of the SHAVS
#            Monte Carlo test; Digest is then its first checkpoint
#            (COUNT = 0: 1,000 hashes, each over the previous three)
"""


def hmac_cases(relative, label, numbers):
    """The cases of a cryptography_vectors HMAC file, numbered as in the RFC."""
    cases = read_paragraphs(os.path.join(VECTORS, relative))
    if len(cases) != len(numbers):
        sys.exit(f"{relative}: {len(cases)} cases")
    return [(f"{label}, test case {n}", [("Key", c["Key"]), ("Msg", c["Msg"]), ("Mac", c["MD"])])
            for n, c in zip(numbers, cases)]


def write(relative, title, sources, header, cases):
    path = os.path.join(OUT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(f"# {title}\n#\n")
        for line in sources:
            f.write(f"# {line}\n" if line else "#\n")
        f.write("# Written by scripts/convert-hash-vectors.py; do not edit.\n#\n")
        f.write(header)
        for comment, fields in cases:
            f.write(f"\n# {comment}\n")
            for name, value in fields:
                f.write(f"{name} = {value}\n" if value else f"{name} =\n")
    print(f"{relative}: {len(cases)} cases, {os.path.getsize(path)} bytes")


def cavp(folder, prefix, name):
    base = os.path.join(VECTORS, "hashes", folder, prefix)
    return (message_cases(base + "ShortMsg.rsp", prefix + "ShortMsg.rsp")
            + message_cases(base + "LongMsg.rsp", prefix + "LongMsg.rsp", LONG_CASES)
            + monte_case(base + "Monte.rsp", prefix + "Monte.rsp")
            + million_a(name, "FIPS 180-2"))


def main():
    cavp_sources = [
        "NIST CAVP SHAVS byte-oriented response files (CAVS 11.0/11.1), from",
        "Debian python3-cryptography-vectors 38.0.4, cryptography_vectors/hashes/:",
        "every ShortMsg case, 8 LongMsg cases spread over the file, and the",
        "first Monte Carlo checkpoint; plus the 1,000,000 x \"a\" example of",
        "FIPS 180-2.",
    ]
    for folder, prefix, name, label in [("SHA1", "SHA1", "sha1", "SHA-1"),
                                        ("SHA2", "SHA256", "sha256", "SHA-256"),
                                        ("SHA2", "SHA384", "sha384", "SHA-384"),
                                        ("SHA2", "SHA512", "sha512", "SHA-512")]:
        write(f"hashes/{name}.txt", f"{label} test vectors", cavp_sources, HASH_HEADER,
              cavp(folder, prefix, name))

    write("hashes/md5.txt", "MD5 test vectors",
          ["The RFC 1321 (A.5) test suite, from Debian python3-cryptography-vectors",
           "38.0.4, cryptography_vectors/hashes/MD5/rfc-1321.txt."],
          HASH_HEADER,
          message_cases(os.path.join(VECTORS, "hashes/MD5/rfc-1321.txt"), "RFC 1321"))
    write("hashes/ripemd160.txt", "RIPEMD-160 test vectors",
          ["The test messages of the RIPEMD-160 page (Bosselaers), from Debian",
           "python3-cryptography-vectors 38.0.4, hashes/ripemd160/ripevectors.txt,",
           "plus that page's 1,000,000 x \"a\" value."],
          HASH_HEADER,
          message_cases(os.path.join(VECTORS, "hashes/ripemd160/ripevectors.txt"), "RIPEMD-160 page")
          + million_a("ripemd160", "RIPEMD-160 page"))
    write("hashes/md2.txt", "MD2 test vectors", ["The RFC 1319 (A.5) test suite."], HASH_HEADER,
          text_cases(MD2_DIGESTS, "RFC 1319"))
    write("hashes/md4.txt", "MD4 test vectors", ["The RFC 1320 (A.5) test suite."], HASH_HEADER,
          text_cases(MD4_DIGESTS, "RFC 1320"))

    mac_header = "# Format: one case per paragraph, \"Name = value\"; Key, Msg and Mac in hex.\n"
    write("macs/hmac-sha1.txt", "HMAC-SHA1 test vectors",
          ["The seven RFC 2202 test cases, from Debian python3-cryptography-vectors",
           "38.0.4, cryptography_vectors/HMAC/rfc-2202-sha1.txt. Case 5 is given with",
           "its full 20-byte MAC, not truncated to 96 bits."],
          mac_header, hmac_cases("HMAC/rfc-2202-sha1.txt", "RFC 2202", [1, 2, 3, 4, 5, 6, 7]))
    write("macs/hmac-sha256.txt", "HMAC-SHA256 test vectors",
          ["The RFC 4231 test cases 1 to 4, 6 and 7, from Debian",
           "python3-cryptography-vectors 38.0.4, cryptography_vectors/HMAC/",
           "rfc-4231-sha256.txt (case 5, the truncated MAC, is not in that file).",
           "Cases 6 and 7 have a 131-byte key."],
          mac_header, hmac_cases("HMAC/rfc-4231-sha256.txt", "RFC 4231", [1, 2, 3, 4, 6, 7]))


if __name__ == "__main__":
    main()
