#!/usr/bin/python3
"""The project's CMP test CA: RFC 2510 messages over TCP (4-byte big-endian
length of the payload + 1, a type byte, the payload), several exchanges on
one connection, as the toolkit's CMP client speaks them.

    tests/peers/cmp_ca.py --log FILE [--ref R] [--code C] [--policy TEXT]
                          [--km ca|user|none] [--history N] [--fault NAME]
                          [--tool build/native/tests/peers/pki_tool]
                          [--record FILE --name NAME]

genm -> genp (the key policy in the header's freeText, the CA encryption
and identification certificates: both `yessign-cmp`); ir / krr / kur ->
ip / krp / kup; conf ends the run. rr -> rp: the CA revokes (or, for
certificateHold, suspends) a certificate of the test PKI or one it issued,
when the request is signed by that certificate's key; it refuses an
unknown certificate, a bad signature, and a certificate already revoked or
already on hold (a held one may still be revoked). With --revocations DIR
its CRL and the state its OCSP responder reads are kept there
(revocations.py), and with --directory HOST:PORT the CRL is published to
the test directory's distribution point. The CA checks what the client sent with
an implementation of its own (pyasn1-modules rfc4210/rfc2511 for the
messages, python3-cryptography for RSA and DES, pki_tool for KCDSA) and
logs one line per check ("pbm ok", "pop ok 0", "vid <R hex>", "archive
<key hex>", "conf ok", ...) and every request as "msg <body> <hex>".

The password-based MAC: salt "TravoCmp10", K = SHA-1(SHA-1(salt || secret)),
DES CBC-MAC (triple DES with K1=K2=K3) under K[0..8) over ProtectedPart,
zero-padded with one more zero block when already whole. The DES values
(key archive, CA-generated key, key-management certificate) use DES-OFB
(triple DES with K1=K2=K3) under the IV "47193058", PKCS#5 padded as the toolkit pads in every mode.

With --ec the CA's encryption and identification certificate carries a
secp160r1 key (issued at start by the yessign CA), and what the client
encrypts to it is opened with the toolkit's EC encryption written again
here: R = kG, Z = x(kQ) (20 bytes), mask SHA-1(Z || counter) blocks, the
ciphertext R (uncompressed) || data XOR mask. Key-management certificates
for EC keys the client made are encrypted the same way; a kup is signed
with ECDSA-SHA1 by the CA's EC key, and an update without --old-cert is
checked with the EC key of the signing certificate issued last.

--genp-enc-value HEX puts other DER in the genp's encryption-certificate
value.

Faults (--fault): genp-error, refuse, granted-mods, bad-mac, bad-nonce,
wrong-body, kup-unprotected, kup-bad-signature, no-km-cert-key; for rr:
revoke-refuse (status 2), revoke-error (an error message), rp-bad-signature,
rp-wrong-txid, rp-other-cert (revCerts names another certificate).
With --record, every ip, krp and kup is also appended to FILE as a case
of a vector file (Name, Kind, Policy, Km, Fault, the request's Nonce, the
Reply and what the client must find in it: SignCert, KmCert, KmCertKey,
KmKey, History<i>Cert, History<i>Key), so the replies can be replayed
without the CA.
Prints "ready 127.0.0.1 <port>" and serves until standard input closes.
"""

import argparse
import datetime
import hashlib
import os
import socket
import struct
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import peer_process  # noqa: E402
import revocations  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding, rsa  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402
from pyasn1.codec.der import decoder, encoder  # noqa: E402


def _fixed_rfc2511():
    """pyasn1-modules' rfc2511 with GeneralName as RFC 2511 has it: the
    module stubs it as an OCTET STRING (CertId, POPOSigningKeyInput), and
    tags POPOSigningKeyInput's sender [0] implicitly although GeneralName
    is a CHOICE. Installed before rfc4210, which builds on it."""
    import importlib.util
    import types
    spec = importlib.util.find_spec("pyasn1_modules.rfc2511")
    with open(spec.origin) as f:
        src = f.read()
    bad = "GeneralName().subtype(implicitTag=tag.Tag(tag.tagClassContext, tag.tagFormatSimple, 0))"
    if bad not in src:
        raise RuntimeError("pyasn1-modules rfc2511 changed: check POPOSigningKeyInput")
    src = src.replace(bad, "rfc2459.GeneralName().subtype(explicitTag=tag.Tag(tag.tagClassContext, "
                           "tag.tagFormatConstructed, 0))")
    src = src.replace("from pyasn1_modules import rfc2315", "from pyasn1_modules import rfc2315, rfc2459")
    stub = "class GeneralName(univ.OctetString):\n    pass\n"
    if stub not in src:
        raise RuntimeError("pyasn1-modules rfc2511 changed: check GeneralName")
    src = src.replace(stub, "GeneralName = rfc2459.GeneralName\n")
    mod = types.ModuleType("pyasn1_modules.rfc2511")
    mod.__file__ = spec.origin
    exec(compile(src, spec.origin, "exec"), mod.__dict__)
    sys.modules["pyasn1_modules.rfc2511"] = mod
    import pyasn1_modules
    pyasn1_modules.rfc2511 = mod
    return mod


rfc2511 = _fixed_rfc2511()
from pyasn1_modules import rfc2459, rfc4210  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PKI = os.path.join(HERE, "..", "data", "pki")
SALT = b"TravoCmp10"
IV = b"47193058"
SUBJECT = "cn=cmpuser,ou=AccreditedCA,o=yessign,c=KR"
OID_ID_CERT = "1.2.410.200005.1.10.1"
OID_ENC_CERT = "1.3.6.1.5.5.7.4.1"
OID_ARCHIVE = "1.3.6.1.5.5.7.5.1.4"
OID_OLD_CERT = "1.3.6.1.5.5.7.5.1.5"
OID_PROT_ENC_KEY = "1.3.6.1.5.5.7.5.1.6"
OID_ENC_VID = "1.2.410.200004.10.1.1.2"
KCDSA_HASH = {"1.2.410.200004.1.8": "has160", "1.2.410.200004.1.9": "sha1",
              "1.2.410.200004.1.27": "sha256"}
RSA_HASH = {"1.2.840.113549.1.1.5": hashes.SHA1(), "1.2.840.113549.1.1.11": hashes.SHA256()}


# ---- DER by hand for the replies: every byte is the test's to choose.

def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + length + content


def seq(*items):
    return tlv(0x30, b"".join(items))


def integer(v):
    return tlv(0x02, v.to_bytes(max(1, (v.bit_length() + 8) // 8), "big", signed=True))


def octets(b):
    return tlv(0x04, b)


def bits(b):
    return tlv(0x03, b"\x00" + b)


def oid(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    out = bytes([arcs[0] * 40 + arcs[1]])
    for a in arcs[2:]:
        chunk = [a & 0x7F]
        a >>= 7
        while a:
            chunk.append(0x80 | (a & 0x7F))
            a >>= 7
        out += bytes(reversed(chunk))
    return tlv(0x06, out)


def explicit(n, inner):
    return tlv(0xA0 + n, inner)


def gentime(t):
    return tlv(0x18, t.strftime("%Y%m%d%H%M%SZ").encode())


def utf8(s):
    return tlv(0x0C, s.encode())


def read_file(*parts):
    with open(os.path.join(PKI, *parts), "rb") as f:
        return f.read()


def split_tlv(der):
    """(tag, content, rest) of the first element."""
    n = der[1]
    start = 2
    if n & 0x80:
        count = n & 0x7F
        n = int.from_bytes(der[2:2 + count], "big")
        start = 2 + count
    return der[0], der[start:start + n], der[start + n:]


def cert_parts(cert_der):
    """tbs, issuer-name DER and subject-name DER, serial, SPKI of a certificate."""
    _, cert, _ = split_tlv(cert_der)
    _, tbs, _ = split_tlv(cert)
    rest = tbs
    if rest[0] == 0xA0:
        _, _, rest = split_tlv(rest)
    elems = []
    while rest:
        tag, content, tail = split_tlv(rest)
        elems.append(rest[:len(rest) - len(tail)])
        rest = tail
    return {"serial": elems[0], "issuer": elems[2], "subject": elems[4], "spki": elems[5]}


# ---- DES as the toolkit's service layer runs it.

def des(key):
    return algorithms.TripleDES(key * 3)


def cbc_mac(key, data):
    pad = 8 - len(data) % 8 if len(data) % 8 else 8
    data = data + b"\x00" * pad
    enc = Cipher(des(key), modes.CBC(b"\x00" * 8)).encryptor()
    return (enc.update(data) + enc.finalize())[-8:]


def pbm(secret, data):
    k = hashlib.sha1(hashlib.sha1(SALT + secret).digest()).digest()
    return cbc_mac(k[:8], data)


def des_ofb(key, data, decrypt=False):
    """DES-OFB with PKCS#5 padding, as the toolkit pads in every mode."""
    c = Cipher(des(key), modes.OFB(IV))
    if decrypt:
        op = c.decryptor()
        plain = op.update(data) + op.finalize()
        return plain[:-plain[-1]]
    pad = 8 - len(data) % 8
    op = c.encryptor()
    return op.update(data + bytes([pad]) * pad) + op.finalize()


# ---- secp160r1 and the toolkit's EC encryption, by hand (the curve is not
# one python3-cryptography offers).

EC_P = 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7FFFFFFF
EC_A = EC_P - 3
EC_B = 0x1C97BEFC54BD7A8B65ACF89F81D4D4ADC565FA45
EC_G = (0x4A96B5688EF573284664698968C38BB913CBFC82, 0x23A628553168947D59DCC912042351377AC5FB32)
EC_N = 0x0100000000000000000001F4C8F927AED3CA752257
EC_WIDTH = 20
OID_EC_KEY = "1.2.840.10045.2.1"
OID_SECP160R1 = "1.3.132.0.8"
OID_ECDSA_SHA1 = "1.2.840.10045.4.1"


def ec_add(p1, p2):
    if p1 is None:
        return p2
    if p2 is None:
        return p1
    if p1[0] == p2[0] and (p1[1] + p2[1]) % EC_P == 0:
        return None
    if p1 == p2:
        lam = (3 * p1[0] * p1[0] + EC_A) * pow(2 * p1[1], -1, EC_P) % EC_P
    else:
        lam = (p2[1] - p1[1]) * pow(p2[0] - p1[0], -1, EC_P) % EC_P
    x = (lam * lam - p1[0] - p2[0]) % EC_P
    return x, (lam * (p1[0] - x) - p1[1]) % EC_P


def ec_mul(k, point):
    result = None
    while k:
        if k & 1:
            result = ec_add(result, point)
        point = ec_add(point, point)
        k >>= 1
    return result


def ec_point_bytes(point):
    return b"\x04" + point[0].to_bytes(EC_WIDTH, "big") + point[1].to_bytes(EC_WIDTH, "big")


def ec_point_of(data):
    if len(data) != 1 + 2 * EC_WIDTH or data[0] != 4:
        raise ValueError("not an uncompressed secp160r1 point")
    point = (int.from_bytes(data[1:1 + EC_WIDTH], "big"), int.from_bytes(data[1 + EC_WIDTH:], "big"))
    if (point[1] ** 2 - point[0] ** 3 - EC_A * point[0] - EC_B) % EC_P:
        raise ValueError("not on secp160r1")
    return point


def ecdsa_verify(point, digest, sig):
    """ECDSA on secp160r1 over a SHA-1 digest; sig is DER {r, s}."""
    _, body, _ = split_tlv(sig)
    _, r, rest = split_tlv(body)
    _, s_, _ = split_tlv(rest)
    r, s_ = int.from_bytes(r, "big"), int.from_bytes(s_, "big")
    if not (0 < r < EC_N and 0 < s_ < EC_N):
        return False
    e = int.from_bytes(digest, "big")
    w = pow(s_, -1, EC_N)
    x = ec_add(ec_mul(e * w % EC_N, EC_G), ec_mul(r * w % EC_N, point))
    return x is not None and x[0] % EC_N == r


def ecdsa_sign(d, digest):
    """ECDSA on secp160r1 over a SHA-1 digest, DER {r, s}."""
    e = int.from_bytes(digest, "big")
    while True:
        k = int.from_bytes(os.urandom(24), "big") % (EC_N - 1) + 1
        r = ec_mul(k, EC_G)[0] % EC_N
        s_ = pow(k, -1, EC_N) * (e + r * d) % EC_N
        if r and s_:
            return seq(integer(r), integer(s_))


def ec_mask(z, length):
    out, counter = b"", 1
    while len(out) < length:
        out += hashlib.sha1(z + counter.to_bytes(4, "big")).digest()
        counter += 1
    return out[:length]


def ec_encrypt(point_bytes, data):
    k = int.from_bytes(os.urandom(24), "big") % (EC_N - 1) + 1
    z = ec_mul(k, ec_point_of(point_bytes))[0].to_bytes(EC_WIDTH, "big")
    return ec_point_bytes(ec_mul(k, EC_G)) + bytes(a ^ b for a, b in zip(data, ec_mask(z, len(data))))


def ec_decrypt(d, cipher):
    r, body = cipher[:1 + 2 * EC_WIDTH], cipher[1 + 2 * EC_WIDTH:]
    z = ec_mul(d, ec_point_of(r))[0].to_bytes(EC_WIDTH, "big")
    return bytes(a ^ b for a, b in zip(body, ec_mask(z, len(body))))


class Ca:
    def __init__(self, args):
        self.args = args
        self.log_lock = threading.Lock()
        self.ca_cert = read_file("certs", "yessign-ca.der")
        self.root_cert = read_file("certs", "npki-root.der")
        self.cmp_cert = read_file("certs", "yessign-cmp.der")
        self.ca_key = serialization.load_der_private_key(read_file("keys", "yessign-ca.p8"), None)
        self.cmp_key = serialization.load_der_private_key(read_file("keys", "yessign-cmp.p8"), None)
        self.serial = 0x5000
        self.issued_all = []
        self.revoked = {}  # serial -> reason name or None
        self.cmp_ec = None
        if args.ec:
            self.cmp_ec = int.from_bytes(os.urandom(24), "big") % (EC_N - 1) + 1
            spki = seq(seq(oid(OID_EC_KEY), oid(OID_SECP160R1)),
                       bits(ec_point_bytes(ec_mul(self.cmp_ec, EC_G))))
            self.cmp_cert = self.issue(spki, "cn=yessignCA CMP EC,ou=AccreditedCA,o=yessign,c=KR")

    def old_key_verifier(self):
        """Checks a signature of the user's current key: --old-cert's RSA key,
        else the EC key of the signing certificate issued last."""
        digest = hashes.SHA256() if self.args.sha256 else hashes.SHA1()

        def rsa_check(sig, data):
            try:
                serialization.load_der_public_key(self.args.old_key_der).verify(
                    sig, data, padding.PKCS1v15(), digest)
                return True
            except Exception:
                return False

        def ec_check(sig, data):
            try:
                _, body, _ = split_tlv(self.last_sign_spki)
                _, _, rest = split_tlv(body)
                _, point, _ = split_tlv(rest)
                return ecdsa_verify(ec_point_of(point[1:]), hashlib.sha1(data).digest(), sig)
            except Exception:
                return False
        if self.args.old_key_der:
            return rsa_check
        return ec_check if getattr(self, "last_sign_spki", None) else (lambda sig, data: False)

    def open_to_ca(self, cipher):
        """What the client encrypted to the CA's encryption certificate."""
        if self.cmp_ec is not None:
            return ec_decrypt(self.cmp_ec, cipher)
        return self.cmp_key.decrypt(cipher, padding.PKCS1v15())

    def log(self, line):
        with self.log_lock, open(self.args.log, "a") as f:
            f.write(line + "\n")

    # ---- issuing

    def issue(self, spki, subject=SUBJECT):
        """A certificate for the key, signed by the yessign CA (SHA-256)."""
        self.serial += 1
        ca = cert_parts(self.ca_cert)
        name = rdn_name(subject)
        now = datetime.datetime.utcnow().replace(microsecond=0)
        validity = seq(tlv(0x17, now.strftime("%y%m%d%H%M%SZ").encode()),
                       tlv(0x17, (now + datetime.timedelta(days=365)).strftime("%y%m%d%H%M%SZ").encode()))
        alg = seq(oid("1.2.840.113549.1.1.11"), tlv(0x05, b""))
        tbs = seq(explicit(0, integer(2)), integer(self.serial), alg, ca["subject"], validity, name, spki)
        sig = self.ca_key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
        cert = seq(tbs, alg, bits(sig))
        self.issued_all.append(cert)
        return cert

    # ---- the exchanges

    def genp(self, req):
        if self.args.fault == "genp-error":
            body = explicit(23, seq(seq(integer(2), seq(utf8("policy refused"))), integer(7),
                                    seq(utf8("CA error text"))))
            return self.message(req, body, nonce=False)
        enc = bytes.fromhex(self.args.genp_enc_value) if self.args.genp_enc_value else self.cmp_cert
        infos = seq(seq(oid(OID_ENC_CERT), enc), seq(oid(OID_ID_CERT), self.cmp_cert))
        return self.message(req, explicit(22, infos), nonce=False, free_text=self.args.policy)

    def header(self, req, free_text=None, nonce=True):
        h = req["header"]
        sender = explicit(4, cert_parts(self.cmp_cert)["subject"])
        items = [integer(1), sender, tlv(0x81, b" "),
                 explicit(0, gentime(datetime.datetime.utcnow()))]
        if h["transactionID"].hasValue():
            txid = bytes(h["transactionID"])
            if self.args.fault == "rp-wrong-txid":
                txid = bytes([txid[0] ^ 1]) + txid[1:]
            items.append(explicit(4, octets(txid)))
        if nonce:
            items.append(explicit(5, octets(os.urandom(16))))
            sent = bytes(h["senderNonce"]) if h["senderNonce"].hasValue() else b""
            if self.args.fault == "bad-nonce":
                sent = bytes(len(sent))
            items.append(explicit(6, octets(sent)))
        if free_text is not None:
            items.append(explicit(7, seq(utf8(free_text))))
        return seq(*items)

    def message(self, req, body, nonce=True, free_text=None, protect=None):
        header = self.header(req, free_text, nonce)
        parts = [header, body]
        if protect is not None:
            prot = protect(seq(header, body))
            if prot is not None:
                parts.append(explicit(0, bits(prot)))
        return seq(*parts)

    def mac_protect(self):
        secret = self.args.code.encode()
        if self.args.fault == "bad-mac":
            secret = b"wrong-code"
        return lambda part: pbm(secret, part)

    def sign_protect(self, digest):
        if self.args.fault == "kup-unprotected":
            return lambda part: None

        def sign(part):
            if self.cmp_ec is not None:
                sig = ecdsa_sign(self.cmp_ec, hashlib.sha1(part).digest())
            else:
                sig = self.cmp_key.sign(part, padding.PKCS1v15(), digest)
            if self.args.fault in ("kup-bad-signature", "rp-bad-signature"):
                sig = bytes([sig[0] ^ 1]) + sig[1:]
            return sig
        return sign

    def status(self):
        if self.args.fault == "refuse":
            return seq(integer(2), seq(utf8("rejected by the test CA")))
        if self.args.fault == "granted-mods":
            return seq(integer(1), seq(utf8("granted with modifications")))
        return seq(integer(0))

    def km_pair(self, km_req, sign_pub_der):
        """CertifiedKeyPair of the key-management key: (pair DER, plain key DER)."""
        controls = {str(c["type"]): bytes(c["value"]) for c in km_req["certReq"]["controls"]} \
            if km_req["certReq"]["controls"].hasValue() else {}
        if self.args.km == "ca" and protocol_key_is_ec(controls):
            # A secp160r1 key as the toolkit keeps EC keys: INTEGER d.
            d = int.from_bytes(os.urandom(24), "big") % (EC_N - 1) + 1
            raw = d.to_bytes((d.bit_length() + 7) // 8, "big")
            priv = bytes([0x02, len(raw)]) + raw
            point = ec_point_bytes(ec_mul(d, EC_G))
            pub = EcKey(point)
            self.log("protocolEncrKey %s" % ("sign" if controls_key(controls) == sign_pub_der else "other"))
            dk = os.urandom(8)
            private_value = encrypted_value(ec_encrypt(controls_key(controls), dk), des_ofb(dk, priv))
            spki = seq(seq(oid(OID_EC_KEY), oid(OID_SECP160R1)), bits(point))
        elif self.args.km == "ca":
            key = rsa.generate_private_key(65537, 1024)
            priv = key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.TraditionalOpenSSL,
                                     serialization.NoEncryption())
            pub = key.public_key()
            pub_der = pub.public_bytes(serialization.Encoding.DER, serialization.PublicFormat.PKCS1)
            target = serialization.load_der_public_key(
                bytes(decoder.decode(controls[OID_PROT_ENC_KEY], asn1Spec=rfc2511.ProtocolEncrKey())[0]
                      ["subjectPublicKey"].asOctets()))
            self.log("protocolEncrKey %s" % ("sign" if controls_key(controls) == sign_pub_der else "other"))
            dk = os.urandom(8)
            private_value = encrypted_value(target.encrypt(dk, padding.PKCS1v15()), des_ofb(dk, priv))
            spki = seq(seq(oid("1.2.840.113549.1.1.1"), tlv(0x05, b"")), bits(pub_der))
        else:
            tmpl = km_req["certReq"]["certTemplate"]["publicKey"]
            pub_der = bytes(tmpl["subjectPublicKey"].asOctets())
            if str(tmpl["algorithm"]["algorithm"]) == OID_EC_KEY:
                pub = EcKey(pub_der)
            else:
                pub = serialization.load_der_public_key(pub_der)
            spki = encoder.encode(km_req["certReq"]["certTemplate"]["publicKey"])
            spki = bytes([0x30]) + spki[1:]
            priv = None
            private_value = None
        cert = self.issue(spki, "cn=cmpuser km,ou=AccreditedCA,o=yessign,c=KR")
        ck = os.urandom(8)
        self.log("kmcertkey %s" % ck.hex())
        enc_key = pub.encrypt(ck, padding.PKCS1v15())
        enc_cert = encrypted_value(enc_key, des_ofb(ck, cert))
        if self.args.fault == "no-km-cert-key":
            enc_cert = seq(bits(des_ofb(ck, cert)))
        pair = explicit(1, enc_cert)
        if private_value is not None:
            pair += explicit(0, private_value)
        self.km_cert_key = ck
        self.issued_km.append((cert, priv, ck))
        return seq(pair), priv, cert

    def check_requests(self, reqs, kind):
        for i, r in enumerate(reqs):
            self.check_pop(r, i)
            if r["certReq"]["controls"].hasValue():
                for c in r["certReq"]["controls"]:
                    self.check_control(str(c["type"]), bytes(c["value"]), i)
            if r["regInfo"].hasValue():
                for c in r["regInfo"]:
                    if str(c["type"]) == OID_ENC_VID:
                        self.check_vid(bytes(c["value"]))

    def check_pop(self, r, i):
        if not r["pop"].hasValue():
            self.log("pop none %d" % i)
            return
        pop = r["pop"]["signature"]
        raw = encoder.encode(pop["poposkInput"])
        data = bytes([0x30]) + raw[1:]
        alg = str(pop["algorithmIdentifier"]["algorithm"])
        sig = pop["signature"].asOctets()
        ok = self.verify(r["certReq"]["certTemplate"]["publicKey"], alg, bytes(sig), data)
        self.log("pop %s %d %s" % ("ok" if ok else "bad", i, alg))

    def verify(self, tmpl, alg, sig, data):
        """A signature by the key of a SubjectPublicKeyInfo: RSA, ECDSA on
        secp160r1, or KCDSA through pki_tool."""
        key = tmpl["subjectPublicKey"].asOctets()
        ok = False
        if alg in RSA_HASH:
            try:
                serialization.load_der_public_key(key).verify(sig, data, padding.PKCS1v15(), RSA_HASH[alg])
                ok = True
            except Exception:
                ok = False
        elif alg == OID_ECDSA_SHA1 and str(tmpl["algorithm"]["algorithm"]) == OID_EC_KEY:
            try:
                ok = ecdsa_verify(ec_point_of(bytes(key)), hashlib.sha1(data).digest(), bytes(sig))
            except Exception:
                ok = False
        elif alg in KCDSA_HASH and self.args.tool:
            params = encoder.encode(tmpl["algorithm"]["parameters"]) if tmpl["algorithm"]["parameters"].hasValue() else b""
            done = subprocess.run([self.args.tool, "kcdsa-verify", KCDSA_HASH[alg], bytes(params).hex(),
                                   key.hex(), sig.hex()], input=data, capture_output=True)
            ok = done.returncode == 0
            if not ok:
                self.log("pki_tool %d %s" % (done.returncode, done.stderr.decode(errors="replace").strip()))
        return ok

    def check_control(self, type_, value, i):
        if type_ == OID_OLD_CERT:
            cid, _ = decoder.decode(value, asn1Spec=rfc2511.OldCertId())
            self.log("oldcert %d %x" % (i, int(cid["serialNumber"])))
        elif type_ == OID_ARCHIVE:
            opts, _ = decoder.decode(value, asn1Spec=rfc2511.PKIArchiveOptions())
            ev = opts["encryptedPrivKey"]["encryptedValue"]
            dk = self.open_to_ca(ev["encSymmKey"].asOctets())
            key = des_ofb(dk, ev["encValue"].asOctets(), decrypt=True)
            self.log("archive %d %s" % (i, hashlib.sha1(key).hexdigest()))
        elif type_ == OID_PROT_ENC_KEY:
            self.log("control protocolEncrKey %d" % i)

    def check_vid(self, value):
        # EncryptedVID { version, [0] hashAlg OPTIONAL, alg, issuerAndSerial, OCTET STRING }
        _, content, _ = split_tlv(value)
        elems = []
        while content:
            tag, inner, tail = split_tlv(content)
            elems.append((tag, inner))
            content = tail
        plain = self.open_to_ca(elems[3][1])
        _, r, _ = split_tlv(plain)
        cmp = cert_parts(self.cmp_cert)
        match = tlv(0x30, elems[2][1]) == seq(cmp["issuer"], cmp["serial"])
        self.log("vid %s %s" % (r[1:].hex(), "issuer-ok" if match else "issuer-bad"))

    def cert_rep(self, req, reqs, tag):
        sign_spki = encoder.encode(reqs[0]["certReq"]["certTemplate"]["publicKey"])
        sign_spki = bytes([0x30]) + sign_spki[1:]
        sign_pub = reqs[0]["certReq"]["certTemplate"]["publicKey"]["subjectPublicKey"].asOctets()
        cert = self.issue(sign_spki)
        self.issued_sign = cert
        self.last_sign_spki = sign_spki
        responses = [seq(integer(0), self.status(), seq(explicit(0, cert)))]
        self.km_cert_key = None
        if len(reqs) > 1 and self.args.fault not in ("refuse", "granted-mods"):
            pair, _, _ = self.km_pair(reqs[1], sign_pub)
            responses.append(seq(integer(1), seq(integer(0)), pair))
        body = seq(explicit(1, seq(self.ca_cert, self.root_cert)), seq(*responses))
        if self.args.fault == "wrong-body":
            tag = 8 if tag == 1 else 1
        return explicit(tag, body)

    def krp(self, req, reqs):
        sign_spki = bytes([0x30]) + encoder.encode(reqs[0]["certReq"]["certTemplate"]["publicKey"])[1:]
        sign_pub = reqs[0]["certReq"]["certTemplate"]["publicKey"]["subjectPublicKey"].asOctets()
        cert = self.issue(sign_spki)
        self.issued_sign = cert
        hist = []
        for _ in range(self.args.history):
            pair, _, _ = self.km_pair(reqs[1], sign_pub) if len(reqs) > 1 else (None, None, None)
            if pair is not None:
                hist.append(pair)
        # The confirmation proves the current key-management certificate
        # (the first pair) was opened, as RFC 4210's indirect proof of
        # possession does for the certificate just delivered: its MAC is
        # keyed with that certificate's DES key, not a history entry's.
        if self.issued_km:
            self.km_cert_key = self.issued_km[0][2]
        items = [self.status(), explicit(0, cert), explicit(1, seq(self.ca_cert, self.root_cert))]
        if hist:
            items.append(explicit(2, seq(*hist)))
        return explicit(10, seq(*items))

    def handle(self, payload):
        req, _ = decoder.decode(payload, asn1Spec=rfc4210.PKIMessage())
        if encoder.encode(req) != payload:
            self.log("not-der")
        body = req["body"]
        kind = body.getName()
        self.log("msg %s %s" % (kind, payload.hex()))
        part = seq(encoder.encode(req["header"]), encoder.encode(body))
        prot = req["protection"].asOctets() if req["protection"].hasValue() else None
        if kind == "genm":
            self.log("genm kid %s" % bytes(req["header"]["senderKID"]).hex()
                     if req["header"]["senderKID"].hasValue() else "genm nokid")
            return self.genp(req)
        self.issued_sign, self.issued_km = None, []
        if kind in ("ir", "krr"):
            self.update_signer = None  # their confirmation carries a MAC
            self.log("pbm %s" % ("ok" if prot == pbm(self.args.code.encode(), part) else "bad"))
            self.log("kid %s" % bytes(req["header"]["senderKID"]).decode(errors="replace"))
            reqs = body[kind]
            self.check_requests(reqs, kind)
            rep = self.cert_rep(req, reqs, 1) if kind == "ir" else self.krp(req, reqs)
            return self.record(req, kind, self.message(req, rep, protect=self.mac_protect()))
        if kind == "kur":
            self.update_signer = self.old_key_verifier()
            self.log("kur signature %s" % ("ok" if self.update_signer(prot, part) else "bad"))
            reqs = body[kind]
            self.check_requests(reqs, kind)
            rep = self.cert_rep(req, reqs, 8)
            digest = hashes.SHA256() if self.args.sha256 else hashes.SHA1()
            return self.record(req, kind, self.message(req, rep, protect=self.sign_protect(digest)))
        if kind == "rr":
            return self.revoke(req, body["rr"], part, prot)
        if kind == "pkiconf":
            kid = bytes(req["header"]["senderKID"]) if req["header"]["senderKID"].hasValue() else None
            self.log("conf kid %s" % (kid.decode(errors="replace") if kid is not None else "-"))
            if prot is None:
                self.log("conf unprotected")
            elif getattr(self, "update_signer", None):
                self.log("conf %s" % ("ok" if self.update_signer(prot, part) else "bad"))
            else:
                secrets = [self.args.code.encode(), b""]
                if getattr(self, "km_cert_key", None):
                    secrets.insert(0, self.km_cert_key.hex().encode())
                which = [s for s in secrets if pbm(s, part) == prot]
                self.log("conf %s" % ("ok " + which[0].decode() if which else "bad"))
            return None
        self.log("unexpected %s" % kind)
        return None


    # ---- revocation

    def known_cert(self, issuer, serial):
        """The certificate of the test PKI or of this CA with that issuer
        (Name DER) and serial number, or None."""
        folder = os.path.join(PKI, "certs")
        pool = [read_file("certs", n) for n in sorted(os.listdir(folder)) if n.endswith(".der")]
        for cert in pool + self.issued_all:
            parts = cert_parts(cert)
            if parts["issuer"] == issuer and int.from_bytes(split_tlv(parts["serial"])[1], "big") == serial:
                return cert
        return None

    def revoke(self, req, details, part, prot):
        """rr -> rp: one certificate, its reason from crlEntryDetails."""
        tmpl = details[0]["certDetails"]
        issuer = encoder.encode(tmpl["issuer"])
        if issuer[0] == 0xA3:
            issuer = split_tlv(issuer)[1]
        serial = int(tmpl["serialNumber"])
        reason = None
        if details[0]["crlEntryDetails"].hasValue():
            for ext in details[0]["crlEntryDetails"]:
                if str(ext["extnID"]) == revocations.CRL_REASON:
                    reason = revocations.REASON_NAMES[int.from_bytes(split_tlv(bytes(ext["extnValue"]))[1], "big")]
        self.log("rr %d serial %x reason %s" % (len(details), serial, reason or "-"))
        cert = self.known_cert(issuer, serial)
        h = req["header"]
        alg = str(h["protectionAlg"]["algorithm"]) if h["protectionAlg"].hasValue() else ""
        signed = False
        if cert is not None and prot is not None:
            spki, _ = decoder.decode(cert_parts(cert)["spki"], asn1Spec=rfc2459.SubjectPublicKeyInfo())
            signed = self.verify(spki, alg, prot, part)
        self.log("rr signature %s %s" % ("ok" if signed else "bad", alg))
        held = self.revoked.get(serial, "") == "certificateHold"
        if self.args.fault == "revoke-error":
            body = explicit(23, seq(seq(integer(2), seq(utf8("revocation error of the test CA")))))
            return self.message(req, body)
        if self.args.fault == "revoke-refuse":
            refusal = "revocation refused by the test CA"
        elif cert is None:
            refusal = "unknown certificate"
        elif not signed:
            refusal = "signature does not verify"
        elif serial in self.revoked and not held:
            refusal = "certificate already revoked"
        elif held and reason == "certificateHold":
            refusal = "certificate already on hold"
        else:
            refusal = None
        if refusal is not None:
            self.log("rr refused %s" % refusal)
            status = seq(seq(integer(2), seq(utf8(refusal))))
            return self.message(req, explicit(12, seq(status)), protect=self.sign_protect(hashes.SHA1()))
        self.revoked[serial] = reason
        if self.args.revocations:
            crl = revocations.record(self.args.revocations, cert, reason)
            if self.args.directory:
                host, port = self.args.directory.rsplit(":", 1)
                revocations.publish(crl, host, int(port))
        self.log("revoked %x %s" % (serial, reason or "-"))
        named = serial + 1 if self.args.fault == "rp-other-cert" else serial
        cert_id = seq(explicit(4, issuer), integer(named))
        body = seq(seq(seq(integer(0))), explicit(0, seq(cert_id)))
        digest = hashes.SHA256() if self.args.sha256 else hashes.SHA1()
        return self.message(req, explicit(12, body), protect=self.sign_protect(digest))

    def record(self, req, kind, reply):
        """Appends the reply and what it carries to the --record file."""
        if not self.args.record:
            return reply
        h = req["header"]
        nonce = bytes(h["senderNonce"]) if h["senderNonce"].hasValue() else b""
        lines = ["Name = " + self.args.name, "Kind = " + kind, "Policy = " + self.args.policy,
                 "Km = " + self.args.km, "Fault = " + (self.args.fault or "none"),
                 "Nonce = " + nonce.hex(), "Reply = " + reply.hex()]
        if self.issued_sign is not None:
            lines.append("SignCert = " + self.issued_sign.hex())
        for i, (cert, priv, ck) in enumerate(self.issued_km):
            prefix = "Km" if i == 0 else "History%d" % (i - 1)
            lines.append(prefix + "Cert = " + cert.hex())
            if priv is not None:
                lines.append(prefix + "Key = " + priv.hex())
            if i == 0:
                lines.append("KmCertKey = " + ck.hex())
        with self.log_lock, open(self.args.record, "a") as f:
            f.write("\n".join(lines) + "\n\n")
        return reply


class EcKey:
    """A secp160r1 public key of the client, encrypting as the toolkit does."""

    def __init__(self, point):
        self.point = point

    def encrypt(self, data, _padding):
        return ec_encrypt(self.point, data)


def protocol_key_is_ec(controls):
    spki, _ = decoder.decode(controls[OID_PROT_ENC_KEY], asn1Spec=rfc2511.ProtocolEncrKey())
    return str(spki["algorithm"]["algorithm"]) == OID_EC_KEY


def controls_key(controls):
    spki, _ = decoder.decode(controls[OID_PROT_ENC_KEY], asn1Spec=rfc2511.ProtocolEncrKey())
    return spki["subjectPublicKey"].asOctets()


def encrypted_value(enc_key, enc_value):
    return seq(tlv(0x82, b"\x00" + enc_key), bits(enc_value))


def rdn_name(text):
    """Name DER of "cn=a,ou=b,o=c,c=KR" (PrintableString for c, UTF8String otherwise)."""
    types = {"cn": "2.5.4.3", "ou": "2.5.4.11", "o": "2.5.4.10", "c": "2.5.4.6"}
    rdns = []
    for part in reversed(text.split(",")):
        k, v = part.split("=", 1)
        value = tlv(0x13, v.encode()) if k == "c" else utf8(v)
        rdns.append(tlv(0x31, seq(oid(types[k]), value)))
    return seq(*rdns)


def read_frame(conn):
    head = b""
    while len(head) < 5:
        chunk = conn.recv(5 - len(head))
        if not chunk:
            return None
        head += chunk
    n = struct.unpack(">I", head[:4])[0] - 1
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve(ca, conn):
    with conn:
        while True:
            payload = read_frame(conn)
            if payload is None:
                ca.log("closed")
                return
            try:
                reply = ca.handle(payload)
            except Exception as e:  # the test reads the log
                ca.log("error %r" % (e,))
                ca.log("raw %s" % payload.hex())
                return
            if reply is not None:
                conn.sendall(struct.pack(">I", len(reply) + 1) + b"\x05" + reply)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--log", required=True)
    p.add_argument("--ref", default="REF1234567")
    p.add_argument("--code", default="AUTH7654321")
    p.add_argument("--policy", default="key_size=1024$algorithm=sha1WithRSAEncryption$km_key_gen=user")
    p.add_argument("--km", default="user")
    p.add_argument("--history", type=int, default=1)
    p.add_argument("--fault", default="")
    p.add_argument("--tool", default="")
    p.add_argument("--old-cert", default="")
    p.add_argument("--sha256", action="store_true")
    p.add_argument("--ec", action="store_true")
    p.add_argument("--genp-enc-value", default="", help="hex DER in place of the encryption certificate")
    p.add_argument("--revocations", default="", help="folder of the revocations, the CRL and the OCSP state")
    p.add_argument("--directory", default="", help="HOST:PORT of the test directory the CRL goes to")
    p.add_argument("--record", default="")
    p.add_argument("--name", default="")
    args = p.parse_args()
    args.old_key_der = b""
    if args.old_cert:
        with open(args.old_cert, "rb") as f:
            spki = cert_parts(f.read())["spki"]
        args.old_key_der = spki
    ca = Ca(args)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)

    def accept():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(ca, conn), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    peer_process.announce("127.0.0.1", server.getsockname()[1])
    peer_process.wait_for_end()
    server.close()


if __name__ == "__main__":
    main()
