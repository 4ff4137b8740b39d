#!/usr/bin/python3
"""Runs one command with a loopback HTTPS server beside it, for the
Windows programs whose "https" goes through the system's HTTP stack.

Two servers answer "GET /" with 200 "over tls"; both certificates name
"localhost" only. The command gets the port of the first in TK_HTTPS_PORT
and its root, Base64 DER, in TK_HTTPS_ROOT; the second, at
TK_HTTPS_UNTRUSTED_PORT, is issued by a root nobody is told about.

    tests/peers/with_https.py -- command [args...]

Exits with the command's status."""

import base64
import datetime
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def certificate(subject, issuer, key, signer, extensions):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=2)))
    for extension, critical in extensions:
        builder = builder.add_extension(extension, critical)
    return builder.sign(signer, hashes.SHA256())


def make_pki(folder, label):
    root_key = rsa.generate_private_key(65537, 2048)
    root_ski = x509.SubjectKeyIdentifier.from_public_key(root_key.public_key())
    root_name = "TK test TLS root " + label
    root = certificate(root_name, root_name, root_key, root_key,
                       [(x509.BasicConstraints(ca=True, path_length=0), True), (root_ski, False),
                        (x509.KeyUsage(False, False, False, False, False, True, True, False, False), True)])
    server_key = rsa.generate_private_key(65537, 2048)
    server = certificate("localhost", root_name, server_key, root_key,
                         [(x509.SubjectAlternativeName([x509.DNSName("localhost")]), False),
                          (x509.AuthorityKeyIdentifier.from_issuer_subject_key_identifier(root_ski), False),
                          (x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), False)])
    chain = os.path.join(folder, label + "-server.pem")
    key = os.path.join(folder, label + "-server.key")
    with open(chain, "wb") as f:
        f.write(server.public_bytes(serialization.Encoding.PEM))
    with open(key, "wb") as f:
        f.write(server_key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                         serialization.NoEncryption()))
    return chain, key, root.public_bytes(serialization.Encoding.DER)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"over tls"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(folder, label):
    chain, key, root = make_pki(folder, label)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(chain, key)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    # The handshake runs in each connection's own thread: a client that
    # connects and says nothing must not stop the server accepting others.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, root


def main():
    command = sys.argv[1:]
    if command[:1] == ["--"]:
        command = command[1:]
    if not command:
        sys.stderr.write("with_https: no command\n")
        return 2
    with tempfile.TemporaryDirectory() as folder:
        trusted, root = serve(folder, "A")
        untrusted, _ = serve(folder, "B")
        try:
            env = dict(os.environ, TK_HTTPS_PORT=str(trusted.server_address[1]),
                       TK_HTTPS_UNTRUSTED_PORT=str(untrusted.server_address[1]),
                       TK_HTTPS_ROOT=base64.b64encode(root).decode())
            return subprocess.call(command, env=env)
        finally:
            trusted.shutdown()
            untrusted.shutdown()


if __name__ == "__main__":
    sys.exit(main())
