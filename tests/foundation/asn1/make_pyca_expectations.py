#!/usr/bin/python3
"""Writes tests/data/asn1/pyca_x509.txt: what Python's cryptography reads
from every certificate, revocation list and PKCS#8 key of the
python3-cryptography-vectors x509 folders. The C++ test decodes the same
files and compares. Run with Debian's /usr/bin/python3 from the project root:

    /usr/bin/python3 tests/foundation/asn1/make_pyca_expectations.py

Fields (one paragraph per item; words and numbers except where noted):
  File      path below cryptography_vectors/x509
  Index     position of the PEM block in the file (0 for DER files)
  Pdu       89 Certificate, 96 CertificateList, 98 PrivateKeyInfo
  Outcome   ok, or rejected (cryptography refuses the structure)
  Fnv*      FNV-1a-64 (hex) of the TBS part, the issuer and subject DER,
            the signature and the subjectPublicKeyInfo DER
  Version, Serial (two's complement hex), SigAlg, NotBefore, NotAfter
            (YYYYMMDDHHMMSS UTC), Extensions (oid:c or oid:n, comma list)
  BasicConstraints, KeyUsage (nine 0/1 flags), Ski, Aki (hex), AkiSerial, CrlNumber (hex),
  San, Eku, Policies, CrlDp, Aia (| separated lists)
  ThisUpdate, NextUpdate, Revoked (count), RevokedFnv (CRLs)
Items that cryptography rejects but that are sound ASN.1 are listed by the
test itself with the reason.
"""
import base64
import datetime
import os
import re
import warnings

import cryptography_vectors
from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.x509.oid import ExtensionOID

warnings.simplefilter("ignore")
ROOT = os.path.join(os.path.dirname(cryptography_vectors.__file__), "x509")
DIRS = [".", "custom", "custom/ca", "ed25519", "ed448", "PKITS_data/certs", "PKITS_data/crls"]
PEM = re.compile(rb"-----BEGIN ([A-Z0-9 ]+)-----(.*?)-----END \1-----", re.S)
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "data", "asn1", "pyca_x509.txt")


def fnv(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def twos(n):
    length = 1
    while True:
        try:
            return n.to_bytes(length, "big", signed=True).hex()
        except OverflowError:
            length += 1


def utc(t):
    return t.strftime("%Y%m%d%H%M%S")


def general_name(g):
    if isinstance(g, x509.DNSName):
        return "dns:" + g.value
    if isinstance(g, x509.RFC822Name):
        return "email:" + g.value
    if isinstance(g, x509.UniformResourceIdentifier):
        return "uri:" + g.value
    if isinstance(g, x509.IPAddress):
        return "ip:" + g.value.packed.hex() if hasattr(g.value, "packed") else "ip:" + (
            g.value.network_address.packed + g.value.netmask.packed).hex()
    if isinstance(g, x509.DirectoryName):
        return "dir:" + fnv(g.value.public_bytes())
    if isinstance(g, x509.RegisteredID):
        return "rid:" + g.value.dotted_string
    if isinstance(g, x509.OtherName):
        return "other:" + g.type_id.dotted_string
    raise ValueError("general name")


def key_usage(ku):
    flags = [ku.digital_signature, ku.content_commitment, ku.key_encipherment, ku.data_encipherment,
             ku.key_agreement, ku.key_cert_sign, ku.crl_sign]
    flags += [ku.encipher_only, ku.decipher_only] if ku.key_agreement else [False, False]
    return "".join("1" if f else "0" for f in flags)


def extension_fields(exts):
    out = [("Extensions", ",".join("%s:%s" % (e.oid.dotted_string, "c" if e.critical else "n") for e in exts))]
    for e in exts:
        v = e.value
        if e.oid == ExtensionOID.BASIC_CONSTRAINTS:
            out.append(("BasicConstraints", "ca=%d,path=%s" % (v.ca, "none" if v.path_length is None else v.path_length)))
        elif e.oid == ExtensionOID.KEY_USAGE:
            out.append(("KeyUsage", key_usage(v)))
        elif e.oid == ExtensionOID.SUBJECT_KEY_IDENTIFIER:
            out.append(("Ski", v.digest.hex()))
        elif e.oid == ExtensionOID.AUTHORITY_KEY_IDENTIFIER:
            out.append(("Aki", v.key_identifier.hex() if v.key_identifier is not None else "none"))
            out.append(("AkiSerial", "none" if v.authority_cert_serial_number is None
                        else twos(v.authority_cert_serial_number)))
        elif e.oid == ExtensionOID.SUBJECT_ALTERNATIVE_NAME:
            out.append(("San", "|".join(general_name(g) for g in v)))
        elif e.oid == ExtensionOID.EXTENDED_KEY_USAGE:
            out.append(("Eku", "|".join(o.dotted_string for o in v)))
        elif e.oid == ExtensionOID.CERTIFICATE_POLICIES:
            out.append(("Policies", "|".join(p.policy_identifier.dotted_string for p in v)))
        elif e.oid == ExtensionOID.CRL_DISTRIBUTION_POINTS:
            uris = [g.value for dp in v for g in (dp.full_name or [])
                    if isinstance(g, x509.UniformResourceIdentifier)]
            out.append(("CrlDp", "|".join(uris)))
        elif e.oid == ExtensionOID.AUTHORITY_INFORMATION_ACCESS:
            out.append(("Aia", "|".join("%s:%s" % (d.access_method.dotted_string, general_name(d.access_location))
                                        for d in v)))
        elif e.oid == ExtensionOID.CRL_NUMBER:
            out.append(("CrlNumber", twos(v.crl_number)))
    return out


def certificate_fields(c):
    f = [("Version", str(c.version.value)), ("Serial", twos(c.serial_number)),
         ("SigAlg", c.signature_algorithm_oid.dotted_string),
         ("FnvTbs", fnv(c.tbs_certificate_bytes)), ("FnvIssuer", fnv(c.issuer.public_bytes())),
         ("FnvSubject", fnv(c.subject.public_bytes())), ("FnvSignature", fnv(c.signature)),
         ("NotBefore", utc(c.not_valid_before)), ("NotAfter", utc(c.not_valid_after))]
    try:
        spki = c.public_key().public_bytes(serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
        if spki in c.tbs_certificate_bytes:  # not for keys it writes back in another form (RSA-PSS)
            f.append(("FnvSpki", fnv(spki)))
    except Exception:
        pass  # a key type cryptography does not load
    try:
        f += extension_fields(c.extensions)
    except Exception:
        pass  # an extension value cryptography refuses; the structure is still read
    return f


def crl_fields(c):
    revoked = list(c)
    listing = b"".join(("%s:%s;" % (twos(r.serial_number), utc(r.revocation_date))).encode() for r in revoked)
    f = [("SigAlg", c.signature_algorithm_oid.dotted_string), ("FnvTbs", fnv(c.tbs_certlist_bytes)),
         ("FnvIssuer", fnv(c.issuer.public_bytes())), ("FnvSignature", fnv(c.signature)),
         ("ThisUpdate", utc(c.last_update)),
         ("NextUpdate", utc(c.next_update) if c.next_update is not None else "none"),
         ("Revoked", str(len(revoked))), ("RevokedFnv", fnv(listing))]
    try:
        f += extension_fields(c.extensions)
    except Exception:
        pass
    return f


def items(path):
    data = open(path, "rb").read()
    blocks = list(PEM.finditer(data))
    if blocks:
        for m in blocks:
            yield m.group(1).decode(), base64.b64decode(b"".join(m.group(2).split()))
    elif path.endswith((".der", ".crt", ".crl")):
        yield "DER", data


def pdu_of(kind, name, der):
    if "PRIVATE KEY" in kind:
        return 98
    if "CRL" in kind or name.endswith(".crl") or os.path.basename(name).startswith("crl_"):
        return 96
    return 89


def main():
    paragraphs = []
    for d in DIRS:
        for name in sorted(os.listdir(os.path.join(ROOT, d))):
            path = os.path.join(ROOT, d, name)
            if not os.path.isfile(path):
                continue
            rel = os.path.normpath(os.path.join(d, name))
            for index, (kind, der) in enumerate(items(path)):
                pdu = pdu_of(kind, rel, der)
                fields = [("File", rel), ("Index", str(index)), ("Pdu", str(pdu))]
                try:
                    if pdu == 89:
                        fields += certificate_fields(x509.load_der_x509_certificate(der))
                    elif pdu == 96:
                        fields += crl_fields(x509.load_der_x509_crl(der))
                    else:
                        serialization.load_der_private_key(der, None)
                    fields.insert(3, ("Outcome", "ok"))
                except Exception:
                    fields.insert(3, ("Outcome", "rejected"))
                paragraphs.append("\n".join("%s = %s" % kv for kv in fields))
    with open(OUT, "w", encoding="utf-8") as out:
        out.write("# Made by tests/foundation/asn1/make_pyca_expectations.py from python3-cryptography-vectors;\n")
        out.write("# the script's docstring lists the fields. Do not edit by hand.\n\n")
        out.write("\n\n".join(paragraphs) + "\n")


if __name__ == "__main__":
    main()
