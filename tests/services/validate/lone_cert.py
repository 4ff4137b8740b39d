"""A signing certificate that the trusted root signed under another issuer
name, whose directory entry holds no CA certificate: chain building cannot
find its issuer, so only the root's trust list can vouch for it.

  lone_cert.py <root cert> <root key> <out>

Keys are DER PrivateKeyInfo, certificates DER."""

import datetime
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID


def name(*parts):
    return x509.Name([x509.NameAttribute(o, v) for o, v in parts])


def main(root_path, key_path, out):
    root = x509.load_der_x509_certificate(open(root_path, "rb").read())
    root_key = serialization.load_der_private_key(open(key_path, "rb").read(), None)
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    now = datetime.datetime.now(datetime.timezone.utc)
    ski = root.extensions.get_extension_for_class(x509.SubjectKeyIdentifier).value
    issuer = name((NameOID.COUNTRY_NAME, "KR"), (NameOID.ORGANIZATION_NAME, "travo"),
                  (NameOID.ORGANIZATIONAL_UNIT_NAME, "personal4IB"),
                  (NameOID.ORGANIZATIONAL_UNIT_NAME, "TestShop"))
    subject = name((NameOID.COUNTRY_NAME, "KR"), (NameOID.ORGANIZATION_NAME, "travo"),
                   (NameOID.COMMON_NAME, "Lone Signer"))
    cert = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
            .public_key(key.public_key()).serial_number(0x10AE)
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_subject_key_identifier(ski),
                           critical=False)
            .add_extension(x509.KeyUsage(True, True, False, False, False, False, False, False,
                                         False), critical=True)
            .add_extension(x509.CertificatePolicies([x509.PolicyInformation(
                x509.ObjectIdentifier("1.2.410.200004.5.1.1.5"), None)]), critical=False)
            .sign(root_key, hashes.SHA256()))
    open(out, "wb").write(cert.public_bytes(serialization.Encoding.DER))


if __name__ == "__main__":
    main(*sys.argv[1:4])
