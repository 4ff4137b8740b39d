"""An independent model of PKCS#7 signed-and-enveloped data (RFC 2315,
section 11) over pyasn1-modules and cryptography, for the CMS tests.

  make <sender cert> <sender key> <recipient cert> <content> <out>
      RSA v1.5 key transport, SHA-1 RSA signature, 3DES-CBC; the
      signature encrypted under the content key and IV.
  open <message> <recipient key> <sender cert> <out>
      decrypts, checks the signature over the content; exit 1 if not valid.

Keys are DER PrivateKeyInfo, certificates DER."""

import os
import sys
import warnings

warnings.simplefilter("ignore")

from cryptography import x509
from cryptography.hazmat.primitives import hashes, padding, serialization
from cryptography.hazmat.primitives.asymmetric import padding as rsa_padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from pyasn1.codec.der import decoder, encoder
from pyasn1.type import univ
from pyasn1_modules import rfc2315, rfc5280

DES3 = univ.ObjectIdentifier("1.2.840.113549.3.7")
SEED = univ.ObjectIdentifier("1.2.410.200004.1.4")
SHA1 = univ.ObjectIdentifier("1.3.14.3.2.26")
RSA = univ.ObjectIdentifier("1.2.840.113549.1.1.1")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def cipher_of(oid, key, iv):
    if oid == DES3:
        return Cipher(algorithms.TripleDES(key), modes.CBC(iv)), 64
    if oid == SEED:
        return Cipher(algorithms.SEED(key), modes.CBC(iv)), 128
    raise SystemExit("unknown cipher " + str(oid))


def encrypt(oid, key, iv, data):
    cipher, bits = cipher_of(oid, key, iv)
    padder = padding.PKCS7(bits).padder()
    enc = cipher.encryptor()
    return enc.update(padder.update(data) + padder.finalize()) + enc.finalize()


def decrypt(oid, key, iv, data):
    cipher, bits = cipher_of(oid, key, iv)
    dec = cipher.decryptor()
    unpadder = padding.PKCS7(bits).unpadder()
    return unpadder.update(dec.update(data) + dec.finalize()) + unpadder.finalize()


def issuer_and_serial(cert_der):
    cert, _ = decoder.decode(cert_der, asn1Spec=rfc5280.Certificate())
    ias = rfc2315.IssuerAndSerialNumber()
    ias["issuer"] = decoder.decode(encoder.encode(cert["tbsCertificate"]["issuer"]),
                                   asn1Spec=rfc2315.Name())[0]
    ias["serialNumber"] = int(cert["tbsCertificate"]["serialNumber"])
    return ias


def algorithm(oid, params=None):
    alg = rfc2315.AlgorithmIdentifier()
    alg["algorithm"] = oid
    alg["parameters"] = univ.Null("") if params is None else params
    return alg


def make(sender_cert, sender_key, recipient_cert, content_path, out):
    content = read(content_path)
    key, iv = os.urandom(24), os.urandom(8)
    signer_key = serialization.load_der_private_key(read(sender_key), None)
    signature = signer_key.sign(content, rsa_padding.PKCS1v15(), hashes.SHA1())
    recipient = x509.load_der_x509_certificate(read(recipient_cert))
    sed = rfc2315.SignedAndEnvelopedData()
    sed["version"] = 1
    ri = rfc2315.RecipientInfo()
    ri["version"] = 0
    ri["issuerAndSerialNumber"] = issuer_and_serial(read(recipient_cert))
    ri["keyEncryptionAlgorithm"] = algorithm(RSA)
    ri["encryptedKey"] = recipient.public_key().encrypt(key, rsa_padding.PKCS1v15())
    sed["recipientInfos"].append(ri)
    sed["digestAlgorithms"].append(algorithm(SHA1))
    eci = sed["encryptedContentInfo"]
    eci["contentType"] = rfc2315.data
    eci["contentEncryptionAlgorithm"] = algorithm(DES3, univ.OctetString(iv))
    eci["encryptedContent"] = encrypt(DES3, key, iv, content)
    cert, _ = decoder.decode(read(sender_cert), asn1Spec=rfc2315.Certificate())
    certs = sed["certificates"]
    certs.setComponentByPosition(0, rfc2315.ExtendedCertificateOrCertificate())
    certs[0]["certificate"] = cert
    si = rfc2315.SignerInfo()
    si["version"] = 1
    si["issuerAndSerialNumber"] = issuer_and_serial(read(sender_cert))
    si["digestAlgorithm"] = algorithm(SHA1)
    si["digestEncryptionAlgorithm"] = algorithm(RSA)
    si["encryptedDigest"] = encrypt(DES3, key, iv, signature)
    sed["signerInfos"].append(si)
    info = rfc2315.ContentInfo()
    info["contentType"] = rfc2315.signedAndEnvelopedData
    info["content"] = encoder.encode(sed)
    with open(out, "wb") as f:
        f.write(encoder.encode(info))


def open_message(message, recipient_key, sender_cert, out):
    info, _ = decoder.decode(read(message), asn1Spec=rfc2315.ContentInfo())
    assert info["contentType"] == rfc2315.signedAndEnvelopedData
    sed, _ = decoder.decode(info["content"], asn1Spec=rfc2315.SignedAndEnvelopedData())
    assert int(sed["version"]) == 1
    own = serialization.load_der_private_key(read(recipient_key), None)
    ri = sed["recipientInfos"][0]
    key = own.decrypt(bytes(ri["encryptedKey"]), rsa_padding.PKCS1v15())
    eci = sed["encryptedContentInfo"]
    assert eci["contentType"] == rfc2315.signedAndEnvelopedData
    alg = eci["contentEncryptionAlgorithm"]
    iv, _ = decoder.decode(alg["parameters"], asn1Spec=univ.OctetString())
    content = decrypt(alg["algorithm"], key, bytes(iv), bytes(eci["encryptedContent"]))
    si = sed["signerInfos"][0]
    signature = decrypt(alg["algorithm"], key, bytes(iv), bytes(si["encryptedDigest"]))
    sender = x509.load_der_x509_certificate(read(sender_cert))
    try:
        sender.public_key().verify(signature, content, rsa_padding.PKCS1v15(), hashes.SHA1())
    except Exception:
        sys.exit(1)
    with open(out, "wb") as f:
        f.write(content)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(*sys.argv[2:7])
    else:
        open_message(*sys.argv[2:6])
