#!/usr/bin/python3
"""Reads every <pdu>-<n>.der file of a folder with pyasn1-modules under the
type of its PDU number: the whole file must decode, and pyasn1's own DER
encoder must give back the same bytes (so ours is canonical DER).
Extension values inside certificates and CRLs, and the content of a
ContentInfo, are checked the same way. Where pyasn1-modules models a type
wrongly (GeneralName as an OCTET STRING in rfc2511 and rfc2560) the type
is rebuilt here from the corrected modules (rfc4211, rfc5280); types that
no RFC defines (trust lists, the identity check) are written out here.
Prints one line per problem; the exit status is the number of problems."""
import os
import sys

from pyasn1.codec.der import decoder, encoder
from pyasn1.type import char, namedtype, tag, univ, useful
from pyasn1_modules import (rfc2315, rfc2560, rfc3279, rfc4055, rfc4210, rfc4211, rfc5208, rfc5280, rfc5652,
                            rfc5915, rfc5958, rfc7292, rfc8018)


class Qualifier(univ.Choice):
    componentType = namedtype.NamedTypes(namedtype.NamedType("cPSuri", rfc5280.CPSuri()),
                                         namedtype.NamedType("userNotice", rfc5280.UserNotice()))


class PCaPubs(univ.SequenceOf):
    componentType = rfc5280.Certificate()


def explicit(spec, number):
    return spec.subtype(explicitTag=tag.Tag(tag.tagClassContext, tag.tagFormatConstructed, number))


def implicit(spec, number, constructed=True):
    fmt = tag.tagFormatConstructed if constructed else tag.tagFormatSimple
    return spec.subtype(implicitTag=tag.Tag(tag.tagClassContext, fmt, number))


def sequence(*fields):
    class Sequence(univ.Sequence):
        componentType = namedtype.NamedTypes(*fields)
    return Sequence


def required(name, spec):
    return namedtype.NamedType(name, spec)


def optional(name, spec):
    return namedtype.OptionalNamedType(name, spec)


# OCSP requests with a real GeneralName.
OcspTBSRequest = sequence(
    namedtype.DefaultedNamedType("version", explicit(rfc2560.Version("v1"), 0)),
    optional("requestorName", explicit(rfc5280.GeneralName(), 1)),
    required("requestList", univ.SequenceOf(componentType=rfc2560.Request())),
    optional("requestExtensions", explicit(rfc5280.Extensions(), 2)))
OcspRequest = sequence(required("tbsRequest", OcspTBSRequest()),
                       optional("optionalSignature", explicit(rfc2560.Signature(), 0)))


# CMP bodies with rfc4211's CRMF types.
RevReqContent = univ.SequenceOf(componentType=sequence(
    required("certDetails", rfc4211.CertTemplate()), optional("crlEntryDetails", rfc5280.Extensions()))())
RevRepContent = sequence(
    required("status", univ.SequenceOf(componentType=rfc4210.PKIStatusInfo())),
    optional("revCerts", explicit(univ.SequenceOf(componentType=rfc4211.CertId()), 0)),
    optional("crls", explicit(univ.SequenceOf(componentType=rfc5280.CertificateList()), 1)))
def cmp_body():
    fixed = {"ir": rfc4211.CertReqMessages, "cr": rfc4211.CertReqMessages, "kur": rfc4211.CertReqMessages,
             "krr": rfc4211.CertReqMessages, "ccr": rfc4211.CertReqMessages, "rr": lambda: RevReqContent.clone(),
             "rp": RevRepContent}
    types = [required(t.name, explicit(fixed[t.name](), t.asn1Object.tagSet[-1][2]))
             if t.name in fixed else t for t in rfc4210.PKIBody.componentType.namedTypes]

    class Body(univ.Choice):
        componentType = namedtype.NamedTypes(*types)
    return Body


PKIBody = cmp_body()
PKIMessage = sequence(
    required("header", rfc4210.PKIHeader()), required("body", PKIBody()),
    optional("protection", explicit(rfc4210.PKIProtection(), 0)),
    optional("extraCerts", explicit(univ.SequenceOf(componentType=rfc4210.CMPCertificate()), 1)))
ProtectedPart = sequence(required("header", rfc4210.PKIHeader()), required("infoValue", PKIBody()))

# Certificate trust lists as Microsoft defined them.
TrustedSubject = sequence(required("subjectIdentifier", univ.OctetString()),
                          optional("subjectAttributes", univ.SetOf(componentType=rfc5280.Attribute())))
CertificateTrustList = sequence(
    namedtype.DefaultedNamedType("version", univ.Integer(0)),
    required("subjectUsage", univ.SequenceOf(componentType=univ.ObjectIdentifier())),
    optional("listIdentifier", univ.OctetString()), optional("sequenceNumber", univ.Integer()),
    required("ctlThisUpdate", rfc5280.Time()), optional("ctlNextUpdate", rfc5280.Time()),
    required("subjectAlgorithm", rfc5280.AlgorithmIdentifier()),
    optional("trustedSubjects", univ.SequenceOf(componentType=TrustedSubject())),
    optional("ctlExtensions", explicit(rfc5280.Extensions(), 0)))
SignedDataCTL = sequence(
    required("version", univ.Integer()), required("digestAlgorithms", rfc5652.DigestAlgorithmIdentifiers()),
    required("encapContentInfo", sequence(required("contentType", univ.ObjectIdentifier()),
                                          optional("content", explicit(CertificateTrustList(), 0)))()),
    optional("certificates", implicit(rfc5652.CertificateSet(), 0)),
    optional("crls", implicit(rfc5652.RevocationInfoChoices(), 1)),
    required("signerInfos", rfc5652.SignerInfos()))

# The identity check.
VID = sequence(required("hashAlg", rfc5280.AlgorithmIdentifier()), required("virtualID", univ.OctetString()))
HashContent = sequence(required("idn", char.PrintableString()), required("randomNum", univ.BitString()))
EncryptedVID = sequence(
    required("version", univ.Integer()), optional("hashAlg", implicit(rfc5280.AlgorithmIdentifier(), 0)),
    required("vidEncryptionAlgorithm", rfc5280.AlgorithmIdentifier()),
    required("issuerAndSerialNumber", rfc5652.IssuerAndSerialNumber()), required("encryptedVID", univ.OctetString()))
IdentifyData = sequence(
    required("realName", char.UTF8String()),
    optional("userInfos", univ.SequenceOf(componentType=sequence(required("type", univ.ObjectIdentifier()),
                                                                  required("value", univ.Any()))())))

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
    39: rfc4211.CertReqMessages, 40: rfc4211.CertReqMsg, 41: rfc4211.CertRequest, 42: rfc4211.Controls,
    43: rfc4211.POPOSigningKeyInput, 44: rfc4211.PBMParameter, 45: rfc4211.RegToken, 46: rfc4211.Authenticator,
    47: rfc4211.PKIArchiveOptions, 48: rfc4211.OldCertId, 49: rfc4211.ProtocolEncrKey, 54: PKIMessage,
    55: ProtectedPart,
    125: rfc2315.ContentInfo, 126: SignedDataCTL, 127: rfc5652.SignedData, 130: rfc5652.SignedAttributes,
    131: rfc5652.EnvelopedData, 133: rfc5652.DigestedData, 134: rfc5652.EncryptedData,
    135: rfc5652.AuthenticatedData, 136: rfc2315.SignedAndEnvelopedData, 137: rfc5652.MessageDigest,
    142: univ.OctetString, 143: rfc8018.RC2_CBC_Parameter, 144: CertificateTrustList,
    169: OcspRequest, 170: OcspTBSRequest, 171: rfc2560.OCSPResponse, 172: rfc2560.BasicOCSPResponse,
    173: rfc2560.ResponseData, 175: rfc2560.AcceptableResponses,
    177: rfc7292.PFX, 178: rfc7292.AuthenticatedSafe, 179: rfc7292.SafeContents, 182: rfc7292.CertBag,
    287: VID, 288: HashContent, 289: EncryptedVID, 291: IdentifyData, 292: univ.BitString,
    328: univ.OctetString, 348: univ.OctetString,
    297: rfc5280.X520name, 298: rfc5280.X520name, 299: rfc5280.X520name, 300: rfc5280.X520name,
    304: rfc5280.X520SerialNumber, 308: rfc5280.DirectoryString, 314: rfc5280.DirectoryString,
}


def check(label, data, spec, problems):
    try:
        value, rest = decoder.decode(data, asn1Spec=spec)
    except Exception as e:  # pyasn1 raises its own error types
        problems.append("%s: does not decode: %s" % (label, str(e)[:300]))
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
        if value is not None and pdu == 125 and value["content"].isValue:
            spec = rfc5652.cmsContentTypesMap.get(value["contentType"])
            if spec is not None:
                check("%s content" % name, bytes(value["content"]), spec.clone(), problems)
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
