"""What the test PKI holds: its CAs, users, revocation lists and directory
entries. Dates are fixed; serial numbers, VID randoms and identification
numbers follow from the names, so the table alone decides every value."""

import datetime
import hashlib
from dataclasses import dataclass, field
from typing import List, Optional, Tuple


def utc(year, month=1, day=1):
    return datetime.datetime(year, month, day, tzinfo=datetime.timezone.utc)


CA_VALIDITY = (utc(2025), utc(2045))
USER_VALIDITY = (utc(2025, 3), utc(2044))
EXPIRED_VALIDITY = (utc(2023), utc(2024))
FUTURE_VALIDITY = (utc(2040), utc(2049))
CRL_DATES = (utc(2025, 6), utc(2044, 6))
STALE_CRL_DATES = (utc(2024), utc(2024, 2))
REVOKED_ON = utc(2025, 5)

CPS = "http://www.npki.test/cps.html"
NOTICE = "이 인증서는 시험용으로만 쓰입니다"

# Policy OIDs of the toolkit's policy table (types of accredited certificates).
P_GENERAL = "1.2.410.200004.2.1"          # accredited CA, general certificate
P_YESSIGN_PERSONAL = "1.2.410.200005.1.1.1"
P_YESSIGN_SERVER = "1.2.410.200005.1.1.5"
P_CROSSCERT_PERSONAL = "1.2.410.200004.5.4.1.1"
P_CROSSCERT_SPECIAL = "1.2.410.200004.5.4.1.4"
P_TRAVO = "1.2.410.200004.5.2.1.2"
P_SIGNKOREA = "1.2.410.200004.5.1.1.5"
P_GPKI_PERSONAL = "1.2.410.100001.2.2.1"
P_GPKI_SERVER = "1.2.410.100001.2.1.2"
ANY = "2.5.29.32.0"


def serial_of(ident):
    """A positive 8-byte serial number fixed by the certificate's id."""
    return (int.from_bytes(hashlib.sha256(b"serial " + ident.encode()).digest()[:8], "big") >> 2) | (1 << 60)


def vid_random(ident):
    return hashlib.sha256(b"vid random " + ident.encode()).digest()[:20]


def fictitious_idn(first12):
    """A 13-digit identification number whose check digit is deliberately
    wrong, so that it can belong to nobody."""
    weights = [2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5]
    right = (11 - sum(int(d) * w for d, w in zip(first12, weights)) % 11) % 10
    return first12 + str((right + 5) % 10)


def ldap_dp(dn, attribute):
    """A host-less LDAP URL: the directory comes from the client's own
    directory-server list (the tests start slapd on a port chosen at run time)."""
    return "ldap:///%s?%s;binary" % (dn, attribute)


@dataclass
class Cert:
    ident: str
    dn: str
    issuer: Optional[str]           # None: self-signed
    key: str                        # key id ("rsa2048:..", "rsa1024:..", "kcdsa:..", "eckcdsa:..")
    profile: str                    # root, ca, sign, km, ocsp, cmp
    digest: str = "sha256"          # of the signature on this certificate
    validity: Tuple = USER_VALIDITY
    policies: List[str] = field(default_factory=list)
    path_length: Optional[int] = None
    crl_dp: Optional[str] = None
    ocsp_url: Optional[str] = None
    ca_issuers: Optional[str] = None
    vid: Optional[Tuple[str, str]] = None      # (realName, idn): the identity data
    extra: List[str] = field(default_factory=list)  # names of further extensions, see make_pki

    @property
    def serial(self):
        return serial_of(self.ident)


@dataclass
class KeySet:
    cert: str                       # certificate id
    scheme: str                     # key protection scheme (key_files.SCHEMES)
    with_random: bool = False       # randomNum (the VID random) inside the key


@dataclass
class User:
    ident: str
    layout: str                     # npki or gpki
    password: str
    status: str                     # what validation should say (see README)
    sign: KeySet
    km: Optional[KeySet] = None
    suspended_in_directory: bool = False
    ca_pubs: bool = False           # a "CaPubs" bundle beside the certificates


@dataclass
class Crl:
    ident: str
    issuer: str                     # certificate id of the CA
    dp_dn: str                      # directory entry that holds it
    attribute: str                  # certificateRevocationList or authorityRevocationList
    number: int
    revoked: List[Tuple[str, Optional[str]]] = field(default_factory=list)  # (certificate id, reason)
    dates: Tuple = CRL_DATES
    only_ca: bool = False
    digest: str = "sha256"

    @property
    def uri(self):
        return ldap_dp(self.dp_dn, self.attribute)


NPKI_ROOT = "cn=Test RootCA 1,ou=Korea Certification Authority Central,o=KISA,c=KR"
YESSIGN_CA = "cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR"
TRAVO_CA = "cn=TravoCA Test KCDSA,ou=AccreditedCA,o=travo,c=KR"
POLICY_CA = "cn=CrossCertCA Test Policy,ou=AccreditedCA,o=CrossCert,c=KR"
REVOKED_CA = "cn=SignKoreaCA Test Revoked,ou=AccreditedCA,o=SignKorea,c=KR"
GPKI_ROOT = "cn=GPKIRootCA1,ou=GPKI,o=Government of Korea,c=KR"
GPKI_CA = "cn=CA131100001,ou=GPKI,o=Government of Korea,c=KR"

YESSIGN_DP = "cn=dp1p1,ou=dp,o=yessign,c=KR"
YESSIGN_STALE_DP = "cn=dp1p9,ou=dp,o=yessign,c=KR"
TRAVO_DP = "cn=dp2p1,ou=dp,o=travo,c=KR"
POLICY_DP = "cn=dp3p1,ou=dp,o=CrossCert,c=KR"
REVOKED_DP = "cn=dp4p1,ou=dp,o=SignKorea,c=KR"
GPKI_DP = "cn=dp1p1,ou=dp,ou=GPKI,o=Government of Korea,c=KR"

NPKI_ARL = Crl("npki-root-arl", "npki-root", NPKI_ROOT, "authorityRevocationList", 3,
               revoked=[("revoked-ca", "keyCompromise")], only_ca=True)
GPKI_ARL = Crl("gpki-root-arl", "gpki-root", GPKI_ROOT, "authorityRevocationList", 1, only_ca=True)


def _ca(ident, dn, issuer, key, arl, policies=(ANY,), **kw):
    return Cert(ident, dn, issuer, key, "ca", validity=CA_VALIDITY, policies=list(policies), path_length=0,
                crl_dp=arl.uri, ca_issuers=ldap_dp(arl.dp_dn, "cACertificate"), **kw)


def _user_cert(ident, dn, issuer, key, profile, dp, policy, **kw):
    return Cert(ident, dn, issuer, key, profile, policies=[policy], crl_dp=ldap_dp(dp, "certificateRevocationList"),
                ca_issuers=ldap_dp(CERTS_BY_ID_DN[issuer], "cACertificate"), **kw)


CERTS_BY_ID_DN = {
    "npki-root": NPKI_ROOT, "yessign-ca": YESSIGN_CA, "travo-ca": TRAVO_CA, "policy-ca": POLICY_CA,
    "revoked-ca": REVOKED_CA, "gpki-root": GPKI_ROOT, "gpki-ca": GPKI_CA,
}


def user_dn(cn, *ous, org="yessign"):
    return ",".join(["cn=" + cn] + ["ou=" + o for o in ous] + ["o=" + org, "c=KR"])


U01 = user_dn("TestUser01()0061234567890101", "TestBank", "personal4IB")
U02 = user_dn("홍길동()0061234567890102", "TestBank", "personal4IB")
U03 = user_dn("TestUser03()0061234567890103", "TestBank", "personal4IB")
U04 = user_dn("TestUser04()0061234567890104", "TestBank", "personal4IB")
U05 = user_dn("TestUser05()0061234567890105", "TestBank", "personal4IB")
U06 = user_dn("TestUser06()0061234567890106", "TestBank", "personal4IB")
U07 = user_dn("TestUser07()0061234567890107", "TestBank", "personal4IB")
U08 = user_dn("TestUser08()0061234567890108", "TestBank", "personal4IB")
K01 = user_dn("TestUser11()0071234567890111", "TestShop", "personal4IB", org="travo")
K02 = user_dn("TestUser12()0071234567890112", "TestShop", "personal4IB", org="travo")
P01 = user_dn("TestUser21()0081234567890121", "TestPolicy", org="CrossCert")
P02 = user_dn("TestUser22()0081234567890122", "TestPolicy", org="CrossCert")
P03 = user_dn("TestUser23()0081234567890123", "Elsewhere", org="CrossCert")
R01 = user_dn("TestUser31()0091234567890131", "TestRevoked", org="SignKorea")
G01 = "cn=001TestPerson001,ou=people,ou=Ministry of Testing,o=Government of Korea,c=KR"
G02 = "cn=SVR1311000001,ou=Group of Server,ou=Ministry of Testing,o=Government of Korea,c=KR"

IDN = {name: fictitious_idn(first) for name, first in {
    "user01": "800101123456", "user02": "750505234567", "user03": "900909101010",
    "user11": "851212121212", "user21": "700707170707", "user22": "700707270707", "user23": "700707370707",
    "gpki01": "660606106060"}.items()}

CERTS = [
    Cert("npki-root", NPKI_ROOT, None, "rsa2048:npki-root", "root", validity=CA_VALIDITY),
    _ca("yessign-ca", YESSIGN_CA, "npki-root", "rsa2048:yessign-ca", NPKI_ARL),
    _ca("travo-ca", TRAVO_CA, "npki-root", "kcdsa:travo-ca", NPKI_ARL),
    _ca("policy-ca", POLICY_CA, "npki-root", "rsa2048:policy-ca", NPKI_ARL, policies=(P_GENERAL,),
        extra=["policy-mapping", "policy-constraints", "name-constraints", "inhibit-any-policy"]),
    _ca("revoked-ca", REVOKED_CA, "npki-root", "rsa2048:revoked-ca", NPKI_ARL),
    Cert("gpki-root", GPKI_ROOT, None, "rsa2048:gpki-root", "root", validity=CA_VALIDITY),
    _ca("gpki-ca", GPKI_CA, "gpki-root", "rsa2048:gpki-ca", GPKI_ARL),

    # yessign: RSA users signed with SHA-256 (one with SHA-1), the OCSP responder and the CMP certificate.
    _user_cert("user01-sign", U01, "yessign-ca", "rsa1024:user01-sign", "sign", YESSIGN_DP, P_YESSIGN_PERSONAL,
               vid=("시험사용자일", IDN["user01"])),
    _user_cert("user01-km", U01, "yessign-ca", "rsa1024:user01-km", "km", YESSIGN_DP, P_YESSIGN_PERSONAL),
    _user_cert("user02-sign", U02, "yessign-ca", "rsa1024:user02-sign", "sign", YESSIGN_DP, P_YESSIGN_PERSONAL,
               vid=("홍길동", IDN["user02"])),
    _user_cert("user02-km", U02, "yessign-ca", "rsa1024:user02-km", "km", YESSIGN_DP, P_YESSIGN_PERSONAL),
    _user_cert("user03-sign", U03, "yessign-ca", "rsa1024:user03-sign", "sign", YESSIGN_DP, P_YESSIGN_PERSONAL,
               digest="sha1", ocsp_url="http://ocsp.yessign.test:4612/OCSPServer",
               vid=("시험사용자삼", IDN["user03"])),
    _user_cert("user04-sign", U04, "yessign-ca", "rsa1024:user04-sign", "sign", YESSIGN_DP, P_YESSIGN_PERSONAL),
    _user_cert("user05-sign", U05, "yessign-ca", "rsa1024:user05-sign", "sign", YESSIGN_DP, P_YESSIGN_PERSONAL),
    _user_cert("user06-sign", U06, "yessign-ca", "rsa1024:user06-sign", "sign", YESSIGN_DP, P_YESSIGN_PERSONAL),
    _user_cert("user07-sign", U07, "yessign-ca", "rsa1024:user07-sign", "sign", YESSIGN_DP, P_YESSIGN_PERSONAL,
               validity=EXPIRED_VALIDITY),
    _user_cert("user08-sign", U08, "yessign-ca", "rsa1024:user08-sign", "sign", YESSIGN_DP, P_YESSIGN_PERSONAL,
               validity=FUTURE_VALIDITY),
    _user_cert("yessign-ocsp", "cn=yessignCA OCSP Test,ou=AccreditedCA,o=yessign,c=KR", "yessign-ca",
               "rsa2048:yessign-ocsp", "ocsp", YESSIGN_DP, P_YESSIGN_SERVER),
    _user_cert("yessign-cmp", "cn=yessignCA CMP Test,ou=AccreditedCA,o=yessign,c=KR", "yessign-ca",
               "rsa2048:yessign-cmp", "cmp", YESSIGN_DP, P_YESSIGN_SERVER),

    # travo: a CA with a KCDSA key that signs with KCDSA (HAS-160 and SHA-256).
    _user_cert("user11-sign", K01, "travo-ca", "kcdsa:user11-sign", "sign", TRAVO_DP, P_TRAVO, digest="has160",
               vid=("시험사용자십일", IDN["user11"])),
    _user_cert("user11-km", K01, "travo-ca", "rsa1024:user11-km", "km", TRAVO_DP, P_TRAVO, digest="sha256"),
    _user_cert("user12-sign", K02, "travo-ca", "eckcdsa:user12-sign", "sign", TRAVO_DP, P_TRAVO, digest="has160"),

    # CrossCert: policy mapping, policy and name constraints.
    _user_cert("user21-sign", P01, "policy-ca", "rsa1024:user21-sign", "sign", POLICY_DP, P_CROSSCERT_PERSONAL,
               vid=("시험사용자이십일", IDN["user21"])),
    _user_cert("user22-sign", P02, "policy-ca", "rsa1024:user22-sign", "sign", POLICY_DP, P_CROSSCERT_SPECIAL),
    _user_cert("user23-sign", P03, "policy-ca", "rsa1024:user23-sign", "sign", POLICY_DP, P_CROSSCERT_PERSONAL),

    # SignKorea: a user of a CA that the root's ARL revokes.
    _user_cert("user31-sign", R01, "revoked-ca", "rsa1024:user31-sign", "sign", REVOKED_DP, P_SIGNKOREA),

    # Government PKI.
    _user_cert("gpki01-sign", G01, "gpki-ca", "rsa1024:gpki01-sign", "sign", GPKI_DP, P_GPKI_PERSONAL),
    _user_cert("gpki01-km", G01, "gpki-ca", "rsa1024:gpki01-km", "km", GPKI_DP, P_GPKI_PERSONAL),
    _user_cert("gpki02-sign", G02, "gpki-ca", "rsa1024:gpki02-sign", "sign", GPKI_DP, P_GPKI_SERVER),
    _user_cert("gpki02-km", G02, "gpki-ca", "rsa1024:gpki02-km", "km", GPKI_DP, P_GPKI_SERVER),
]

USERS = [
    User("user01", "npki", "Npki#Test01", "valid", KeySet("user01-sign", "seed-pbkdf1", True),
         KeySet("user01-km", "seed-pbkdf1"), ca_pubs=True),
    User("user02", "npki", "Npki#Test02", "valid", KeySet("user02-sign", "pbes2-seed", True),
         KeySet("user02-km", "pbes2-3des")),
    User("user03", "npki", "Npki#Test03", "valid", KeySet("user03-sign", "seed-fixed-iv", True)),
    User("user04", "npki", "Npki#Test04", "revoked:keyCompromise", KeySet("user04-sign", "seed-pbkdf1")),
    User("user05", "npki", "Npki#Test05", "revoked:certificateHold", KeySet("user05-sign", "seed-pbkdf1"),
         suspended_in_directory=True),
    User("user06", "npki", "Npki#Test06", "revoked:no-reason", KeySet("user06-sign", "p12-3des")),
    User("user07", "npki", "Npki#Test07", "expired", KeySet("user07-sign", "seed-pbkdf1")),
    User("user08", "npki", "Npki#Test08", "not-yet-valid", KeySet("user08-sign", "seed-pbkdf1")),
    User("user11", "npki", "Npki#Test11", "valid", KeySet("user11-sign", "seed-pbkdf1", True),
         KeySet("user11-km", "p12-seed")),
    User("user12", "npki", "Npki#Test12", "valid", KeySet("user12-sign", "pbes2-seed")),
    User("user21", "npki", "Npki#Test21", "valid", KeySet("user21-sign", "seed-pbkdf1", True)),
    User("user22", "npki", "Npki#Test22", "policy-not-acceptable", KeySet("user22-sign", "seed-pbkdf1")),
    User("user23", "npki", "Npki#Test23", "outside-name-constraints", KeySet("user23-sign", "seed-pbkdf1")),
    User("user31", "npki", "Npki#Test31", "issuer-revoked:keyCompromise", KeySet("user31-sign", "seed-pbkdf1")),
    User("gpki01", "gpki", "Gpki#Test01", "valid", KeySet("gpki01-sign", "pbes2-seed"),
         KeySet("gpki01-km", "pbes2-seed")),
    User("gpki02", "gpki", "Gpki#Test02", "valid", KeySet("gpki02-sign", "pbes2-3des"),
         KeySet("gpki02-km", "pbes2-3des")),
]

CRLS = [
    NPKI_ARL,
    GPKI_ARL,
    Crl("yessign-crl", "yessign-ca", YESSIGN_DP, "certificateRevocationList", 12,
        revoked=[("user04-sign", "keyCompromise"), ("user05-sign", "certificateHold"), ("user06-sign", None)]),
    Crl("yessign-crl-stale", "yessign-ca", YESSIGN_STALE_DP, "certificateRevocationList", 11,
        dates=STALE_CRL_DATES),
    Crl("travo-crl", "travo-ca", TRAVO_DP, "certificateRevocationList", 1, digest="has160"),
    Crl("policy-crl", "policy-ca", POLICY_DP, "certificateRevocationList", 1),
    Crl("revoked-ca-crl", "revoked-ca", REVOKED_DP, "certificateRevocationList", 1),
    Crl("gpki-crl", "gpki-ca", GPKI_DP, "certificateRevocationList", 1),
]

# Policy CA constraints.
POLICY_MAPPING = [(P_GENERAL, P_CROSSCERT_PERSONAL)]
PERMITTED_SUBTREE = "ou=TestPolicy,o=CrossCert,c=KR"
