"""The directory of the test PKI as LDIF for slapadd: the CA entries with
their certificates and revocation lists, the distribution points, the
users' certificates (the signing one of a government user under
signCertificate) and the marks that directories of the Korean PKIs use:
the 4-byte placeholder "NULL" among values and a subordinate
employeeType=suspend entry under a suspended user."""

import base64

import hierarchy as h

CONTAINER_CLASSES = {"c": ["country"], "o": ["organization"], "ou": ["organizationalUnit"],
                     "cn": ["organizationalRole"]}
PLACEHOLDER = b"NULL"


class Directory:
    def __init__(self):
        self.entries = {}

    def entry(self, dn, classes=None):
        if dn not in self.entries:
            parts = dn.split(",", 1)
            if len(parts) == 2:
                self.entry(parts[1])
            attribute, value = parts[0].split("=", 1)
            self.entries[dn] = {"objectClass": list(CONTAINER_CLASSES[attribute.lower()]), attribute: [value]}
        if classes:
            for cls in classes:
                if cls not in self.entries[dn]["objectClass"]:
                    self.entries[dn]["objectClass"].append(cls)
        return self.entries[dn]

    def add(self, dn, attribute, value, classes=None):
        self.entry(dn, classes).setdefault(attribute, []).append(value)


def directory_entries(builder):
    d = Directory()
    for cert in h.CERTS:
        if cert.profile in ("root", "ca"):
            d.add(cert.dn, "cACertificate;binary", builder.certs[cert.ident], ["pkiCA"])
        elif cert.profile in ("ocsp", "cmp"):
            d.add(cert.dn, "userCertificate;binary", builder.certs[cert.ident], ["pkiUser"])
    for crl in h.CRLS:
        classes = ["pkiCA"] if crl.dp_dn in {cert.dn for cert in h.CERTS} else ["cRLDistributionPoint"]
        entry = d.entry(crl.dp_dn, classes)
        if "cRLDistributionPoint" in classes and "organizationalRole" in entry["objectClass"]:
            entry["objectClass"].remove("organizationalRole")
        d.add(crl.dp_dn, crl.attribute + ";binary", builder.crls[crl.ident])
    for user in h.USERS:
        sign = builder.by_id[user.sign.cert]
        if user.ident == "user01":
            d.add(sign.dn, "userCertificate;binary", PLACEHOLDER, ["pkiUser"])
        if user.layout == "gpki":
            d.add(sign.dn, "signCertificate;binary", builder.certs[sign.ident], ["pkiUser", "tkGpkiUser"])
        else:
            d.add(sign.dn, "userCertificate;binary", builder.certs[sign.ident], ["pkiUser"])
        if user.km:
            d.add(sign.dn, "userCertificate;binary", builder.certs[user.km.cert], ["pkiUser"])
        if user.suspended_in_directory:
            d.entries["cn=suspend," + sign.dn] = {"objectClass": ["inetOrgPerson"], "cn": ["suspend"],
                                                  "sn": ["suspend"], "employeeType": ["suspend"]}
    return d


def _safe(value):
    return (isinstance(value, str) and value.isascii() and value == value.strip() and value[:1] not in (":", "<")
            and "\n" not in value)


def _line(attribute, value):
    if _safe(value):
        return "%s: %s" % (attribute, value)
    raw = value.encode("utf-8") if isinstance(value, str) else value
    return "%s:: %s" % (attribute, base64.b64encode(raw).decode())


def render(directory):
    """Parents before children; within a level by DN text, so the output is stable."""
    lines = []
    for dn in sorted(directory.entries, key=lambda n: (n.count(","), n)):
        lines.append(_line("dn", dn))
        for attribute, values in directory.entries[dn].items():
            for value in values:
                lines.append(_line(attribute, value))
        lines.append("")
    return ("\n".join(lines) + "\n").encode("utf-8")


__all__ = ["directory_entries", "render"]
