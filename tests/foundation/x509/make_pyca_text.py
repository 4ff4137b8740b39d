#!/usr/bin/python3
"""Writes tests/data/x509/pyca_text.txt: the fields of the printable
certificate record that the toolkit must give for the certificates of the
python3-cryptography-vectors x509 folders, read off `openssl x509 -text`
and turned into the record's forms. The few fields that OpenSSL's text
does not show as bytes (the key and signature algorithm identifiers, the
key's BIT STRING, the type of each validity time) come from a small DER
walker of this script. Run from the project root with Debian's
/usr/bin/python3 and the OpenSSL command line:

    /usr/bin/python3 tests/foundation/x509/make_pyca_text.py

Fields (one paragraph per certificate that OpenSSL prints):
  File, Index  the certificate, as in tests/data/asn1/pyca_x509.txt
  Result       the toolkit's answer: 0, or 10007 when a critical extension
               that the record does not know stops it, or the code of a
               departure listed below (then no more fields)
  SerialNumber, AuthorityKeyId, AuthorityCertSerial, SubjectKeyId
               the field's own hex text as a word
  Signature, PublicKey
               the FNV-1a hash (as make_pyca_expectations.py) of the field's
               hex text, which is too long to keep
  every other  a field of the record as hex of its code-page-949 text
               (empty when the field stays empty); a field that this model
               cannot tell (a directory name, a text outside ASCII, a name
               OpenSSL shows instead of an OID, a duplicated extension) is
               left out and not compared
"""
import datetime
import os
import re
import subprocess
import sys
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "asn1"))
from make_pyca_expectations import ROOT, fnv, items  # noqa: E402  the same items, the same indexes

warnings.simplefilter("ignore")
DIRS = [".", "custom", "custom/ca", "ed25519", "ed448", "PKITS_data/certs"]
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "data", "x509", "pyca_text.txt")

SIGNATURE_NAMES = {
    "1.2.840.113549.1.1.5": "sha1WithRSAEncryption",
    "1.2.840.113549.1.1.4": "md5WithRSAEncryption",
    "1.2.840.113549.1.1.2": "md2WithRSAEncryption",
    "1.2.840.10045.4.1": "sha1WithECDSA",
    "1.2.410.200004.1.27": "kcdsaWithSHA256",
    "1.2.410.200004.1.9": "sha1WithKCDSAEncryption",
    "1.2.410.200004.1.23": "sha1WithKCDSAEncryption",
    "1.2.410.200004.1.8": "has160WithKCDSAEncryption",
    "1.2.410.200004.1.22": "has160WithKCDSAEncryption",
    "1.2.840.113549.1.1.11": "sha256RSA",
}
KEY_NAMES = {
    "1.2.840.113549.1.1.1": "rsaEncryption",
    "1.2.410.200004.1.1": "kcdsa",
    "1.2.410.200004.1.21": "kcdsa",
}
KEY_USAGES = [
    ("Digital Signature", "digitalSignature,"),
    ("Non Repudiation", "nonRepudiation,"),
    ("Key Encipherment", "keyEncipherment,"),
    ("Data Encipherment", "dataEncipherment,"),
    ("Key Agreement", "keyAgreement,"),
    ("Certificate Sign", "keyCertSign,"),
    ("CRL Sign", "cRLSign,"),
    ("Encipher Only", "encipherOnly,"),
    ("Decipher Only", "decipherOnly"),
]
PURPOSES = {
    "TLS Web Server Authentication": "id-kp-serverAuth,",
    "TLS Web Client Authentication": "id-kp-clientAuth,",
    "Code Signing": "id-kp-codeSigning,",
    "E-mail Protection": "id-kp-emailProtection,",
    "IPSec End System": "id-kp-ipsecEndSystem,",
    "IPSec Tunnel": "id-kp-ipsecTunnel,",
    "IPSec User": "id-kp-ipsecUser,",
    "Time Stamping": "id-kp-timeStamping,",
    "OCSP Signing": "id_kp_OCSPSigning,",
}
# Extensions the record knows; any other critical one stops it.
KNOWN = {
    "X509v3 Key Usage", "X509v3 Basic Constraints", "X509v3 Certificate Policies",
    "X509v3 Extended Key Usage", "X509v3 Subject Alternative Name",
    "X509v3 Authority Key Identifier", "X509v3 Subject Key Identifier",
    "X509v3 CRL Distribution Points", "X509v3 Policy Constraints",
    "Authority Information Access", "X509v3 Private Key Usage Period",
    "X509v3 Certificate Issuer", "X509v3 Issuer Alternative Name", "X509v3 Name Constraints",
}
# Where the toolkit departs from OpenSSL on purpose: the result it gives
# instead, or None to leave the certificate out (its own tests cover it).
DEPARTURES = {
    # A CPS qualifier that holds a user notice: the record reads the notice,
    # OpenSSL refuses the whole extension.
    "custom/cp_invalid2.der": None,
    # Version 4: the codec refuses the certificate.
    "custom/invalid_version.pem": "50002",
}
NO_KEY_USAGE = "키 사용의 정보가 없습니다."
SUBJECT_CA = "주체종류=CA"
SUBJECT_END_ENTITY = "주체종류=가입자 인증서"
PATH_LENGTH = ", 경로길이 제한="
NO_LIMIT = "없슴"
HEX_FIELDS = {"SerialNumber", "AuthorityKeyId", "AuthorityCertSerial", "SubjectKeyId"}
HASHED_FIELDS = {"Signature", "PublicKey"}
SAN_KINDS = ("DNS", "email", "URI", "IP Address", "DirName", "othername", "Registered ID",
             "X400Name", "EdiPartyName")
SAN_SPLIT = re.compile(r", (?=(?:%s):)" % "|".join(re.escape(k) for k in SAN_KINDS))


# ---- a small DER walker for what OpenSSL's text does not show as bytes

def tlv(data, pos):
    tag = data[pos]
    n = data[pos + 1]
    pos += 2
    if n & 0x80:
        count = n & 0x7F
        n = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    return tag, data[pos:pos + n], pos + n


def children(content):
    out, pos = [], 0
    while pos < len(content):
        tag, value, pos = tlv(content, pos)
        out.append((tag, value))
    return out


def dotted(content):
    arcs, v = [], 0
    for b in content:
        v = v << 7 | (b & 0x7F)
        if not b & 0x80:
            arcs.append(v)
            v = 0
    first = min(arcs[0] // 40, 2)
    return ".".join(str(a) for a in [first, arcs[0] - 40 * first] + arcs[1:])


def walk(der):
    _, cert, _ = tlv(der, 0)
    tbs = children(children(cert)[0][1])
    version = 0
    if tbs[0][0] == 0xA0:
        version = int.from_bytes(children(tbs[0][1])[0][1], "big", signed=True)
        tbs = tbs[1:]
    signature_oid = dotted(children(tbs[1][1])[0][1])
    validity = children(tbs[3][1])
    spki = children(tbs[5][1])
    key_oid = dotted(children(spki[0][1])[0][1])
    return {
        "version": version,
        "signature_oid": signature_oid,
        "times": [(tag, value.decode("ascii")) for tag, value in validity],
        "public_key": spki[1][1][1:],
        "key_oid": key_oid,
    }


# ---- OpenSSL's text

def openssl_text(der):
    run = subprocess.run(["openssl", "x509", "-inform", "DER", "-noout", "-text"], input=der,
                         capture_output=True)
    return run.stdout.decode("utf-8", "replace") if run.returncode == 0 else None


def extension_blocks(text):
    """(name, critical, value lines) of each extension, in order."""
    lines = text.splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == "X509v3 extensions:")
    except StopIteration:
        return []
    blocks = []
    for line in lines[start + 1:]:
        indent = len(line) - len(line.lstrip())
        if line.startswith("    Signature Algorithm:"):
            break
        if indent == 12:
            head = line.strip()
            critical = head.endswith("critical")
            name = head[:head.rindex(":")] if ":" in head else head
            blocks.append((name, critical, []))
        elif blocks:
            blocks[-1][2].append(line.strip())
    return blocks


def colon_hex(text):
    return text.replace(":", "").lower()


def display_time(text, utc_time, is_end):
    t = datetime.datetime.strptime(" ".join(text.split()[:-1]), "%b %d %H:%M:%S %Y")
    if utc_time and is_end and t.year == 1950:
        t = t.replace(year=2050)  # the notAfter pivot of the toolkit
    return (t + datetime.timedelta(hours=9)).strftime("%Y-%m-%d %H:%M:%S")


def serial_hex(text):
    lines = text.splitlines()
    i = next(i for i, l in enumerate(lines) if "Serial Number:" in l)
    m = re.search(r"Serial Number: (\d+) \(0x([0-9a-f]+)\)", lines[i])
    if m:
        h = m.group(2)
    elif lines[i].strip() == "Serial Number:":
        h = colon_hex(lines[i + 1].strip())
        if "(Negative)" in lines[i + 1]:
            return None
    else:
        return None
    if len(h) % 2:
        h = "0" + h
    if int(h[:2], 16) >= 0x80:
        h = "00" + h
    return h.upper()


def signature_hex(text):
    lines = text.splitlines()
    i = next(i for i, l in enumerate(lines) if l.strip() == "Signature Value:")
    out = ""
    if lines[i + 1].strip() == "r:":
        return None  # DSA and ECDSA values are shown as their integers
    for line in lines[i + 1:]:
        if re.fullmatch(r"\s+[0-9a-f]{2}(:[0-9a-f]{2})*:?", line):
            out += colon_hex(line.strip())
        elif out or not line.startswith("        "):
            break  # past the hex, or past the parameters that come before it
    return out


def key_usage(values):
    names = [n.strip() for n in " ".join(values).split(",")]
    text = "".join(ours for theirs, ours in KEY_USAGES if theirs in names)
    return text or NO_KEY_USAGE


def basic_constraints(values):
    v = " ".join(values)
    ca = "CA:TRUE" in v
    m = re.search(r"pathlen:(-?\d+)", v)
    text = SUBJECT_CA if ca else SUBJECT_END_ENTITY
    if m:
        text += PATH_LENGTH + m.group(1)
    elif ca:
        text += PATH_LENGTH + NO_LIMIT
    return text


def ext_key_usage(values):
    return "".join(PURPOSES.get(p.strip(), "") for p in " ".join(values).split(","))[:-1]


def alt_names(values):
    entries = []
    for entry in SAN_SPLIT.split(" ".join(values)):
        kind, _, value = entry.partition(":")
        if kind in ("DirName", "othername") or "\\" in value:
            return None
        entries.append(value if kind in ("DNS", "email", "URI", "IP Address") else "")
    return ",".join(entries)


def policies(values):
    """The three texts (None for one this model cannot tell); None when
    OpenSSL could not read the extension."""
    if not values or not values[0].startswith("Policy: "):
        return None
    ids, cps, notices = [], [], []
    for v in values:
        if v.startswith("Policy: "):
            oid = v[len("Policy: "):]
            if oid == "X509v3 Any Policy":
                oid = "2.5.29.32.0"
            ids.append(oid if re.fullmatch(r"[0-9.]+", oid) else None)  # a name, not an OID
        elif v.startswith("CPS: "):
            cps.append(v[len("CPS: "):])
        elif v.startswith("Explicit Text:"):
            notices.append(v[len("Explicit Text:"):].strip() or None)  # a text OpenSSL hides
    joined = lambda texts: None if None in texts else ",".join(texts)
    return joined(ids), joined(cps), joined(notices)


def crl_points(values):
    uris, in_full = [], False
    for v in values:
        if v.endswith(":") and not v.startswith("URI:"):
            in_full = v == "Full Name:"
        elif v.startswith("URI:") and in_full:
            uris.append(v[len("URI:"):].split("  ")[0].rstrip())
    return "/".join(uris)


def access_url(values, method):
    for v in values:
        if v.startswith(method + " - "):
            kind, _, location = v[len(method) + 3:].partition(":")
            return "URL=" + (location if kind in ("URI", "email", "IP Address") else "")
    return ""


def authority_key_id(values):
    key_id, serial = "", ""
    for v in values:
        if v.startswith("keyid:"):
            key_id = colon_hex(v[len("keyid:"):])
        elif re.fullmatch(r"[0-9A-F]{2}(:[0-9A-F]{2})*", v):
            key_id = colon_hex(v)
        elif v.startswith("serial:"):
            serial = colon_hex(v[len("serial:"):])
            if int(serial[:2], 16) >= 0x80:
                serial = "00" + serial  # the INTEGER's content octets
    return key_id, serial


def record_fields(der, text):
    w = walk(der)
    (t1, nb), (t2, na) = w["times"]
    lines = text.splitlines()
    not_before = next(l for l in lines if "Not Before:" in l).split("Not Before:")[1].strip()
    not_after = next(l for l in lines if "Not After :" in l).split("Not After :")[1].strip()
    signature = signature_hex(text)
    fields = {
        "Version": "Version %d" % (w["version"] + 1),
        "SignatureAlgorithm": SIGNATURE_NAMES.get(w["signature_oid"], w["signature_oid"]),
        "KeyAlgorithm": KEY_NAMES.get(w["key_oid"], w["key_oid"]),
        "NotBefore": display_time(not_before, t1 == 0x17, False),
        "NotAfter": display_time(not_after, t2 == 0x17, True),
        "Signature": signature[:512] if signature is not None else None,
        "PublicKey": w["public_key"].hex()[:2046],
    }
    serial = serial_hex(text)
    if serial is not None:
        fields["SerialNumber"] = serial
    for name in ("KeyUsage", "BasicConstraints", "ExtKeyUsage", "SubjectAltName", "PolicyIds",
                 "CpsUris", "UserNotices", "CrlDistPoints", "AuthorityKeyId",
                 "AuthorityCertSerial", "SubjectKeyId", "OcspUrl", "CaIssuersUrl"):
        fields[name] = ""
    seen = set()
    for name, critical, values in extension_blocks(text):
        if name not in KNOWN and critical:
            return None  # a critical extension the record does not know stops it
        if name in seen or any("<" in v for v in values):
            return "skip"
        seen.add(name)
        if name == "X509v3 Key Usage":
            fields["KeyUsage"] = key_usage(values)
        elif name == "X509v3 Basic Constraints":
            fields["BasicConstraints"] = basic_constraints(values)
        elif name == "X509v3 Extended Key Usage":
            fields["ExtKeyUsage"] = ext_key_usage(values)
        elif name == "X509v3 Subject Alternative Name":
            fields["SubjectAltName"] = alt_names(values)
        elif name == "X509v3 Certificate Policies":
            texts = policies(values)
            if texts is None:
                return None  # the toolkit's walk stops as well
            for key, value in zip(("PolicyIds", "CpsUris", "UserNotices"), texts):
                fields[key] = value
        elif name == "X509v3 CRL Distribution Points":
            fields["CrlDistPoints"] = crl_points(values)
        elif name == "Authority Information Access":
            fields["OcspUrl"] = access_url(values, "OCSP")
            fields["CaIssuersUrl"] = access_url(values, "CA Issuers")
        elif name == "X509v3 Authority Key Identifier":
            fields["AuthorityKeyId"], fields["AuthorityCertSerial"] = authority_key_id(values)
        elif name == "X509v3 Subject Key Identifier":
            fields["SubjectKeyId"] = colon_hex(values[0])
    return fields


def encode(value):
    try:
        return value.encode("cp949").hex()
    except UnicodeEncodeError:
        return None


def main():
    paragraphs = []
    for d in DIRS:
        for name in sorted(os.listdir(os.path.join(ROOT, d))):
            path = os.path.join(ROOT, d, name)
            rel = os.path.normpath(os.path.join(d, name))
            if (not os.path.isfile(path) or name.startswith("crl_") or name.endswith(".crl") or
                    (rel in DEPARTURES and DEPARTURES[rel] is None)):
                continue
            for index, (kind, der) in enumerate(items(path)):
                if "CERTIFICATE" not in kind and kind != "DER":
                    continue
                text = openssl_text(der)
                if text is None or "Signature Value:" not in text:
                    continue
                try:
                    fields = record_fields(der, text)
                except (IndexError, StopIteration, ValueError):
                    continue
                if fields == "skip":
                    continue
                out = [("File", rel), ("Index", str(index))]
                if rel in DEPARTURES:
                    out.append(("Result", DEPARTURES[rel]))
                elif fields is None:
                    out.append(("Result", "10007"))
                else:
                    out.append(("Result", "0"))
                    for key, value in fields.items():
                        if value is not None and all(ord(c) < 128 for c in value.replace(
                                NO_KEY_USAGE, "").replace(SUBJECT_END_ENTITY, "").replace(
                                    SUBJECT_CA, "").replace(PATH_LENGTH, "").replace(NO_LIMIT, "")):
                            out.append((key, value if key in HEX_FIELDS else
                                        fnv(value.encode()) if key in HASHED_FIELDS else
                                        encode(value)))
                paragraphs.append("\n".join("%s = %s" % kv for kv in out))
    with open(OUT, "w", encoding="ascii") as f:
        f.write("# Made by tests/foundation/x509/make_pyca_text.py from python3-cryptography-vectors\n"
                "# and `openssl x509 -text`; the script's docstring lists the fields. Do not edit\n"
                "# by hand.\n\n")
        f.write("\n\n".join(paragraphs) + "\n")
    print("%d certificates" % len(paragraphs))


if __name__ == "__main__":
    main()
