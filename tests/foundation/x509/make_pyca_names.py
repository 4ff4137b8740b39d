#!/usr/bin/python3
"""Writes tests/data/x509/pyca_names.txt: the DN text that the toolkit's
formatter must give for the subject and issuer of every certificate of the
python3-cryptography-vectors x509 folders, by an independent model of the
text form written from Python's cryptography, and whether the text parses
back to a name that compares equal. Run from the project root with Debian's
/usr/bin/python3:

    /usr/bin/python3 tests/foundation/x509/make_pyca_names.py

Fields (one paragraph per name):
  File, Index  the certificate, as in tests/data/asn1/pyca_x509.txt
  Which        subject or issuer
  Text         the DN text in code page 949 (hex)
  RoundTrip    equal: parsing the text gives a name that compares equal;
               differs: it does not (a keyword the parser does not read, a
               value type the parser does not choose, a value it reads back
               otherwise)
Names with value types outside the model (other than PrintableString,
UTF8String and IA5String) or multi-valued RDNs are left out.
"""
import os
import re
import sys
import warnings

from cryptography import x509

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "asn1"))
from make_pyca_expectations import ROOT, items  # noqa: E402  the same items, the same indexes

warnings.simplefilter("ignore")
DIRS = [".", "custom", "custom/ca", "ed25519", "ed448", "PKITS_data/certs"]
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "data", "x509", "pyca_names.txt")

# oid: (keyword, how a value of each type is shown, keyword the parser maps
# back to the same attribute or None, the type the parser writes)
DIRECTORY = {"PrintableString": "trim", "UTF8String": "utf8"}
ATTRS = {
    "2.5.4.6": ("c", {"PrintableString": "trim", "UTF8String": "trim"}, "c", "PrintableString"),
    "2.5.4.9": ("st", {"PrintableString": "asis", "UTF8String": "utf8"}, None, None),
    "2.5.4.10": ("o", DIRECTORY, "o", "UTF8String"),
    "2.5.4.11": ("ou", DIRECTORY, "ou", "UTF8String"),
    "2.5.4.3": ("cn", {"PrintableString": "trim", "UTF8String": "utf8-escaped"}, "cn", "UTF8String"),
    "1.2.840.113549.1.9.1": ("e", {"IA5String": "asis"}, None, None),
    "2.5.4.4": ("sn", DIRECTORY, "sn", "printable-when-it-can"),
    "2.5.4.5": ("serialNumber", {"PrintableString": "asis"}, "serialNumber", "PrintableString"),
    "2.5.4.7": ("l", DIRECTORY, "l", "printable-when-it-can"),
    "2.5.4.8": ("s", DIRECTORY, None, None),
    "2.5.4.12": ("title", DIRECTORY, "title", "printable-when-it-can"),
    "2.5.4.15": ("businessCategory", DIRECTORY, "businessCategory", "printable-when-it-can"),
    "2.5.4.42": ("givenName", DIRECTORY, "givenName", "printable-when-it-can"),
    "2.5.4.43": ("initials", DIRECTORY, "initials", "printable-when-it-can"),
    "2.5.4.44": ("generationQualifier", DIRECTORY, "generationQualifier", "printable-when-it-can"),
    "2.5.4.46": ("dnQualifier", {"PrintableString": "asis"}, "dnQualifier", "PrintableString"),
    "0.9.2342.19200300.100.1.25": ("dc", {"IA5String": "asis"}, "dc", None),
}
PRINTABLE = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 '()+,-./:=?")


class OutsideModel(Exception):
    pass


def cp949(value):
    """UTF-8 text to code page 949 as the toolkit converts it: Hangul
    syllables by the code page, ASCII as it is, "?" for every other byte."""
    out = b""
    for ch in value:
        if ord(ch) < 0x80:
            out += ch.encode()
        elif 0xAC00 <= ord(ch) <= 0xD7A3:
            out += ch.encode("cp949")
        else:
            out += b"?" * len(ch.encode("utf-8"))
    return out


def shown(value, how):
    value = value.split("\0")[0]
    if how == "trim":
        return " ".join(w for w in value.split(" ") if w).encode()
    if how == "asis":
        return value.encode()
    text = cp949(value)
    if how == "utf8-escaped":
        text = re.sub(rb'([,<>";#+])', rb"\\\1", text)
    return text


def reads_back(keyword, text):
    """Whether the parser reads the value text back unchanged."""
    if not text or text[0:1] in (b" ", b"\t", b"=") or b"\\" in text:
        return False
    if keyword == "c" and len(text) > 2:
        return False
    pieces = text.split(b",")
    return not any(b"=" in p for p in pieces[1:]) and all(p.strip(b" ") for p in pieces[1:])


def parser_type(choice, text):
    if choice == "printable-when-it-can":
        return "PrintableString" if all(chr(b) in PRINTABLE for b in text) else "UTF8String"
    return choice


def name_fields(name):
    rdns = []
    equal = True
    for rdn in name.rdns:
        attrs = list(rdn)
        if len(attrs) != 1:
            raise OutsideModel()
        a = attrs[0]
        entry = ATTRS.get(a.oid.dotted_string)
        if entry is None:
            equal = False  # left out of the text: the parsed name has fewer RDNs
            continue
        keyword, ways, back, choice = entry
        if a._type.name not in ways:
            raise OutsideModel()
        text = shown(a.value, ways[a._type.name])
        rdns.append(keyword.encode() + b"=" + text)
        if back is None or not reads_back(keyword, text):
            equal = False
        elif choice is not None and parser_type(choice, text) != a._type.name:
            equal = False
    text = b",".join(reversed(rdns))
    if len(text) > 511:
        raise OutsideModel()
    return text, equal


def main():
    paragraphs = []
    for d in DIRS:
        for file in sorted(os.listdir(os.path.join(ROOT, d))):
            path = os.path.join(ROOT, d, file)
            if not os.path.isfile(path) or file.startswith("crl"):
                continue
            rel = os.path.normpath(os.path.join(d, file))
            for index, (kind, der) in enumerate(items(path)):
                if "CERTIFICATE" not in kind and kind != "DER":
                    continue
                try:
                    cert = x509.load_der_x509_certificate(der)
                    names = [("subject", cert.subject), ("issuer", cert.issuer)]
                except Exception:
                    continue
                for which, name in names:
                    try:
                        text, equal = name_fields(name)
                    except Exception:
                        continue
                    paragraphs.append("File = %s\nIndex = %d\nWhich = %s\nText = %s\nRoundTrip = %s" % (
                        rel, index, which, text.hex(), "equal" if equal else "differs"))
    with open(OUT, "w", encoding="utf-8") as out:
        out.write("# Made by tests/foundation/x509/make_pyca_names.py from python3-cryptography-vectors;\n")
        out.write("# the script's docstring lists the fields. Do not edit by hand.\n\n")
        out.write("\n\n".join(paragraphs) + "\n")


if __name__ == "__main__":
    main()
