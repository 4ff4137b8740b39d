#!/usr/bin/python3
"""Converts the published vectors of the 8-byte block ciphers and RC4 from
Debian's python3-cryptography-vectors into the project's vector format
(tests/vectors/README.md). Run from the repository root; writes

  tests/vectors/ciphers/des-sp800-20.txt  single-DES known answers (ECB)
  tests/vectors/ciphers/tdes-mmt.txt      triple-DES multi-block messages
  tests/vectors/ciphers/idea.txt          IDEA, NESSIE set (ECB) and modes
  tests/vectors/ciphers/blowfish.txt      Blowfish, Schneier's set
  tests/vectors/ciphers/rc4.txt           RC4, RFC 6229 key streams
"""

import os
import re

SOURCE = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers"
TARGET = "tests/vectors/ciphers"
PACKAGE = "Debian package python3-cryptography-vectors 38.0.4"


def read_cases(path, keep_comments=False):
    """Yields (section, {FIELD: value}) for each case of a NIST-style file.
    With keep_comments, '# NAME = value' lines count as fields too."""
    section, case = None, {}
    with open(os.path.join(SOURCE, path)) as f:
        for raw in f:
            line = raw.strip()
            if keep_comments and re.match(r"# [A-Z0-9]+ = ", line):
                line = line[2:]
            if line.startswith("[") and line.endswith("]"):
                if case:
                    yield section, case
                    case = {}
                section = line[1:-1]
                continue
            if not line or line.startswith("#"):
                continue
            name, _, value = line.partition(" = ")
            if name == "COUNT" and case:
                yield section, case
                case = {}
            case[name] = value.strip()
    if case:
        yield section, case


def field(name, value):
    value = value.lower()
    return f"{name} = {value}" if value else f"{name} ="


def write(name, header, cases):
    with open(os.path.join(TARGET, name), "w") as f:
        f.write("\n".join("# " + h if h else "#" for h in header) + "\n")
        for comment, fields in cases:
            f.write("\n# " + comment + "\n")
            f.write("\n".join(field(k, v) for k, v in fields) + "\n")
    print(f"{name}: {len(cases)} cases")


FORMAT = [
    "Format: one case per paragraph, \"Name = value\", hex unless noted.",
    "  Mode       = ecb, cbc, cfb64, cfb8 or ofb64 (a word: the mode and its",
    "               feedback width in bits)",
    "  Key        = the key",
    "  IV         = 8 bytes (all modes but ecb)",
    "  Plaintext  = the message",
    "  Ciphertext = its encryption",
]


def des_known_answers():
    cases = []
    for test in ["varkey", "vartext", "invperm", "permop", "subtab"]:
        path = f"3DES/ECB/TECB{test}.rsp"
        for section, c in read_cases(path):
            if section != "ENCRYPT":
                continue
            cases.append((f"TECB{test}.rsp, ENCRYPT, COUNT = {c['COUNT']}",
                          [("Mode", "ecb"), ("Key", c["KEYs"]),
                           ("Plaintext", c["PLAINTEXT"]), ("Ciphertext", c["CIPHERTEXT"])]))
    write("des-sp800-20.txt", [
        "Single-DES known-answer tests of NIST SP 800-20 (variable key, variable",
        "plaintext, inverse permutation, permutation operation, substitution",
        "table), ECB, the ENCRYPT sections.",
        "",
        "Source: NIST CAVP TDES files 3DES/ECB/TECB{varkey,vartext,invperm,permop,",
        f"subtab}}.rsp from {PACKAGE}, whose",
        "three keys are equal (\"KEYs\"), that is single DES under that key.",
        "Converted by scripts/convert-block64-vectors.py.",
        "",
        "Verification: OpenSSL 3.0 (DES-ECB, legacy provider) agrees with every",
        "case.",
        "",
    ] + FORMAT, cases)


def tdes_messages():
    files = [("ECB/TECBMMT2.rsp", "ecb"), ("CBC/TCBCMMT2.rsp", "cbc"),
             ("CFB/TCFB64MMT2.rsp", "cfb64"), ("CFB/TCFB8MMT2.rsp", "cfb8"),
             ("OFB/TOFBMMT2.rsp", "ofb64"), ("ECB/TECBMMT3.rsp", "ecb"),
             ("CBC/TCBCMMT3.rsp", "cbc")]
    cases = []
    for path, mode in files:
        for section, c in read_cases("3DES/" + path):
            if c["COUNT"] not in ("0", "4", "9"):
                continue
            two_key = c["KEY1"] == c["KEY3"]
            key = c["KEY1"] + c["KEY2"] + ("" if two_key else c["KEY3"])
            fields = [("Mode", mode), ("Key", key)]
            if "IV" in c:
                fields.append(("IV", c["IV"]))
            fields += [("Plaintext", c["PLAINTEXT"]), ("Ciphertext", c["CIPHERTEXT"])]
            cases.append((f"{os.path.basename(path)}, {section}, COUNT = {c['COUNT']}", fields))
    write("tdes-mmt.txt", [
        "Triple-DES multi-block message tests (NIST CAVP TDES MMT), keying option",
        "2 (two keys: K3 = K1) in ECB, CBC, CFB-64, CFB-8 and OFB, and keying",
        "option 3 (three keys) in ECB and CBC; COUNT 0, 4 and 9 (1, 5 and 10",
        "blocks, or bytes for CFB-8) of each ENCRYPT and DECRYPT section.",
        "",
        f"Source: 3DES/*/T*MMT2.rsp and T*MMT3.rsp from {PACKAGE}.",
        "Converted by scripts/convert-block64-vectors.py.",
        "",
        "Key is K1 K2 (16 bytes) for keying option 2 and K1 K2 K3 (24 bytes) for",
        "keying option 3.",
        "",
        "Verification: OpenSSL 3.0 agrees with every case (DES-EDE-* and",
        "DES-EDE3-*; for two-key CFB-8, DES-EDE3-CFB8 with K3 = K1).",
        "",
    ] + FORMAT, cases)


def idea_vectors():
    cases = []
    for section, c in read_cases("IDEA/idea-ecb.txt"):
        n = int(c["COUNT"])
        if n % 25 != 0 and n not in (192, 193, 448, 449, 899):
            continue
        cases.append((f"idea-ecb.txt, COUNT = {n}",
                      [("Mode", "ecb"), ("Key", c["KEY"]),
                       ("Plaintext", c["PLAINTEXT"]), ("Ciphertext", c["CIPHERTEXT"])]))
    for mode, name in [("cbc", "cbc"), ("cfb64", "cfb"), ("ofb64", "ofb")]:
        for section, c in read_cases(f"IDEA/idea-{name}.txt"):
            if c["COUNT"] not in ("0", "1", "4", "9"):
                continue
            cases.append((f"idea-{name}.txt, COUNT = {c['COUNT']}",
                          [("Mode", mode), ("Key", c["KEY"]), ("IV", c["IV"]),
                           ("Plaintext", c["PLAINTEXT"]), ("Ciphertext", c["CIPHERTEXT"])]))
    write("idea.txt", [
        "IDEA known answers, 128-bit key.",
        "",
        "Sources, from " + PACKAGE + ":",
        "  - ECB: ciphers/IDEA/idea-ecb.txt, the NESSIE verified test vectors",
        "    (Idea-128-64.verified.test-vectors), every 25th case and COUNT 192,",
        "    193, 448, 449 and 899. Cases from 450 on are NESSIE's decryption sets,",
        "    which read the same way: Plaintext encrypts to Ciphertext.",
        "  - CBC, CFB-64, OFB: ciphers/IDEA/idea-{cbc,cfb,ofb}.txt (built by the",
        "    pyca/cryptography project from the AESVS MMT data, verified with",
        "    Botan), COUNT 0, 1, 4 and 9.",
        "Converted by scripts/convert-block64-vectors.py.",
        "",
        "Verification: Crypto++ 8.7 agrees with every case.",
        "",
    ] + FORMAT, cases)


def blowfish_vectors():
    cases = []
    for section, c in read_cases("Blowfish/bf-ecb.txt", keep_comments=True):
        cases.append((f"bf-ecb.txt, COUNT = {c['COUNT']}",
                      [("Mode", "ecb"), ("Key", c["KEY"]),
                       ("Plaintext", c["PLAINTEXT"]), ("Ciphertext", c["CIPHERTEXT"])]))
    for mode, name in [("cbc", "cbc"), ("cfb64", "cfb"), ("ofb64", "ofb")]:
        for section, c in read_cases(f"Blowfish/bf-{name}.txt"):
            plaintext = c["PLAINTEXT"]
            if mode == "cbc":
                plaintext = plaintext[:58]  # the 29 bytes before the zero fill
            cases.append((f"bf-{name}.txt, COUNT = {c['COUNT']}",
                          [("Mode", mode), ("Key", c["KEY"]), ("IV", c["IV"]),
                           ("Plaintext", plaintext), ("Ciphertext", c["CIPHERTEXT"])]))
    write("blowfish.txt", [
        "Blowfish known answers: Eric Young's test set published by Bruce",
        "Schneier (vectors-2.txt): 34 ECB cases with 8-byte keys, 24 ECB cases",
        "with keys of 1 to 24 bytes, and one message in CBC, CFB-64 and OFB.",
        "",
        f"Source: ciphers/Blowfish/bf-{{ecb,cbc,cfb,ofb}}.txt from {PACKAGE}.",
        "That copy comments out the 1- to 3-byte keys (its library refuses",
        "keys under 32 bits); they are included here. Converted by",
        "scripts/convert-block64-vectors.py.",
        "",
        "The CBC message is the 29 bytes \"7654321 Now is the time for \" and a",
        "zero byte; the source lists it zero-filled to 32 bytes (\"implicitly",
        "padded with null bytes\"), which is how ECB and CBC complete a partial",
        "block here, so Ciphertext is 32 bytes. The CFB and OFB ciphertexts are",
        "29 bytes: the source also encrypts the 5-byte tail, which the CFB and",
        "OFB members here leave unprocessed.",
        "",
        "Verification: OpenSSL 3.0 (legacy provider) agrees with every case.",
        "",
    ] + FORMAT, cases)


def rc4_vectors():
    offsets = {"0", "16", "240", "256", "1520", "1536", "4080", "4096"}
    cases = []
    for bits in [40, 56, 64, 80, 128, 192, 256]:
        for section, c in read_cases(f"ARC4/rfc-6229-{bits}.txt"):
            if c["OFFSET"] not in offsets:
                continue
            cases.append((f"rfc-6229-{bits}.txt, COUNT = {c['COUNT']}",
                          [("Key", c["KEY"]), ("Offset", c["OFFSET"]),
                           ("Keystream", c["CIPHERTEXT"])]))
    write("rc4.txt", [
        "RC4 key streams of RFC 6229 (Test Vectors for the Stream Cipher RC4),",
        "section 2: both key sets for 40, 56, 64, 80, 128, 192 and 256-bit keys,",
        "at offsets 0, 16, 240, 256, 1520, 1536, 4080 and 4096.",
        "",
        f"Source: ciphers/ARC4/rfc-6229-*.txt from {PACKAGE}",
        "(there: the encryption of zero bytes at the offset). Converted by",
        "scripts/convert-block64-vectors.py.",
        "",
        "Verification: OpenSSL 3.0 (legacy provider) agrees with every case.",
        "",
        "Format: one case per paragraph, \"Name = value\", hex unless noted.",
        "  Key       = the key",
        "  Offset    = a decimal byte offset into the key stream",
        "  Keystream = the 16 key-stream bytes from that offset",
    ], cases)


if __name__ == "__main__":
    des_known_answers()
    tdes_messages()
    idea_vectors()
    blowfish_vectors()
    rc4_vectors()
