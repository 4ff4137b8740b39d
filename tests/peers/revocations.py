"""What the CMP test CA revoked or suspended, kept in a folder so that the
CA's CRL and its OCSP answers say so:

    FOLDER/revoked.txt      one line per certificate: serial (hex), reason
                            name or "-", revocation time (YYYYmmddHHMMSSZ)
    FOLDER/<serial>.der     the certificate (the responder's index needs its
                            subject and expiry)
    FOLDER/yessign-crl.crl  the yessign CA's CRL: the test PKI's entries and
                            these, thisUpdate now, numbered after the test
                            PKI's CRL

record(folder, cert_der, reason) adds one; a later record of the same
serial replaces the earlier (a suspension revoked for good). load(folder)
reads them back. publish(crl_der, host, port) puts the CRL into the test
directory's distribution point with ldapmodify.
"""

import datetime
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "pki"))

import der  # noqa: E402
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding  # noqa: E402

PKI = os.path.join(os.path.dirname(HERE), "data", "pki")
REASONS = {"unspecified": 0, "keyCompromise": 1, "cACompromise": 2, "affiliationChanged": 3,
           "superseded": 4, "cessationOfOperation": 5, "certificateHold": 6,
           "privilegeWithdrawn": 9, "aACompromise": 10}
REASON_NAMES = {v: k for k, v in REASONS.items()}
CRL_NUMBER = "2.5.29.20"
CRL_REASON = "2.5.29.21"
DISTRIBUTION_POINT = "cn=dp1p1,ou=dp,o=yessign,c=KR"
ADMIN = ("cn=admin,c=KR", "test-only-admin")  # the test directory's manager (slapd_server.py)


def _elements(content):
    """The encoded elements of a constructed value's content."""
    out = []
    while content:
        n, start = content[1], 2
        if n & 0x80:
            count = n & 0x7F
            n, start = int.from_bytes(content[2:2 + count], "big"), 2 + count
        out.append(content[:start + n])
        content = content[start + n:]
    return out


def _body(encoded):
    n, start = encoded[1], 2
    if n & 0x80:
        count = n & 0x7F
        n, start = int.from_bytes(encoded[2:2 + count], "big"), 2 + count
    return encoded[start:start + n]


def _read(*parts):
    with open(os.path.join(PKI, *parts), "rb") as f:
        return f.read()


def record(folder, cert_der, reason):
    """Adds the certificate as revoked now, with the reason name (or None)."""
    os.makedirs(folder, exist_ok=True)
    serial = "%X" % x509.load_der_x509_certificate(cert_der).serial_number
    entries = [e for e in load(folder) if e[0] != int(serial, 16)]
    now = datetime.datetime.utcnow().replace(microsecond=0)
    entries.append((int(serial, 16), reason, now))
    with open(os.path.join(folder, serial + ".der"), "wb") as f:
        f.write(cert_der)
    lines = "".join("%X %s %s\n" % (s, r or "-", t.strftime("%Y%m%d%H%M%SZ")) for s, r, t in entries)
    _replace(os.path.join(folder, "revoked.txt"), lines.encode())
    crl = ca_crl(entries)
    _replace(os.path.join(folder, "yessign-crl.crl"), crl)
    return crl


def load(folder):
    """[(serial, reason name or None, time)] in the order recorded."""
    path = os.path.join(folder, "revoked.txt")
    if not os.path.exists(path):
        return []
    out = []
    with open(path) as f:
        for line in f:
            serial, reason, when = line.split()
            out.append((int(serial, 16), None if reason == "-" else reason,
                        datetime.datetime.strptime(when, "%Y%m%d%H%M%SZ")))
    return out


def certificates(folder):
    """The DER of every certificate recorded."""
    return [open(os.path.join(folder, "%X.der" % s), "rb").read() for s, _, _ in load(folder)]


def ca_crl(entries):
    """The yessign CA's CRL with the test PKI's entries and these, signed
    by the CA; its other fields are those of the test PKI's CRL."""
    base = _body(_read("crls", "yessign-crl.crl"))
    tbs_parts = _elements(_body(_elements(base)[0]))
    version, alg, issuer, _this, next_update = tbs_parts[:5]
    rest = tbs_parts[5:]
    old_entries = b""
    if rest and rest[0][0] == 0x30:
        old_entries = _body(rest[0])
        rest = rest[1:]
    extensions = []
    number = 0
    for ext in _elements(_body(_body(rest[0]))):
        parts = _elements(_body(ext))
        if parts[0] == der.oid(CRL_NUMBER):
            number = int.from_bytes(_body(_body(parts[-1])), "big")
            continue
        extensions.append(ext)
    extensions.insert(1, der.seq(der.oid(CRL_NUMBER), der.octets(der.integer(number + len(entries)))))
    new_entries = b""
    for serial, reason, when in entries:
        exts = b""
        if reason is not None:
            exts = der.seq(der.seq(der.oid(CRL_REASON), der.octets(der.enumerated(REASONS[reason]))))
        new_entries += der.seq(der.integer(serial),
                               der.utc_or_general_time(when.replace(tzinfo=datetime.timezone.utc)), exts)
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    tbs = der.seq(version, alg, issuer, der.utc_or_general_time(now), next_update,
                  der.seq(old_entries + new_entries) if old_entries or new_entries else b"",
                  der.explicit(0, der.seq(*extensions)))
    key = serialization.load_der_private_key(_read("keys", "yessign-ca.p8"), None)
    signature = key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    return der.seq(tbs, alg, der.bits(signature))


def publish(crl, host, port):
    """Replaces the CRL of the yessign CA's distribution point in the test
    directory."""
    import base64
    ldif = ("dn: %s\nchangetype: modify\nreplace: certificateRevocationList;binary\n"
            "certificateRevocationList;binary:: %s\n" % (DISTRIBUTION_POINT, base64.b64encode(crl).decode()))
    subprocess.run(["ldapmodify", "-x", "-H", "ldap://%s:%d" % (host, port), "-D", ADMIN[0], "-w", ADMIN[1]],
                   input=ldif.encode(), check=True, capture_output=True)


def _replace(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)  # a reader never sees half a file
