"""Signed certificate trust lists for the trust-list tests, in the format
PKCS#7 signed data carries them: the list itself as the content, the
signature over its content octets, or over signed attributes whose
messageDigest is their SHA-1.

  ctl_fixture.py <signer cert> <signer key> <out> <signer version> <attributes 0|1> <certs 0|1>
                 [<listed cert>]

With a listed certificate the list names its SHA-1 digest and is current
(from a day ago to thirty days ahead); without, it names a fixed digest and
has no next update.

Keys are DER PrivateKeyInfo (RSA), certificates DER."""

import datetime
import hashlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "peers", "pki"))

from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding  # noqa: E402
from der import (algorithm, explicit, implicit, integer, null, octets, oid, seq,  # noqa: E402
                 set_of, tlv, utc_or_general_time)

TRUST_LIST = "1.3.6.1.4.1.311.10.1"


def trust_list(listed=None):
    if listed is None:
        subject = seq(octets(hashlib.sha1(b"a trusted root").digest()))
        return seq(seq(oid("1.2.410.200004.8.1.1.1")), integer(7),
                   tlv(0x17, b"250601000000Z"), algorithm("1.3.14.3.2.26", null()), seq(subject))
    now = datetime.datetime.now(datetime.timezone.utc)
    subject = seq(octets(hashlib.sha1(listed).digest()))
    return seq(seq(oid("1.2.410.200004.8.1.1.1")), integer(7),
               utc_or_general_time(now - datetime.timedelta(days=1)),
               utc_or_general_time(now + datetime.timedelta(days=30)),
               algorithm("1.3.14.3.2.26", null()), seq(subject))


def content_octets(der):
    n = der[1]
    return der[2 + (n & 0x7F):] if n & 0x80 else der[2:]


def main(cert_path, key_path, out, version, with_attrs, with_certs, listed_path=None):
    cert = open(cert_path, "rb").read()
    key = serialization.load_der_private_key(open(key_path, "rb").read(), None)
    ctl = trust_list(open(listed_path, "rb").read() if listed_path else None)
    issuer_serial = seq(cert_issuer(cert), cert_serial(cert))
    attrs = b""
    signed = content_octets(ctl)
    if with_attrs == "1":
        digest = hashlib.sha1(content_octets(ctl)).digest()
        attrs = set_of(seq(oid("1.2.840.113549.1.9.3"), set_of(oid(TRUST_LIST))),
                       seq(oid("1.2.840.113549.1.9.4"), set_of(octets(digest))))
        signed = attrs
    signature = key.sign(signed, padding.PKCS1v15(), hashes.SHA1())
    signer = seq(integer(int(version)), issuer_serial, algorithm("1.3.14.3.2.26", null()),
                 implicit(0, attrs) if attrs else b"",
                 algorithm("1.2.840.113549.1.1.1", null()), octets(signature))
    body = [integer(1), set_of(algorithm("1.3.14.3.2.26", null())),
            seq(oid(TRUST_LIST), explicit(0, ctl))]
    if with_certs == "1":
        body.append(implicit(0, set_of(cert)))
    body.append(set_of(signer))
    message = seq(oid("1.2.840.113549.1.7.2"), explicit(0, seq(*body)))
    open(out, "wb").write(message)
    open(out + ".ctl", "wb").write(ctl)


def elements(der):
    """The elements inside a constructed element."""
    inner = content_octets(der)
    while inner:
        n = inner[1]
        head = 2 + (n & 0x7F if n & 0x80 else 0)
        length = int.from_bytes(inner[2:head], "big") if n & 0x80 else n
        yield inner[:head + length]
        inner = inner[head + length:]


def tbs(cert):
    return next(elements(cert))


def cert_serial(cert):
    parts = list(elements(tbs(cert)))
    return parts[1] if parts[0][0] == 0xA0 else parts[0]


def cert_issuer(cert):
    parts = list(elements(tbs(cert)))
    return parts[3] if parts[0][0] == 0xA0 else parts[2]


if __name__ == "__main__":
    main(*sys.argv[1:8])
