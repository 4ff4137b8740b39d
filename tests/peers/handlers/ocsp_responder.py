"""OCSP answers for the fault server, for requests that arrive over HTTP
(GET or POST) or as a TCP payload.

    Reply = handler:ocsp_responder.respond

Responder = openssl (default): `openssl ocsp` in offline mode (-reqin,
-respout) answers from an index of the test PKI's yessign CA (the revoked
users of its CRL), signed by the certificate named in Signer (default the
delegated responder yessign-ocsp).

Responder = built: the answer is written here, field by field, so that one
thing at a time can be wrong. Fields:
  Signer      yessign-ocsp (default), yessign-ca, yessign-cmp (no
              OCSPSigning), policy-ca (another CA), self-signed (a fresh
              self-signed certificate with OCSPSigning under the CA's name)
  Fault       nonce, no-nonce, stale, past-next-update, extra, missing,
              reorder, serial, short-key-hash, version, signature, type,
              no-certs
  OcspStatus  a responseStatus other than 0 (the answer has no body)
"""

import base64
import datetime
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.dirname(HERE)
PKI = os.path.join(os.path.dirname(PEERS), "data", "pki")
sys.path.insert(0, os.path.join(PEERS, "pki"))

import der  # noqa: E402
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding, rsa  # noqa: E402
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID  # noqa: E402
from pyasn1.codec.der import decoder, encoder  # noqa: E402
from pyasn1_modules import rfc2560  # noqa: E402

CA = "yessign-ca"
OCSP_BASIC = "1.3.6.1.5.5.7.48.1.1"
OCSP_NONCE = "1.3.6.1.5.5.7.48.1.2"
SHA256_RSA = "1.2.840.113549.1.1.11"
REASONS = {"keyCompromise": 1, "certificateHold": 6}


def _manifest():
    with open(os.path.join(PKI, "manifest.json"), encoding="utf-8") as f:
        return json.load(f)


def _cert(name):
    with open(os.path.join(PKI, "certs", name + ".der"), "rb") as f:
        return f.read()


def _key(name):
    with open(os.path.join(PKI, "keys", name + ".p8"), "rb") as f:
        return serialization.load_der_private_key(f.read(), None)


def request_der(request):
    """The OCSPRequest DER of a TCP payload or an HTTP GET or POST."""
    if request.startswith(b"POST "):
        return request.split(b"\r\n\r\n", 1)[1]
    if request.startswith(b"GET "):
        # The tests' responder path is "/": all the rest is the Base64
        # text, whose alphabet has "/" in it too.
        target = request.split(b" ")[1].decode()
        return base64.b64decode(urllib.parse.unquote(target[1:]))
    return request


def _revoked():
    """serial -> (revocation time, reason name or None) of the CA's CRL."""
    m = _manifest()
    out = {}
    for crl in m["crls"].values():
        if crl["issuer"] != CA:
            continue
        for r in crl["revoked"]:
            serial = int(m["certificates"][r["certificate"]]["serial"], 16)
            out[serial] = (datetime.datetime(2025, 6, 1), r["reason"])
    return out


# ---- openssl ocsp, offline

def _index_line(cert_der, revoked):
    cert = x509.load_der_x509_certificate(cert_der)
    expiry = cert.not_valid_after.strftime("%y%m%d%H%M%SZ")
    serial = "%X" % cert.serial_number
    if len(serial) % 2:
        serial = "0" + serial
    subject = "/" + "/".join(r.rfc4514_string() for r in reversed(cert.subject.rdns))
    if cert.serial_number not in revoked:
        return "V\t%s\t\t%s\tunknown\t%s\n" % (expiry, serial, subject)
    when, reason = revoked[cert.serial_number]
    info = when.strftime("%y%m%d%H%M%SZ")
    if reason == "certificateHold":
        info += ",certificateHold,holdInstructionReject"
    elif reason:
        info += "," + reason
    return "R\t%s\t%s\t%s\tunknown\t%s\n" % (expiry, info, serial, subject)


def _pem(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def openssl_answer(req, scenario):
    signer = scenario.get("Signer", "yessign-ocsp")
    m = _manifest()
    revoked = _revoked()
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "index.txt.attr"), "w") as f:
            f.write("unique_subject = no\n")
        with open(os.path.join(tmp, "index.txt"), "w") as f:
            for name, c in m["certificates"].items():
                if c["issuer"] == CA and name != CA:
                    f.write(_index_line(_cert(name), revoked))
        pem = lambda d: x509.load_der_x509_certificate(d).public_bytes(serialization.Encoding.PEM)
        key = _key(signer).private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                         serialization.NoEncryption())
        args = ["openssl", "ocsp", "-index", os.path.join(tmp, "index.txt"),
                "-CA", _pem(os.path.join(tmp, "ca.pem"), pem(_cert(CA))),
                "-rsigner", _pem(os.path.join(tmp, "signer.pem"), pem(_cert(signer))),
                "-rkey", _pem(os.path.join(tmp, "key.pem"), key),
                "-reqin", _pem(os.path.join(tmp, "req.der"), req),
                "-respout", os.path.join(tmp, "resp.der"), "-nmin", "30"]
        subprocess.run(args, check=True, capture_output=True)
        with open(os.path.join(tmp, "resp.der"), "rb") as f:
            return f.read()


# ---- answers written field by field

def _generalized(when):
    return der.tlv(0x18, when.strftime("%Y%m%d%H%M%SZ").encode())


def _self_signed():
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    ca = x509.load_der_x509_certificate(_cert(CA))
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder().subject_name(ca.subject).issuer_name(ca.subject)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.OCSP_SIGNING]), False)
            .sign(key, hashes.SHA256()))
    return cert.public_bytes(serialization.Encoding.DER), key


def _signer(name):
    if name == "self-signed":
        return _self_signed()
    return _cert(name), _key(name)


def _single(cert_id, revoked, now, next_update):
    serial = int(cert_id["serialNumber"])
    if serial in revoked:
        when, reason = revoked[serial]
        info = _generalized(when)
        if reason:
            info += der.explicit(0, der.enumerated(REASONS[reason]))
        status = der.tlv(0xA1, info)
    else:
        status = der.tlv(0x80, b"")
    body = encoder.encode(cert_id) + status + _generalized(now)
    if next_update is not None:
        body += der.explicit(0, _generalized(next_update))
    return der.seq(body)


def built_answer(req, scenario):
    fault = scenario.get("Fault", "")
    status = int(scenario.get("OcspStatus", "0"))
    if status:
        return der.seq(der.enumerated(status))
    request, _ = decoder.decode(req, asn1Spec=rfc2560.OCSPRequest())
    tbs = request["tbsRequest"]
    ids = [r["reqCert"] for r in tbs["requestList"]]
    nonce = b""
    if tbs["requestExtensions"].isValue:
        for ext in tbs["requestExtensions"]:
            if str(ext["extnID"]) == OCSP_NONCE:
                nonce = bytes(ext["extnValue"])
    now = datetime.datetime.utcnow().replace(microsecond=0)
    produced = now - datetime.timedelta(hours=3) if fault == "stale" else now
    next_update = now - datetime.timedelta(minutes=5) if fault == "past-next-update" else \
        now + datetime.timedelta(minutes=30)
    if fault == "serial":
        ids[0]["serialNumber"] = int(ids[0]["serialNumber"]) + 1
    if fault == "short-key-hash":
        ids[0]["issuerKeyHash"] = bytes(ids[0]["issuerKeyHash"])[:10]
    if fault == "extra":
        ids = ids + [ids[0]]
    if fault == "missing":
        ids = ids[:-1]
    if fault == "reorder":
        ids = list(reversed(ids))
    revoked = _revoked()
    responses = der.seq(b"".join(_single(i, revoked, produced, next_update) for i in ids))
    if fault == "nonce":
        nonce = bytes(b ^ 0x5A for b in nonce)
    extensions = b""
    if fault != "no-nonce":
        extensions = der.explicit(1, der.seq(der.seq(der.oid(OCSP_NONCE) + der.octets(nonce))))
    signer_der, key = _signer(scenario.get("Signer", "yessign-ocsp"))
    signer = x509.load_der_x509_certificate(signer_der)
    responder_id = der.explicit(1, signer.subject.public_bytes())
    version = der.explicit(0, der.integer(1)) if fault == "version" else b""
    data = der.seq(version + responder_id + _generalized(produced) + responses + extensions)
    signature = key.sign(data, padding.PKCS1v15(), hashes.SHA256())
    if fault == "signature":
        signature = signature[:-1] + bytes([signature[-1] ^ 1])
    certs = b"" if fault == "no-certs" else der.explicit(0, der.seq(signer_der))
    basic = der.seq(data + der.algorithm(SHA256_RSA, der.null()) + der.bits(signature) + certs)
    kind = "1.3.6.1.5.5.7.48.1.99" if fault == "type" else OCSP_BASIC
    return der.seq(der.enumerated(0) + der.explicit(0, der.seq(der.oid(kind) + der.octets(basic))))


def respond(request, scenario):
    req = request_der(request)
    if scenario.get("Responder", "openssl") == "openssl":
        return openssl_answer(req, scenario)
    return built_answer(req, scenario)
