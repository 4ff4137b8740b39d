#!/usr/bin/python3
"""Converts a few keys of the RSA example files of PKCS #1 (the RSA
Laboratories test vectors, as Debian's python3-cryptography-vectors ships
them) into the project's vector format (tests/vectors/README.md). Run from
the repository root; writes

  tests/vectors/pubkey/rsa-pkcs1v15-sign.txt   block type 1 signatures
  tests/vectors/pubkey/rsa-pkcs1v15-crypt.txt  block type 2 encryptions
  tests/vectors/pubkey/rsa-oaep.txt            RSAES-OAEP, SHA-1, no label
  tests/vectors/pubkey/rsa-pss.txt             RSASSA-PSS, SHA-1, 20-octet salt

Each file holds key paragraphs (Key, N, E, D, P, Q, DP, DQ, QInv) and case
paragraphs that name their key (Key, Msg, Seed or Salt, and Ct or Sig).
"""

import os
import re

SOURCE = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/RSA"
TARGET = "tests/vectors/pubkey"
PACKAGE = "Debian package python3-cryptography-vectors 38.0.4"

# The labels of the source and the fields they become. The private part of a
# key repeats the modulus and calls the public exponent "Public exponent";
# there "Exponent" is d.
KEY_FIELDS = {
    "Prime 1": "P",
    "Prime 2": "Q",
    "Prime exponent 1": "DP",
    "Prime exponent 2": "DQ",
    "Coefficient": "QInv",
}
CASE_FIELDS = {
    "Message": "Msg",
    "Message to be signed": "Msg",
    "Seed": "Seed",
    "Salt": "Salt",
    "Encryption": "Ct",
    "Signature": "Sig",
}


def read_examples(path):
    """Yields (key number, bits, key fields, [(example name, case fields)])."""
    examples = []
    current = None
    label, value = None, []

    def flush():
        nonlocal label, value
        if label is not None and current is not None:
            text = "".join(value)
            key, cases = current[2], current[3]
            if label in CASE_FIELDS and cases:
                cases[-1][1][CASE_FIELDS[label]] = text
            elif label == "Modulus":
                key["N"] = text
            elif label in ("Exponent", "Public exponent"):
                # In the public part "Exponent" is e; after "Public exponent"
                # it is d.
                key["D" if "E" in key and label == "Exponent" and key.get("_private") else "E"] = text
            elif label in KEY_FIELDS:
                key[KEY_FIELDS[label]] = text
        label, value = None, []

    with open(os.path.join(SOURCE, path)) as f:
        for raw in f:
            line = raw.strip()
            m = re.match(r"# Example (\d+): A (\d+)-bit RSA key pair", line)
            if m:
                flush()
                current = (int(m.group(1)), int(m.group(2)), {}, [])
                examples.append(current)
                continue
            if current is None:
                continue
            if line == "# Private key":
                flush()
                current[2]["_private"] = True
                continue
            m = re.match(r"# .*Example (\d+\.\d+)$", line)
            if m:
                flush()
                current[3].append((m.group(1), {}))
                continue
            m = re.match(r"# ([A-Za-z0-9 ]+):\s*$", line)
            if m:
                flush()
                label = m.group(1)
                continue
            if line.startswith("#") or not line:
                flush()
                continue
            if label is not None:
                value.append(line.replace(" ", ""))
    flush()
    for number, bits, key, cases in examples:
        key.pop("_private", None)
        yield number, bits, key, cases


def write(name, source, keys, per_key, header):
    lines = ["# " + h if h else "#" for h in header]
    count = 0
    for number, bits, key, cases in read_examples(source):
        if number not in keys:
            continue
        lines += ["", f"# {os.path.basename(source)}, example {number} ({bits} bits)", f"Key = {number}"]
        lines += [f"{k} = {key[k].lower()}" for k in ("N", "E", "D", "P", "Q", "DP", "DQ", "QInv")]
        for example, fields in cases[:per_key]:
            lines += ["", f"# example {example}", f"Key = {number}"]
            lines += [f"{k} = {v.lower()}" for k, v in fields.items()]
            count += 1
    with open(os.path.join(TARGET, name), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{name}: {count} cases")


def header(title, source, keys, per_key, fields):
    return [
        title,
        "",
        f"Source: {PACKAGE}, cryptography_vectors/asymmetric/RSA/{source}",
        "(the RSA Laboratories PKCS #1 test vectors), keys " + ", ".join(map(str, keys)),
        f"with their first {per_key} examples each. Converted by scripts/convert-rsa-vectors.py.",
        "",
        "Format: key paragraphs and case paragraphs, \"Name = value\", hex unless noted.",
        "  Key  = the key's number in the source (a decimal number); a paragraph",
        "         with N is the key itself, the others are cases under it",
        "  N, E, D, P, Q, DP, DQ, QInv = the key's components (RSAPrivateKey order)",
    ] + fields


def main():
    write("rsa-pkcs1v15-sign.txt", "pkcs1v15sign-vectors.txt", (1, 7, 15), 3,
          header("RSASSA-PKCS1-v1_5 signatures with SHA-1 (block type 1 over the DigestInfo).",
                 "pkcs1v15sign-vectors.txt", (1, 7, 15), 3,
                 ["  Msg  = the message", "  Sig  = its signature"]))
    write("rsa-pkcs1v15-crypt.txt", "pkcs1v15crypt-vectors.txt", (1, 7, 15), 3,
          header("RSAES-PKCS1-v1_5 encryptions (block type 2).",
                 "pkcs1v15crypt-vectors.txt", (1, 7, 15), 3,
                 ["  Msg  = the message", "  Seed = the padding string PS (random nonzero octets)",
                  "  Ct   = the encryption"]))
    write("rsa-oaep.txt", "pkcs-1v2-1d2-vec/oaep-vect.txt", (1, 2, 10), 2,
          header("RSAES-OAEP with SHA-1, MGF1 with SHA-1 and an empty label.",
                 "pkcs-1v2-1d2-vec/oaep-vect.txt", (1, 2, 10), 2,
                 ["  Msg  = the message", "  Seed = the OAEP seed (20 octets)", "  Ct   = the encryption"]))
    write("rsa-pss.txt", "pkcs-1v2-1d2-vec/pss-vect.txt", (1, 2, 10), 2,
          header("RSASSA-PSS with SHA-1, MGF1 with SHA-1 and a 20-octet salt.",
                 "pkcs-1v2-1d2-vec/pss-vect.txt", (1, 2, 10), 2,
                 ["  Msg  = the message", "  Salt = the salt", "  Sig  = the signature"]))


if __name__ == "__main__":
    main()
