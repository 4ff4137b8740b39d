#!/usr/bin/python3
"""Opens a PKCS#12 file with Python's cryptography and writes what it holds,
one hex value a line: the key's PKCS#8 DER (or "-"), the certificate's DER
(or "-"), then each further certificate's DER.

    p12_peer.py FILE PASSWORD-FILE

The password file holds the password's bytes as they are (no newline).
Exit 3 when cryptography refuses the file."""
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.serialization import pkcs12


def main():
    data = open(sys.argv[1], "rb").read()
    password = open(sys.argv[2], "rb").read()
    try:
        key, cert, extra = pkcs12.load_key_and_certificates(data, password)
    except ValueError:
        return 3
    der = serialization.Encoding.DER
    print(key.private_bytes(der, serialization.PrivateFormat.PKCS8,
                            serialization.NoEncryption()).hex() if key else "-")
    print(cert.public_bytes(der).hex() if cert else "-")
    for c in extra:
        print(c.public_bytes(der).hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
