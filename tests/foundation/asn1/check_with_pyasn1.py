#!/usr/bin/python3
"""Reads every <pdu>-<n>.der file of a folder with pyasn1-modules under the
type of its PDU number: the whole file must decode, and pyasn1's own DER
encoder must give back the same bytes (so ours is canonical DER).
Extension values inside certificates and CRLs are checked the same way.
Prints one line per problem; the exit status is the number of problems."""
import os
import sys

from pyasn1.codec.der import decoder, encoder
from pyasn1.type import namedtype, univ
from pyasn1_modules import rfc2315, rfc3279, rfc4055, rfc5208, rfc5280, rfc5915, rfc5958, rfc8018


class Qualifier(univ.Choice):
    componentType = namedtype.NamedTypes(namedtype.NamedType("cPSuri", rfc5280.CPSuri()),
                                         namedtype.NamedType("userNotice", rfc5280.UserNotice()))


class PCaPubs(univ.SequenceOf):
    componentType = rfc5280.Certificate()


SPECS = {
    1: univ.ObjectIdentifier, 2: rfc5280.AuthorityKeyIdentifier, 3: rfc5280.SubjectKeyIdentifier,
    4: rfc5280.KeyUsage, 6: rfc5280.CertificatePolicies, 8: Qualifier, 10: rfc5280.UserNotice,
    11: rfc5280.PolicyMappings, 12: rfc5280.SubjectAltName, 16: rfc5280.BasicConstraints,
    17: rfc5280.NameConstraints, 18: rfc5280.PolicyConstraints, 19: rfc5280.CRLDistributionPoints,
    20: rfc5280.InhibitAnyPolicy, 22: rfc5280.ExtKeyUsageSyntax, 23: rfc5280.AuthorityInfoAccessSyntax,
    25: rfc5280.IssuingDistributionPoint, 26: rfc5280.BaseCRLNumber, 27: rfc5280.CRLReason,
    72: rfc5280.AlgorithmIdentifier, 77: rfc5280.X520CommonName, 78: rfc5280.X520LocalityName,
    79: rfc5280.X520StateOrProvinceName, 80: rfc5280.X520OrganizationName,
    81: rfc5280.X520OrganizationalUnitName, 82: rfc5280.X520Title, 83: rfc5280.X520dnQualifier,
    84: rfc5280.X520countryName, 85: rfc5280.DomainComponent, 86: rfc5280.EmailAddress, 87: rfc5280.Name,
    89: rfc5280.Certificate, 90: rfc5280.TBSCertificate, 95: PCaPubs, 96: rfc5280.CertificateList,
    97: rfc5280.TBSCertList, 98: rfc5958.PrivateKeyInfo, 99: rfc5208.EncryptedPrivateKeyInfo,
    132: rfc2315.DigestInfo, 252: rfc8018.PBKDF2_params, 253: rfc8018.PBEParameter, 254: rfc8018.PBES2_params,
    272: rfc3279.EcpkParameters, 274: rfc5915.ECPrivateKey, 282: rfc4055.RSAES_OAEP_params,
    297: rfc5280.X520name, 298: rfc5280.X520name, 299: rfc5280.X520name, 300: rfc5280.X520name,
    304: rfc5280.X520SerialNumber, 308: rfc5280.DirectoryString, 314: rfc5280.DirectoryString,
}


def check(label, data, spec, problems):
    try:
        value, rest = decoder.decode(data, asn1Spec=spec)
    except Exception as e:  # pyasn1 raises its own error types
        problems.append("%s: does not decode: %s" % (label, e))
        return None
    if rest:
        problems.append("%s: %d bytes left over" % (label, len(rest)))
    elif encoder.encode(value) != data:
        problems.append("%s: not the DER that pyasn1 writes" % label)
    return value


def extensions_of(value):
    for holder in ("tbsCertificate", "tbsCertList"):
        if holder in value:
            value = value[holder]
    for name in ("extensions", "crlExtensions"):
        if name in value and value[name].isValue:
            yield from value[name]


def main(folder):
    problems = []
    names = sorted(f for f in os.listdir(folder) if f.endswith(".der"))
    for name in names:
        pdu = int(name.split("-")[0])
        data = open(os.path.join(folder, name), "rb").read()
        value = check(name, data, SPECS[pdu](), problems)
        if value is not None and pdu in (89, 90, 96, 97):
            for ext in extensions_of(value):
                spec = rfc5280.certificateExtensionsMap.get(ext["extnID"])
                if spec is not None:
                    check("%s extension %s" % (name, ext["extnID"]), bytes(ext["extnValue"]), spec.clone(), problems)
    for p in problems:
        print(p)
    print("%d files, %d problems" % (len(names), len(problems)))
    return min(len(problems), 100)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
