"""Distinguished names as the toolkit writes them ("cn=...,ou=...,o=...,c=KR",
the most specific first) turned into DER Names and GeneralNames."""

import string

from der import explicit, ia5, implicit, implicit_prim, oid, printable, seq, set_of, tlv, utf8

ATTRIBUTE_OIDS = {
    "c": "2.5.4.6",
    "o": "2.5.4.10",
    "ou": "2.5.4.11",
    "cn": "2.5.4.3",
    "l": "2.5.4.7",
    "st": "2.5.4.8",
}

_PRINTABLE = set(string.ascii_letters + string.digits + " '()+,-./:=?")


def rdns(dn):
    """[(attribute, value)] from the text, most specific first."""
    out = []
    for part in dn.split(","):
        attribute, value = part.split("=", 1)
        out.append((attribute.strip().lower(), value.strip()))
    return out


def _value(attribute, value):
    if attribute == "c" or set(value) <= _PRINTABLE:
        return printable(value)
    return utf8(value)


def name(dn):
    """The DER Name: the RDNs from the country down."""
    return seq(*(set_of(seq(oid(ATTRIBUTE_OIDS[a]), _value(a, v))) for a, v in reversed(rdns(dn))))


def org(dn):
    return next((v for a, v in rdns(dn) if a == "o"), "")


def cn(dn):
    return next((v for a, v in rdns(dn) if a == "cn"), "")


def general_uri(uri):
    return implicit_prim(6, ia5(uri))


def general_dirname(dn):
    return explicit(4, name(dn))


def general_names(*names):
    return seq(*names)


def other_name(type_oid, value):
    """otherName [0] IMPLICIT {type-id, [0] EXPLICIT value}."""
    return implicit(0, seq(oid(type_oid), explicit(0, value)))


__all__ = ["rdns", "name", "org", "cn", "general_uri", "general_dirname", "general_names", "other_name", "tlv"]
