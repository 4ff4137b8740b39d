"""The web server's side of the control's key exchange, for tests.

It makes an RSA key and a self-signed encryption certificate for the host
given (--host: subjectAltName dNSName and common name), announces
"ready 127.0.0.1 <port>" (peer_process) and answers GET requests:

  ?TRAVO_KEX_REQ=1          "TRAVO_KEX_RES=1&STATUS=0&ALGO=<cipher>&CERT=<Base64 DER>"
  ?TRAVO_KEX_REQ=2&ALGO=..&ENCKEY=..&CHECKSUM=..
                            unwraps the key and IV (RSA v1.5), decrypts the
                            confirmation value and compares it with --confirm;
                            200 "TRAVO_KEX_RES=2&STATUS=0" when it matches, else 403
  ?DECRYPT=<Base64>         the plaintext under the agreed key (409 without one)
  ?SET_CIPHER=<name>        (with --allow-cipher-change) names that cipher in the
                            answers to step 1 from now on, as a man in the middle
                            would

--cert-out writes the certificate (DER) for the test; --log appends one
line per request."""

import argparse
import base64
import datetime
import http.server
import os
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_process  # noqa: E402

from cryptography import x509  # noqa: E402
from cryptography.hazmat.primitives import hashes, padding, serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding as rsa_padding, rsa  # noqa: E402
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402
from cryptography.x509.oid import NameOID  # noqa: E402

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import SEED, TripleDES
except ImportError:
    SEED, TripleDES = algorithms.SEED, algorithms.TripleDES

# name: (algorithm, key bytes, block bytes)
CIPHERS = {"SEED": (SEED, 16, 16), "3DES": (TripleDES, 24, 8)}


def make_cert(host):
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, host)])
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.SubjectAlternativeName([x509.DNSName(host)]), critical=False)
            .add_extension(x509.KeyUsage(False, False, True, False, False, False, False, False, False),
                           critical=True)
            .sign(key, hashes.SHA256()))
    return key, cert.public_bytes(serialization.Encoding.DER)


def decrypt(cipher_name, key_iv, data):
    algorithm, key_len, block = CIPHERS[cipher_name]
    key, iv = key_iv[:key_len], key_iv[key_len:key_len + block]
    d = Cipher(algorithm(key), modes.CBC(iv)).decryptor()
    padded = d.update(data) + d.finalize()
    u = padding.PKCS7(block * 8).unpadder()
    return u.update(padded) + u.finalize()


class State:
    def __init__(self, args):
        self.args = args
        self.key, self.cert = make_cert(args.host)
        self.agreed = None  # (cipher, key and IV)
        self.lock = threading.Lock()


def make_handler(state):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *_):
            pass

        def answer(self, status, text):
            body = text.encode()
            self.send_response(status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            query = urllib.parse.urlsplit(self.path).query
            if state.args.log:
                with open(state.args.log, "a") as log:
                    log.write(self.path + "\n")
            fields = urllib.parse.parse_qs(query)
            step = fields.get("TRAVO_KEX_REQ", [""])[0]
            try:
                if step == "1":
                    cert = base64.b64encode(state.cert).decode()
                    return self.answer(200, "TRAVO_KEX_RES=1&STATUS=0&ALGO=%s&CERT=%s"
                                       % (state.args.cipher, cert))
                if step == "2":
                    cipher = fields["ALGO"][0]
                    key_iv = state.key.decrypt(base64.b64decode(fields["ENCKEY"][0]),
                                               rsa_padding.PKCS1v15())
                    check = decrypt(cipher, key_iv, base64.b64decode(fields["CHECKSUM"][0]))
                    if check != state.args.confirm.encode():
                        return self.answer(403, "TRAVO_KEX_RES=2&STATUS=1&ERRCODE=1")
                    with state.lock:
                        state.agreed = (cipher, key_iv)
                    return self.answer(200, "TRAVO_KEX_RES=2&STATUS=0")
                if "SET_CIPHER" in fields and state.args.allow_cipher_change:
                    state.args.cipher = fields["SET_CIPHER"][0]
                    return self.answer(200, state.args.cipher)
                if "DECRYPT" in fields:
                    with state.lock:
                        agreed = state.agreed
                    if agreed is None:
                        return self.answer(409, "no key")
                    plain = decrypt(agreed[0], agreed[1], base64.b64decode(fields["DECRYPT"][0]))
                    return self.answer(200, plain.decode("utf-8"))
            except (KeyError, ValueError):
                return self.answer(400, "TRAVO_KEX_RES=0&STATUS=1&ERRCODE=2")
            return self.answer(404, "")

    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="localhost")
    p.add_argument("--cipher", default="SEED")
    p.add_argument("--confirm", default="TRAVOKEX")
    p.add_argument("--cert-out")
    p.add_argument("--log")
    p.add_argument("--allow-cipher-change", action="store_true")
    args = p.parse_args()
    state = State(args)
    if args.cert_out:
        with open(args.cert_out, "wb") as f:
            f.write(state.cert)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(state))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    peer_process.announce("127.0.0.1", server.server_address[1])
    peer_process.wait_for_end()
    server.shutdown()


if __name__ == "__main__":
    main()
