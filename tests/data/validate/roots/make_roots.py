#!/usr/bin/python3
"""Writes the self-signed roots of the root-trust tests beside this script:
a KCDSA root (the library's 1024/160 set, has160WithKCDSA) with a CN, and
one whose CN cannot be a file name. Keys and nonces follow from fixed seed
texts, so a second run writes the same bytes.

    tests/data/validate/roots/make_roots.py build/native/tests/peers/pki_tool
"""
import datetime
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "peers", "pki"))

import certs as c  # noqa: E402
from keys import KcdsaKey, Tool  # noqa: E402

ROOTS = [
    ("kcdsa-root", "cn=Test KCDSA RootCA,ou=Test,o=KISA,c=KR", 0x4b43445341),
    ("kcdsa-root-bad-cn", "cn=Root/..\\CA,ou=Test,o=KISA,c=KR", 0x4b43445342),
]


def main():
    tool = Tool(sys.argv[1])
    start = datetime.datetime(2025, 1, 1, tzinfo=datetime.timezone.utc)
    end = datetime.datetime(2045, 1, 1, tzinfo=datetime.timezone.utc)
    for name, dn, serial in ROOTS:
        key = KcdsaKey(name, tool)
        spki = key.spki()
        extensions = [c.subject_key_identifier(spki), c.basic_constraints(True),
                      c.key_usage("keyCertSign", "cRLSign")]
        tbs = c.tbs_certificate(serial, key.signature_algorithm("has160"), dn, start, end, dn, spki, extensions)
        signature = key.sign(tbs, "has160")
        if not key.verify(tbs, "has160", signature):
            raise RuntimeError("the signature of %s does not verify" % name)
        with open(os.path.join(HERE, name + ".der"), "wb") as f:
            f.write(c.signed(tbs, key.signature_algorithm("has160"), signature))


if __name__ == "__main__":
    main()
