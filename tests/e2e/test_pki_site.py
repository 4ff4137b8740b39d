#!/usr/bin/python3
"""The site's side of the main job: what a site's administrator and its CA
do around the installed control, for the test PKI on loopback.

    test_pki_site.py configure TOOLKIT_DIR DS_PORT OCSP_PORT NPKI_DIR ROOT_DER
        adds the test PKI's accredited CA (yessign, whose hard-disk medium
        holds its users' sets) and the root's directory to the installed
        "AxMOVRA.ini", names the test PKI's root as the root CA, points
        "OCSP.conf" at the responder, and puts the root's certificate where
        the installer puts the national root ("NPKI_DIR\KISA\KISA.der", the
        hard disk's root-CA store), as trusted as a user who confirmed it
    test_pki_site.py responder DIR [REVOKED_CERT_DER...]
        writes the files of the CA's OCSP responder: the CA and signer
        certificates, the signer's key and the index of the yessign CA (the
        revoked users of its CRL, and the certificates named, revoked now)
    test_pki_site.py serve DIR [CA_REVOCATIONS]
        the responder: HTTP POST (any path) on 127.0.0.1, each request
        answered by `openssl ocsp` in offline mode from DIR's files as they
        are at that moment, its index first brought up to what the CMP
        test CA revoked (its --revocations folder, revocations.py) when
        that folder is given; prints "ready 127.0.0.1 <port>" and serves
        until standard input closes
    test_pki_site.py pem DER_FILE
        prints the certificate in PEM (for OpenSSL's checks)
"""

import datetime
import http.server
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers", "handlers"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "peers"))

import ocsp_responder  # noqa: E402
import peer_process  # noqa: E402
import revocations  # noqa: E402
from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import serialization  # noqa: E402

CA_SECTIONS = (
    "[YESSIGN]\r\nCA_KEY=YESSIGN\r\nCA_NAME=yessign\r\n"
    "CA_DN=cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR\r\nCA_CTLDN=\r\n"
    "CA_DS_IP=127.0.0.1\r\nCA_DS_PORT={port}\r\nCA_DS_BASEDN=o=yessign,c=KR\r\nCA_ISPUBLIC=1\r\n"
    "[YESSIGN.MEDIA_LIST]\r\n"
    "MID=HARDDISK\r\nMNAME=disk\r\nMPATH=C:\\Program Files\\NPKI\\yessign\\USER\r\n"
    "MPATHTYPE=CERTPATH_CATDEFAULT\r\n"
    # the medium of sets whose RSA key is not of 2048 bits
    "MID=HARDDISK2\r\nMNAME=disk\r\nMPATH=C:\\Program Files\\NPKI\\yessign\\USER\r\n"
    "MPATHTYPE=CERTPATH_CATDEFAULT\r\n"
    "[KISA]\r\nCA_KEY=KISA\r\nCA_NAME=KISA\r\n"
    "CA_DN=cn=Test RootCA 1,ou=Korea Certification Authority Central,o=KISA,c=KR\r\nCA_CTLDN=\r\n"
    "CA_DS_IP=127.0.0.1\r\nCA_DS_PORT={port}\r\nCA_DS_BASEDN=o=KISA,c=KR\r\nCA_ISPUBLIC=1\r\n")


# The root CA record: the test PKI's root, whose organisation names the
# folder of the root-CA store below the hard disk's path.
ROOT_SECTION = (
    "[ROOTCA]\r\nCA_KEY=KISA\r\nCA_NAME=KISA\r\n"
    "CA_DN=cn=Test RootCA 1,ou=Korea Certification Authority Central,o=KISA,c=KR\r\nCA_CTLDN=\r\n"
    "CA_DS_IP=127.0.0.1\r\nCA_DS_PORT={port}\r\nCA_DS_BASEDN=o=KISA,c=KR\r\nCA_ISPUBLIC=1\r\n")


def replace_section(ini, name, text):
    start = ini.index("[" + name + "]\r\n")
    end = ini.find("\r\n[", start + 1)
    return ini[:start] + text + (ini[end + 2:] if end >= 0 else "")


def configure(toolkit, ds_port, ocsp_port, npki, root_der):
    ini_path = os.path.join(toolkit, "AxMOVRA.ini")
    with open(ini_path, "rb") as f:
        ini = f.read().decode("latin-1")  # code page 949 bytes kept as they are
    if "CA2=YESSIGN" not in ini:
        ini = ini.replace("CA1=TESTCA\r\n", "CA1=TESTCA\r\nCA2=YESSIGN\r\nCA3=KISA\r\n", 1)
        ini = ini.replace("[ROOTCA]", CA_SECTIONS.format(port=ds_port) + "[ROOTCA]", 1)
        ini = replace_section(ini, "ROOTCA", ROOT_SECTION.format(port=ds_port))
    with open(ini_path, "wb") as f:
        f.write(ini.encode("latin-1"))
    conf_path = os.path.join(toolkit, "OCSP.conf")
    with open(conf_path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    server = "|127.0.0.1|%d|/ocsp" % ocsp_port
    for i, line in enumerate(lines):
        if line.startswith("DefServerInfo="):
            lines[i] = "DefServerInfo=YESSIGN" + server
        elif line.startswith("OcspServerInfo="):
            lines[i] = "OcspServerInfo=yessign" + server
    with open(conf_path, "wb") as f:
        f.write("\r\n".join(lines).encode("latin-1"))
    store = os.path.join(npki, "KISA")
    os.makedirs(store, exist_ok=True)
    with open(root_der, "rb") as src, open(os.path.join(store, "KISA.der"), "wb") as dst:
        dst.write(src.read())


def _write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)  # the running responder never reads half a file


def responder(folder, revoked_now, ca_revocations=None):
    pem = lambda der: x509.load_der_x509_certificate(der).public_bytes(serialization.Encoding.PEM)
    ca = ocsp_responder.CA
    _write(os.path.join(folder, "ca.pem"), pem(ocsp_responder._cert(ca)))
    _write(os.path.join(folder, "signer.pem"), pem(ocsp_responder._cert("yessign-ocsp")))
    key = ocsp_responder._key("yessign-ocsp").private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())
    _write(os.path.join(folder, "signer.key"), key)
    revoked = ocsp_responder._revoked()
    extra = []
    for path in revoked_now:
        with open(path, "rb") as f:
            der = f.read()
        revoked[x509.load_der_x509_certificate(der).serial_number] = (datetime.datetime.utcnow(), None)
        extra.append(der)
    if ca_revocations:
        for serial, reason, when in revocations.load(ca_revocations):
            revoked[serial] = (when, reason)
        extra += revocations.certificates(ca_revocations)
    manifest = ocsp_responder._manifest()
    certs = [ocsp_responder._cert(name) for name, c in manifest["certificates"].items()
             if c["issuer"] == ca and name != ca]
    known = {x509.load_der_x509_certificate(d).serial_number for d in certs}
    certs += [d for d in extra if x509.load_der_x509_certificate(d).serial_number not in known]
    _write(os.path.join(folder, "index.txt.attr"), b"unique_subject = no\n")
    index = "".join(ocsp_responder._index_line(der, revoked) for der in certs)
    _write(os.path.join(folder, "index.txt"), index.encode())


def serve(folder, ca_revocations=None):
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if ca_revocations:
                with lock:
                    responder(folder, [], ca_revocations)
            with tempfile.TemporaryDirectory() as tmp:
                req, resp = os.path.join(tmp, "req.der"), os.path.join(tmp, "resp.der")
                with open(req, "wb") as f:
                    f.write(request)
                ok = subprocess.run(
                    ["openssl", "ocsp", "-index", "index.txt", "-CA", "ca.pem", "-rsigner", "signer.pem",
                     "-rkey", "signer.key", "-reqin", req, "-respout", resp, "-nmin", "30"],
                    cwd=folder, capture_output=True).returncode == 0
                body = open(resp, "rb").read() if ok and os.path.exists(resp) else b""
            self.send_response(200 if body else 500)
            self.send_header("Content-Type", "application/ocsp-response")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    peer_process.announce("127.0.0.1", server.server_address[1])
    peer_process.wait_for_end()
    server.shutdown()


def main():
    if len(sys.argv) == 7 and sys.argv[1] == "configure":
        configure(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6])
    elif len(sys.argv) >= 3 and sys.argv[1] == "responder":
        responder(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "serve":
        serve(sys.argv[2], sys.argv[3] if len(sys.argv) == 4 else None)
    elif len(sys.argv) == 3 and sys.argv[1] == "pem":
        with open(sys.argv[2], "rb") as f:
            sys.stdout.write(x509.load_der_x509_certificate(f.read()).public_bytes(
                serialization.Encoding.PEM).decode())
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
