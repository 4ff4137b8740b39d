#!/usr/bin/python3
"""Converts the first cases of NIST's FIPS 186-2 DSA signature example
(CAVS 11.2 SigGen.txt, as Debian's python3-cryptography-vectors ships it)
into the project's vector format (tests/vectors/README.md). Run from the
repository root; writes tests/vectors/pubkey/dsa-fips186-2.txt.

The file holds one parameter paragraph (P, Q, G) and case paragraphs
(Msg, X, Y, K, R, S). Before writing, every case is checked with Python's
own arithmetic and verified by python3-cryptography.
"""

import hashlib
import os

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import dsa
from cryptography.hazmat.primitives.asymmetric.utils import encode_dss_signature

SOURCE = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/DSA/FIPS_186-2/SigGen.txt"
TARGET = "tests/vectors/pubkey/dsa-fips186-2.txt"
PACKAGE = "Debian package python3-cryptography-vectors 38.0.4"
CASES = 8


def read(path):
    """Returns the parameters and the cases of the file, as dicts of hex."""
    params, cases, current = {}, [], None
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#") or line.startswith("["):
                continue
            name, value = (part.strip() for part in line.split("=", 1))
            if name in ("P", "Q", "G"):
                params[name] = value
            else:
                if name == "Msg":
                    current = {}
                    cases.append(current)
                current[name] = value
    return params, cases


def check(params, case):
    p, q, g = (int(params[n], 16) for n in ("P", "Q", "G"))
    x, y, k, r, s = (int(case[n], 16) for n in ("X", "Y", "K", "R", "S"))
    msg = bytes.fromhex(case["Msg"])
    m = int.from_bytes(hashlib.sha1(msg).digest(), "big")
    assert (p - 1) % q == 0 and pow(g, q, p) == 1
    assert pow(g, x, p) == y
    assert pow(g, k, p) % q == r
    assert pow(k, -1, q) * (m + x * r) % q == s
    key = dsa.DSAPublicNumbers(y, dsa.DSAParameterNumbers(p, q, g)).public_key()
    key.verify(encode_dss_signature(r, s), msg, hashes.SHA1())


def main():
    params, cases = read(SOURCE)
    cases = cases[:CASES]
    for case in cases:
        check(params, case)
    lines = [
        "# DSA signatures with SHA-1, 1024-bit p and 160-bit q.",
        "#",
        f"# Source: {PACKAGE}, cryptography_vectors/asymmetric/DSA/FIPS_186-2/SigGen.txt",
        f"# (NIST CAVS 11.2, 2011-08-16), the first {CASES} cases of [mod = 1024].",
        "# Converted by scripts/convert-dsa-vectors.py, which checks y = g^x mod p,",
        "# r = (g^k mod p) mod q and s = k^-1 (SHA-1(Msg) + x r) mod q for every case",
        "# and has python3-cryptography verify it.",
        "#",
        "# Format: one parameter paragraph and case paragraphs, \"Name = value\", hex.",
        "#   P, Q, G = the domain parameters (the paragraph with P)",
        "#   Msg  = the message (signed as its SHA-1 digest)",
        "#   X, Y = the key pair",
        "#   K    = the per-signature random value",
        "#   R, S = the signature",
        "",
        "# [mod = 1024]",
    ]
    lines += [f"{n} = {params[n].lower()}" for n in ("P", "Q", "G")]
    for i, case in enumerate(cases, 1):
        lines += ["", f"# case {i}"]
        lines += [f"{n} = {case[n].lower()}" for n in ("Msg", "X", "Y", "K", "R", "S")]
    with open(TARGET, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{os.path.basename(TARGET)}: {len(cases)} cases")


if __name__ == "__main__":
    main()
