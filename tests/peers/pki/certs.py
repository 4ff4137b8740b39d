"""Certificates, CRLs and their extensions, encoded by hand (RFC 5280)."""

import hashlib

from der import (algorithm, bits, bmp, boolean, enumerated, explicit, ia5, implicit, implicit_prim, integer, octets,
                 oid, seq, utc_or_general_time)
from names import general_dirname, general_names, general_uri, name

KEY_USAGE_BITS = ["digitalSignature", "nonRepudiation", "keyEncipherment", "dataEncipherment", "keyAgreement",
                  "keyCertSign", "cRLSign"]

ANY_POLICY = "2.5.29.32.0"
OCSP_SIGNING = "1.3.6.1.5.5.7.3.9"
CRL_REASONS = {"unspecified": 0, "keyCompromise": 1, "cACompromise": 2, "affiliationChanged": 3, "superseded": 4,
               "cessationOfOperation": 5, "certificateHold": 6, "removeFromCRL": 8}


def extension(dotted, value, critical=False):
    parts = [oid(dotted)]
    if critical:
        parts.append(boolean(True))
    parts.append(octets(value))
    return seq(*parts)


def named_bits(names, table):
    value = 0
    for n in names:
        value |= 0x80 >> table.index(n)
    if not value:
        return bits(b"")
    unused = (value & -value).bit_length() - 1
    return bits(bytes([value]), unused)


def key_identifier(spki_der):
    """SHA-1 of the subjectPublicKey bits (RFC 5280 method 1)."""
    from pyasn1.codec.der import decoder
    from pyasn1_modules import rfc5280

    spki, _ = decoder.decode(spki_der, asn1Spec=rfc5280.SubjectPublicKeyInfo())
    return hashlib.sha1(spki["subjectPublicKey"].asOctets()).digest()


def basic_constraints(ca, path_length=None):
    parts = [boolean(True)] if ca else []
    if path_length is not None:
        parts.append(integer(path_length))
    return extension("2.5.29.19", seq(*parts), critical=True)


def key_usage(*names):
    return extension("2.5.29.15", named_bits(names, KEY_USAGE_BITS), critical=True)


def subject_key_identifier(spki_der):
    return extension("2.5.29.14", octets(key_identifier(spki_der)))


def authority_key_identifier(issuer_spki, issuer_issuer_dn, issuer_serial):
    """keyIdentifier, authorityCertIssuer and authorityCertSerialNumber, as Korean CAs write them."""
    return extension("2.5.29.35", seq(implicit_prim(0, octets(key_identifier(issuer_spki))),
                                      implicit(1, general_names(general_dirname(issuer_issuer_dn))),
                                      implicit_prim(2, integer(issuer_serial))))


def certificate_policies(policies):
    """policies: [(oid, cps uri or None, user notice text or None)]."""
    infos = []
    for policy, cps, notice in policies:
        qualifiers = []
        if cps:
            qualifiers.append(seq(oid("1.3.6.1.5.5.7.2.1"), ia5(cps)))
        if notice:
            qualifiers.append(seq(oid("1.3.6.1.5.5.7.2.2"), seq(bmp(notice))))
        infos.append(seq(oid(policy), seq(*qualifiers)) if qualifiers else seq(oid(policy)))
    return extension("2.5.29.32", seq(*infos))


def policy_mappings(pairs):
    return extension("2.5.29.33", seq(*(seq(oid(a), oid(b)) for a, b in pairs)), critical=True)


def policy_constraints(require_explicit=None, inhibit_mapping=None):
    parts = []
    if require_explicit is not None:
        parts.append(implicit_prim(0, integer(require_explicit)))
    if inhibit_mapping is not None:
        parts.append(implicit_prim(1, integer(inhibit_mapping)))
    return extension("2.5.29.36", seq(*parts), critical=True)


def name_constraints(permitted_dns=(), excluded_dns=()):
    def subtrees(dns):
        return seq(*(seq(general_dirname(dn)) for dn in dns))

    parts = []
    if permitted_dns:
        parts.append(implicit(0, subtrees(permitted_dns)))
    if excluded_dns:
        parts.append(implicit(1, subtrees(excluded_dns)))
    return extension("2.5.29.30", seq(*parts), critical=True)


def inhibit_any_policy(skip):
    return extension("2.5.29.54", integer(skip), critical=True)


def crl_distribution_point(uri):
    # DistributionPoint {distributionPoint [0] {fullName [0] GeneralNames}}
    return extension("2.5.29.31", seq(seq(explicit(0, implicit(0, general_names(general_uri(uri)))))))


def authority_info_access(ocsp=None, ca_issuers=None):
    entries = []
    if ocsp:
        entries.append(seq(oid("1.3.6.1.5.5.7.48.1"), general_uri(ocsp)))
    if ca_issuers:
        entries.append(seq(oid("1.3.6.1.5.5.7.48.2"), general_uri(ca_issuers)))
    return extension("1.3.6.1.5.5.7.1.1", seq(*entries))


def ext_key_usage(*purposes):
    return extension("2.5.29.37", seq(*(oid(p) for p in purposes)))


def ocsp_no_check():
    return extension("1.3.6.1.5.5.7.48.1.5", b"\x05\x00")


def subject_alt_name(*general_name_ders):
    return extension("2.5.29.17", general_names(*general_name_ders))


def tbs_certificate(serial, signature_alg, issuer_dn, not_before, not_after, subject_dn, spki, extensions):
    return seq(explicit(0, integer(2)), integer(serial), signature_alg, name(issuer_dn),
               seq(utc_or_general_time(not_before), utc_or_general_time(not_after)), name(subject_dn), spki,
               explicit(3, seq(*extensions)))


def signed(tbs, signature_alg, signature):
    return seq(tbs, signature_alg, bits(signature))


# CRLs

def crl_number(number):
    return extension("2.5.29.20", integer(number))


def issuing_distribution_point(uri, only_ca=False, only_user=False):
    parts = [explicit(0, implicit(0, general_names(general_uri(uri))))]
    if only_user:
        parts.append(implicit_prim(1, boolean(True)))
    if only_ca:
        parts.append(implicit_prim(2, boolean(True)))
    return extension("2.5.29.28", seq(*parts), critical=True)


def revoked_entry(serial, when, reason=None):
    parts = [integer(serial), utc_or_general_time(when)]
    if reason is not None:
        parts.append(seq(extension("2.5.29.21", enumerated(CRL_REASONS[reason]))))
    return seq(*parts)


def tbs_cert_list(signature_alg, issuer_dn, this_update, next_update, entries, extensions):
    parts = [integer(1), signature_alg, name(issuer_dn), utc_or_general_time(this_update),
             utc_or_general_time(next_update)]
    if entries:
        parts.append(seq(*entries))
    parts.append(explicit(0, seq(*extensions)))
    return seq(*parts)
