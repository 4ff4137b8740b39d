#!/usr/bin/python3
"""An independent check of the test PKI as written: it shares no code with
the generator. Structures are read with pyasn1; keys are opened with a
separate implementation of each protection scheme, and with OpenSSL where
OpenSSL knows the scheme and the key; signatures are verified with Python's
cryptography (RSA) or the project's pki_tool (KCDSA, EC-KCDSA); the VIDs
are rebuilt from the documented identification numbers.

    check_pki.py --tool build/native/tests/peers/pki_tool [--pki tests/data/pki]

Prints one line per failure and exits 1 when there was any."""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import warnings

from cryptography import x509
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import padding as rsa_padding
from cryptography.hazmat.primitives.ciphers import Cipher, modes
from pyasn1.codec.der import decoder, encoder
from pyasn1.type import char, namedtype, univ
from pyasn1_modules import rfc5208, rfc5280, rfc5958, rfc8018

from cryptography.utils import CryptographyDeprecationWarning

# SEED is a legacy cipher to cryptography; the Korean schemes need it.
warnings.filterwarnings("ignore", category=CryptographyDeprecationWarning)
from cryptography.hazmat.primitives.ciphers.algorithms import SEED, TripleDES  # noqa: E402

FAILURES = []


def fail(text):
    FAILURES.append(text)
    print("FAIL " + text)


class PBEParameter(univ.Sequence):
    componentType = namedtype.NamedTypes(namedtype.NamedType("salt", univ.OctetString()),
                                         namedtype.NamedType("iterationCount", univ.Integer()))


class HashContent(univ.Sequence):
    componentType = namedtype.NamedTypes(namedtype.NamedType("idn", char.PrintableString()),
                                         namedtype.NamedType("randomNum", univ.BitString()))


def pkcs7_unpad(data, block):
    n = data[-1]
    if not 1 <= n <= block or data[-n:] != bytes([n]) * n:
        raise ValueError("bad padding")
    return data[:-n]


def cbc_decrypt(cipher, key, iv, data):
    dec = Cipher(cipher(key), modes.CBC(iv)).decryptor()
    return pkcs7_unpad(dec.update(data) + dec.finalize(), cipher.block_size // 8)


def pkcs12_derive(password, salt, purpose, count, n):
    # RFC 7292 B.2, written out again.
    bmp = b"".join(bytes([0, ch]) for ch in password) + b"\0\0"
    fill = lambda s: (s * (64 * ((len(s) + 63) // 64) // max(len(s), 1) + 1))[: 64 * ((len(s) + 63) // 64)]
    blocks = bytearray(fill(salt) + fill(bmp))
    result = b""
    while len(result) < n:
        a = hashlib.sha1(bytes([purpose]) * 64 + bytes(blocks)).digest()
        for _ in range(count - 1):
            a = hashlib.sha1(a).digest()
        result += a
        b = int.from_bytes(fill(a), "big") + 1
        for i in range(0, len(blocks), 64):
            chunk = (int.from_bytes(blocks[i:i + 64], "big") + b) & ((1 << 512) - 1)
            blocks[i:i + 64] = chunk.to_bytes(64, "big")
    return result[:n]


def decrypt_key(der, password):
    """The PrivateKeyInfo DER inside an EncryptedPrivateKeyInfo."""
    epki, _ = decoder.decode(der, asn1Spec=rfc5208.EncryptedPrivateKeyInfo())
    algo = str(epki["encryptionAlgorithm"]["algorithm"])
    params = epki["encryptionAlgorithm"]["parameters"]
    data = bytes(epki["encryptedData"])
    pw = password.encode()
    if algo in ("1.2.410.200004.1.15", "1.2.410.200004.1.4"):
        p, _ = decoder.decode(params, asn1Spec=PBEParameter())
        t = bytes(p["salt"])[:8]
        t = hashlib.sha1(pw + t).digest()
        for _ in range(int(p["iterationCount"]) - 1):
            t = hashlib.sha1(t).digest()
        iv = hashlib.sha1(t[16:20]).digest()[:16] if algo.endswith(".15") else b"4719305862714036"
        return cbc_decrypt(SEED, t[:16], iv, data)
    if algo in ("1.2.410.200004.1.4.2", "1.2.840.113549.1.12.1.3"):
        p, _ = decoder.decode(params, asn1Spec=PBEParameter())
        salt, count = bytes(p["salt"]), int(p["iterationCount"])
        cipher, kl, il = (SEED, 16, 16) if algo.endswith("4.2") else (TripleDES, 24, 8)
        return cbc_decrypt(cipher, pkcs12_derive(pw, salt, 1, count, kl), pkcs12_derive(pw, salt, 2, count, il), data)
    if algo == "1.2.840.113549.1.5.13":
        p, _ = decoder.decode(params, asn1Spec=rfc8018.PBES2_params())
        kdf, _ = decoder.decode(p["keyDerivationFunc"]["parameters"], asn1Spec=rfc8018.PBKDF2_params())
        scheme = str(p["encryptionScheme"]["algorithm"])
        iv, _ = decoder.decode(p["encryptionScheme"]["parameters"], asn1Spec=univ.OctetString())
        cipher, kl = (SEED, 16) if scheme == "1.2.410.200004.1.4" else (TripleDES, 24)
        key = hashlib.pbkdf2_hmac("sha1", pw, bytes(kdf["salt"]["specified"]), int(kdf["iterationCount"]), kl)
        return cbc_decrypt(cipher, key, bytes(iv), data)
    raise ValueError("unknown protection " + algo)


def openssl_opens(path, password, clear_pki):
    """OpenSSL's view of an RSA key file, compared as the RSA key it holds."""
    with tempfile.NamedTemporaryFile("w") as pw:
        pw.write(password)
        pw.flush()
        opened = subprocess.run(["openssl", "pkcs8", "-inform", "DER", "-in", path, "-passin", "file:" + pw.name,
                                 "-provider", "legacy", "-provider", "default", "-traditional", "-outform", "DER"],
                                capture_output=True)
    info, _ = decoder.decode(clear_pki, asn1Spec=rfc5958.PrivateKeyInfo())
    return opened.returncode == 0 and opened.stdout == bytes(info["privateKey"])


def check_user_keys(pki, manifest, name, user):
    for usage in ("sign", "km"):
        if usage not in user:
            continue
        entry = user[usage]
        where = "%s %s key (%s)" % (name, usage, entry["scheme"])
        with open(os.path.join(pki, entry["key"]), "rb") as f:
            try:
                plain = decrypt_key(f.read(), user["password"])
            except ValueError as e:
                fail("%s does not open: %s" % (where, e))
                continue
        info, _ = decoder.decode(plain, asn1Spec=rfc5958.PrivateKeyInfo())
        with open(os.path.join(pki, entry["clear_key"]), "rb") as f:
            clear = f.read()
        expected, _ = decoder.decode(clear, asn1Spec=rfc5958.PrivateKeyInfo())
        if encoder.encode(info["privateKeyAlgorithm"]) != encoder.encode(expected["privateKeyAlgorithm"]) or \
                bytes(info["privateKey"]) != bytes(expected["privateKey"]):
            fail(where + " holds another key")
        randoms = []
        if info["attributes"].isValue:
            for attribute in info["attributes"]:
                if str(attribute["attrType"]) == "1.2.410.200004.10.1.1.3":
                    bit_string, _ = decoder.decode(attribute["attrValues"][0], asn1Spec=univ.BitString())
                    randoms.append(bit_string.asOctets().hex())
        want = [user["vid"]["random"]] if entry["with_random"] else []
        if randoms != want:
            fail("%s carries random %s, expected %s" % (where, randoms, want))
        kind = manifest["keys"][entry["clear_key"][5:-3]]["kind"]
        if kind == "rsa" and entry["scheme"] in ("pbes2-seed", "pbes2-3des", "p12-3des"):
            if not openssl_opens(os.path.join(pki, entry["key"]), user["password"], clear):
                fail(where + ": OpenSSL does not open it to the same key")


def spki_parts(cert):
    spki = cert["tbsCertificate"]["subjectPublicKeyInfo"]
    return str(spki["algorithm"]["algorithm"]), spki["algorithm"]["parameters"], spki["subjectPublicKey"].asOctets()


def verify(tool, issuer_der, signed_der, what):
    """The signature of a certificate or CRL with the issuer certificate's key."""
    issuer, _ = decoder.decode(issuer_der, asn1Spec=rfc5280.Certificate())
    structure = rfc5280.Certificate() if what == "certificate" else rfc5280.CertificateList()
    signed, _ = decoder.decode(signed_der, asn1Spec=structure)
    tbs = encoder.encode(signed[0])
    algorithm = str(signed["signatureAlgorithm"]["algorithm"])
    signature = signed["signature"].asOctets()
    key_algorithm, params, public = spki_parts(issuer)
    if key_algorithm == "1.2.840.113549.1.1.1":
        key = x509.load_der_x509_certificate(issuer_der).public_key()
        digest = {"1.2.840.113549.1.1.11": hashes.SHA256(), "1.2.840.113549.1.1.5": hashes.SHA1()}[algorithm]
        try:
            key.verify(signature, tbs, rsa_padding.PKCS1v15(), digest)
            return True
        except Exception:
            return False
    digest = {"1.2.410.200004.1.8": "has160", "1.2.410.200004.1.27": "sha256", "1.2.410.200004.1.9": "sha1"}[algorithm]
    args = [tool, "kcdsa-verify", digest, encoder.encode(params).hex(), public.hex(), signature.hex()]
    return subprocess.run(args, input=tbs, capture_output=True).returncode == 0


def read(pki, relative):
    with open(os.path.join(pki, relative), "rb") as f:
        return f.read()


def check_signatures(pki, tool, manifest):
    certificates = manifest["certificates"]
    for name, entry in certificates.items():
        if not verify(tool, read(pki, certificates[entry["issuer"]]["file"]), read(pki, entry["file"]), "certificate"):
            fail("the signature of certificate %s does not verify" % name)
    for name, entry in manifest["crls"].items():
        if not verify(tool, read(pki, certificates[entry["issuer"]]["file"]), read(pki, entry["file"]), "crl"):
            fail("the signature of CRL %s does not verify" % name)
    sample = manifest["samples"]["eckcdsa"]
    cert, _ = decoder.decode(read(pki, certificates[sample["certificate"]]["file"]), asn1Spec=rfc5280.Certificate())
    point = spki_parts(cert)[2]
    args = [tool, "eckcdsa-verify", "3", point.hex(), read(pki, sample["signature"]).hex()]
    if subprocess.run(args, input=read(pki, sample["message"]), capture_output=True).returncode != 0:
        fail("the EC-KCDSA sample does not verify")


def digest(tool, name, data):
    if name == "has160":
        return bytes.fromhex(subprocess.run([tool, "digest", "has160"], input=data, capture_output=True,
                                            check=True).stdout.decode().strip())
    return hashlib.new(name, data).digest()


def certificate_vid(der):
    cert, _ = decoder.decode(der, asn1Spec=rfc5280.Certificate())
    for extension in cert["tbsCertificate"]["extensions"]:
        if extension["extnID"] != rfc5280.id_ce_subjectAltName:
            continue
        names, _ = decoder.decode(extension["extnValue"], asn1Spec=rfc5280.SubjectAltName())
        for general in names:
            if general.getName() == "otherName" and str(general["otherName"]["type-id"]) == "1.2.410.200004.10.1.1":
                identify, _ = decoder.decode(general["otherName"]["value"])
                real_name = bytes(identify[0]).decode("utf-8")
                user_info = identify[1][0]
                return real_name, str(user_info[0]), encoder.encode(user_info[1])
    return None


def check_vids(pki, tool, manifest):
    for name, user in manifest["users"].items():
        if "vid" not in user:
            continue
        vid = user["vid"]
        found = certificate_vid(read(pki, user["sign"]["cert"]))
        if found is None:
            fail(name + ": no identity data in the signing certificate")
            continue
        real_name, info_type, vid_der = found
        content = HashContent()
        content["idn"] = vid["idn"]
        content["randomNum"] = univ.BitString.fromOctetString(bytes.fromhex(vid["random"]))
        once = digest(tool, vid["digest"], encoder.encode(content))
        value, _ = decoder.decode(vid_der)
        if real_name != vid["real_name"] or info_type != "1.2.410.200004.10.1.1.1" or \
                bytes(value[1]) != digest(tool, vid["digest"], once):
            fail(name + ": the VID does not match the identification number and R")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--pki", default=os.path.normpath(os.path.join(here, "..", "..", "data", "pki")))
    args = parser.parse_args()
    manifest = json.loads(read(args.pki, "manifest.json"))
    for name, user in manifest["users"].items():
        check_user_keys(args.pki, manifest, name, user)
    check_signatures(args.pki, args.tool, manifest)
    check_vids(args.pki, args.tool, manifest)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
