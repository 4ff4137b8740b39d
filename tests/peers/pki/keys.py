"""The key pairs of the test PKI and how each one signs.

RSA keys are made once by Python's cryptography and kept as the generator's
input (keys/rsa/*.pem), since RSA key generation cannot be seeded there.
KCDSA and EC-KCDSA keys follow from a seed text, and their signatures come
from the project's own library through pki_tool with nonces that the key's
name and the message fix, so every run writes the same certificates."""

import hashlib
import os
import subprocess

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa

from der import algorithm, bits, integer, null, octets, oid, seq

RSA_ENCRYPTION = "1.2.840.113549.1.1.1"
KCDSA = "1.2.410.200004.1.21"
EC_PUBLIC_KEY = "1.2.840.10045.2.1"
SECT163K1 = "1.3.132.0.1"
# The order n of sect163k1's base point (SEC 2).
SECT163K1_ORDER = 0x04000000000000000000020108A2E0CC0D99F8A5EF
SECT163K1_ID = 3  # EC_CURVE_ID of the project's library

DIGEST_OIDS = {
    "sha1": "1.3.14.3.2.26",
    "sha256": "2.16.840.1.101.3.4.2.1",
    "has160": "1.2.410.200004.1.2",
}

RSA_SIGNATURES = {"sha1": "1.2.840.113549.1.1.5", "sha256": "1.2.840.113549.1.1.11"}
KCDSA_SIGNATURES = {"has160": "1.2.410.200004.1.8", "sha1": "1.2.410.200004.1.9", "sha256": "1.2.410.200004.1.27"}


class Tool:
    """pki_tool, the project's KCDSA, EC-KCDSA and HAS-160."""

    def __init__(self, path):
        self.path = path

    def run(self, args, data=b"", check=True):
        done = subprocess.run([self.path] + args, input=data, capture_output=True)
        if check and done.returncode != 0:
            raise RuntimeError("pki_tool %s: %s" % (args[0], done.stderr.decode(errors="replace")))
        return done

    def hex_out(self, args, data=b""):
        return bytes.fromhex(self.run(args, data).stdout.decode().strip())

    def digest(self, name, data):
        if name in ("sha1", "sha256"):
            return hashlib.new(name, data).digest()
        return self.hex_out(["digest", name], data)


def _nonces(label, data, modulus):
    """Nonces in [1, modulus - 1] that the signer's name and the message fix."""
    base = label + ":" + hashlib.sha256(data).hexdigest()
    values = (_from_seed("%s:%d" % (base, i), modulus) for i in range(4))
    return ",".join(v.to_bytes((v.bit_length() + 7) // 8, "big").hex() for v in values)


def _from_seed(label, modulus):
    """A value in [1, modulus - 1] that the label fixes."""
    wide = int.from_bytes(hashlib.sha512(label.encode()).digest(), "big")
    return wide % (modulus - 1) + 1


class RsaKey:
    kind = "rsa"

    def __init__(self, name, folder, bits_):
        path = os.path.join(folder, "rsa", name + ".pem")
        if os.path.exists(path):
            with open(path, "rb") as f:
                self.key = serialization.load_pem_private_key(f.read(), password=None)
        else:
            self.key = rsa.generate_private_key(public_exponent=65537, key_size=bits_)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(self.key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                               serialization.NoEncryption()))
        self.name = name
        self.bits = self.key.key_size

    def spki(self):
        return self.key.public_key().public_bytes(serialization.Encoding.DER,
                                                  serialization.PublicFormat.SubjectPublicKeyInfo)

    def private_key_algorithm(self):
        return algorithm(RSA_ENCRYPTION, null())

    def private_key_octets(self):
        return self.key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.TraditionalOpenSSL,
                                      serialization.NoEncryption())

    def signature_algorithm(self, digest):
        return algorithm(RSA_SIGNATURES[digest], null())

    def sign(self, data, digest):
        algo = hashes.SHA256() if digest == "sha256" else hashes.SHA1()
        return self.key.sign(data, padding.PKCS1v15(), algo)


class KcdsaKey:
    """KCDSA on the library's built-in 1024/160 domain parameters; y = g^(x^-1 mod q) mod p."""

    kind = "kcdsa"

    def __init__(self, name, tool):
        from pyasn1.codec.der import decoder

        self.name, self.tool = name, tool
        self.params = tool.hex_out(["kcdsa-params", "160"])
        p, q, g = (int(v) for v in decoder.decode(self.params)[0])
        self.q = q
        self.x = _from_seed("kcdsa key " + name, q)
        self.y = pow(g, pow(self.x, -1, q), p)
        self.bits = p.bit_length()

    def spki(self):
        return seq(algorithm(KCDSA, self.params), bits(integer(self.y)))

    def private_key_algorithm(self):
        return algorithm(KCDSA, self.params)

    def private_key_octets(self):
        return integer(self.x)

    def signature_algorithm(self, digest):
        return algorithm(KCDSA_SIGNATURES[digest])

    def sign(self, data, digest):
        args = ["kcdsa-sign", digest, self.params.hex(), integer(self.x).hex(), integer(self.y).hex(),
                _nonces(self.name, data, self.q)]
        return self.tool.hex_out(args, data)

    def verify(self, data, digest, signature):
        args = ["kcdsa-verify", digest, self.params.hex(), integer(self.y).hex(), signature.hex()]
        return self.tool.run(args, data, check=False).returncode == 0


class EcKcdsaKey:
    """EC-KCDSA on sect163k1: Q = (x^-1 mod n) G."""

    kind = "eckcdsa"

    def __init__(self, name, tool):
        self.name, self.tool = name, tool
        self.x = _from_seed("eckcdsa key " + name, SECT163K1_ORDER)
        inverse = pow(self.x, -1, SECT163K1_ORDER)
        public = ec.derive_private_key(inverse, ec.SECT163K1()).public_key()
        self.point = public.public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
        self.bits = 163

    def library_private_key(self):
        """The library's private-key form: 02, the length, the scalar."""
        body = self.x.to_bytes((self.x.bit_length() + 7) // 8, "big")
        return bytes([0x02, len(body)]) + body

    def spki(self):
        return seq(seq(oid(EC_PUBLIC_KEY), oid(SECT163K1)), bits(self.point))

    def private_key_algorithm(self):
        return seq(oid(EC_PUBLIC_KEY), oid(SECT163K1))

    def private_key_octets(self):
        # IETFECPrivateKey {1, the library's key octets}, as the toolkit
        # writes an EC key into a PrivateKeyInfo.
        return seq(integer(1), octets(self.library_private_key()))

    def sign(self, data, digest="has160"):
        args = ["eckcdsa-sign", str(SECT163K1_ID), self.library_private_key().hex(), self.point.hex(),
                _nonces(self.name, data, SECT163K1_ORDER)]
        return self.tool.hex_out(args, data)

    def verify(self, data, signature):
        args = ["eckcdsa-verify", str(SECT163K1_ID), self.point.hex(), signature.hex()]
        return self.tool.run(args, data, check=False).returncode == 0
