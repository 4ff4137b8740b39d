#!/usr/bin/python3
"""Writes the test PKI (certificates, revocation lists, protected keys in the
NPKI and GPKI folder layouts, the directory's LDIF and a manifest) from the
table in hierarchy.py.

    make_pki.py --tool build/native/tests/peers/pki_tool [--out tests/data/pki]

The RSA keys under <out>/keys/rsa are the generator's input: they are made
once when missing and reused after, so a second run writes the same bytes."""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import certs as c  # noqa: E402
import hierarchy as h  # noqa: E402
import key_files  # noqa: E402
import ldif  # noqa: E402
import names  # noqa: E402
from keys import EcKcdsaKey, KcdsaKey, RsaKey, Tool  # noqa: E402
from vid import identify_data_name  # noqa: E402


class Builder:
    def __init__(self, out, tool):
        self.out, self.tool = out, tool
        self.keys, self.certs, self.spkis, self.crls = {}, {}, {}, {}
        self.by_id = {cert.ident: cert for cert in h.CERTS}

    def key(self, key_id):
        if key_id not in self.keys:
            kind, name = key_id.split(":")
            if kind.startswith("rsa"):
                self.keys[key_id] = RsaKey(name, os.path.join(self.out, "keys"), int(kind[3:]))
            elif kind == "kcdsa":
                self.keys[key_id] = KcdsaKey(name, self.tool)
            else:
                self.keys[key_id] = EcKcdsaKey(name, self.tool)
        return self.keys[key_id]

    def sign(self, issuer_key, digest, tbs):
        signature = issuer_key.sign(tbs, digest)
        if issuer_key.kind == "kcdsa" and not issuer_key.verify(tbs, digest, signature):
            raise RuntimeError("a KCDSA signature of %s does not verify" % issuer_key.name)
        return c.signed(tbs, issuer_key.signature_algorithm(digest), signature)

    def extensions(self, cert, spki):
        issuer = self.by_id[cert.issuer] if cert.issuer else None
        out = []
        if issuer:
            issuer_issuer = self.by_id[issuer.issuer].dn if issuer.issuer else issuer.dn
            out.append(c.authority_key_identifier(self.spkis[issuer.ident], issuer_issuer, issuer.serial))
        out.append(c.subject_key_identifier(spki))
        if cert.policies:
            notice = h.NOTICE if cert.profile in ("sign", "km") else None
            out.append(c.certificate_policies([(p, h.CPS, notice) for p in cert.policies]))
        if cert.vid:
            real_name, idn = cert.vid
            random = h.vid_random(cert.ident.split("-")[0])
            out.append(c.subject_alt_name(identify_data_name(self.tool, cert.digest, real_name, idn, random)))
        if cert.profile in ("root", "ca"):
            out.append(c.basic_constraints(True, cert.path_length))
            out.append(c.key_usage("keyCertSign", "cRLSign"))
        elif cert.profile in ("sign", "ocsp"):
            out.append(c.key_usage("digitalSignature", "nonRepudiation"))
        else:
            out.append(c.key_usage("keyEncipherment", "dataEncipherment") if cert.profile == "cmp"
                       else c.key_usage("keyEncipherment"))
        if cert.profile == "ocsp":
            out.append(c.ext_key_usage(c.OCSP_SIGNING))
            out.append(c.ocsp_no_check())
        for name in cert.extra:
            out.append({
                "policy-mapping": lambda: c.policy_mappings(h.POLICY_MAPPING),
                "policy-constraints": lambda: c.policy_constraints(require_explicit=0),
                "name-constraints": lambda: c.name_constraints(permitted_dns=[h.PERMITTED_SUBTREE]),
                "inhibit-any-policy": lambda: c.inhibit_any_policy(0),
            }[name]())
        if cert.crl_dp and cert.profile != "ocsp":
            out.append(c.crl_distribution_point(cert.crl_dp))
        if cert.ocsp_url or cert.ca_issuers:
            out.append(c.authority_info_access(cert.ocsp_url, cert.ca_issuers))
        return out

    def build_certs(self):
        for cert in h.CERTS:
            key = self.key(cert.key)
            spki = key.spki()
            self.spkis[cert.ident] = spki
            issuer = self.by_id[cert.issuer] if cert.issuer else cert
            issuer_key = self.key(issuer.key)
            tbs = c.tbs_certificate(cert.serial, issuer_key.signature_algorithm(cert.digest), issuer.dn,
                                    cert.validity[0], cert.validity[1], cert.dn, spki, self.extensions(cert, spki))
            self.certs[cert.ident] = self.sign(issuer_key, cert.digest, tbs)

    def build_crls(self):
        for crl in h.CRLS:
            ca = self.by_id[crl.issuer]
            ca_key = self.key(ca.key)
            ca_issuer = self.by_id[ca.issuer].dn if ca.issuer else ca.dn
            entries = [c.revoked_entry(self.by_id[ident].serial, h.REVOKED_ON, reason) for ident, reason in crl.revoked]
            extensions = [c.authority_key_identifier(self.spkis[ca.ident], ca_issuer, ca.serial),
                          c.crl_number(crl.number),
                          c.issuing_distribution_point(crl.uri, only_ca=crl.only_ca)]
            tbs = c.tbs_cert_list(ca_key.signature_algorithm(crl.digest), ca.dn, crl.dates[0], crl.dates[1], entries,
                                  extensions)
            self.crls[crl.ident] = self.sign(ca_key, crl.digest, tbs)

    def write(self, relative, data):
        path = os.path.join(self.out, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return relative

    def key_file(self, user, key_set):
        cert = self.by_id[key_set.cert]
        key = self.key(cert.key)
        random = h.vid_random(user.ident) if key_set.with_random else None
        info = key_files.private_key_info(key, random)
        iterations = 2048 if user.ident == "user02" else 1024
        return key_files.encrypt(key_set.scheme, info, key.private_key_octets(), user.password, cert.ident,
                                 iterations)

    def user_files(self, user):
        """(folder, {item: file name}) of the user's layout."""
        sign = self.by_id[user.sign.cert]
        if user.layout == "npki":
            folder = "NPKI/%s/USER/%s" % (names.org(sign.dn), sign.dn)
            return folder, {"sign-cert": "signCert.der", "sign-key": "signPri.key", "km-cert": "kmCert.der",
                            "km-key": "kmPri.key"}
        cls = "class2" if "ou=people" in sign.dn.lower() else "class1"
        n = names.cn(sign.dn)
        return "GPKI/Certificate/" + cls, {"sign-cert": n + "_sig.cer", "sign-key": n + "_sig.key",
                                           "km-cert": n + "_env.cer", "km-key": n + "_env.key"}

    def write_users(self, manifest):
        for user in h.USERS:
            folder, files = self.user_files(user)
            entry = {"dn": self.by_id[user.sign.cert].dn, "layout": user.layout, "folder": folder,
                     "password": user.password, "status": user.status}
            for usage, key_set in (("sign", user.sign), ("km", user.km)):
                if key_set is None:
                    continue
                cert = self.by_id[key_set.cert]
                entry[usage] = {
                    "cert": self.write("%s/%s" % (folder, files[usage + "-cert"]), self.certs[cert.ident]),
                    "key": self.write("%s/%s" % (folder, files[usage + "-key"]), self.key_file(user, key_set)),
                    "scheme": key_set.scheme, "certificate": cert.ident,
                    "clear_key": "keys/%s.p8" % cert.key.split(":")[1],
                    "with_random": key_set.with_random,
                }
            sign = self.by_id[user.sign.cert]
            if sign.vid:
                entry["vid"] = {"real_name": sign.vid[0], "idn": sign.vid[1], "digest": sign.digest,
                                "random": h.vid_random(user.ident).hex()}
            if user.ca_pubs:
                chain = [self.certs[sign.issuer], self.certs[self.by_id[sign.issuer].issuer]]
                entry["ca_pubs"] = self.write(folder + "/CaPubs", c.seq(*chain))
            manifest["users"][user.ident] = entry

    def write_all(self):
        manifest = {"certificates": {}, "crls": {}, "users": {}, "keys": {}}
        for cert in h.CERTS:
            issuer = cert.issuer or cert.ident
            manifest["certificates"][cert.ident] = {
                "dn": cert.dn, "issuer": issuer, "serial": "%x" % cert.serial, "profile": cert.profile,
                "file": self.write("certs/%s.der" % cert.ident, self.certs[cert.ident]),
                "key": cert.key.split(":")[1], "signature": "%s-%s" % (self.key(self.by_id[issuer].key).kind,
                                                                       cert.digest)}
        for key_id, key in self.keys.items():
            name = key_id.split(":")[1]
            info = key_files.private_key_info(key)
            manifest["keys"][name] = {"kind": key.kind, "bits": key.bits,
                                      "file": self.write("keys/%s.p8" % name, info)}
        for crl in h.CRLS:
            manifest["crls"][crl.ident] = {
                "issuer": crl.issuer, "entry": crl.dp_dn, "attribute": crl.attribute, "number": crl.number,
                "file": self.write("crls/%s.crl" % crl.ident, self.crls[crl.ident]),
                "revoked": [{"certificate": ident, "reason": reason} for ident, reason in crl.revoked]}
        self.write_users(manifest)
        for ident in ("gpki-root", "gpki-ca"):
            self.write("GPKI/CA/%s.cer" % names.cn(self.by_id[ident].dn), self.certs[ident])
        self.write_samples(manifest)
        directory = ldif.directory_entries(self)
        manifest["directory"] = {"suffix": "c=KR", "ldif": self.write("ldap/pki.ldif", ldif.render(directory))}
        self.write("manifest.json", (json.dumps(manifest, indent=1, ensure_ascii=False, sort_keys=True) + "\n").encode())

    def write_samples(self, manifest):
        """An EC-KCDSA signature over a fixed message, by user12's key."""
        key = self.key(self.by_id["user12-sign"].key)
        message = "EC-KCDSA sample message of the test PKI\n".encode()
        signature = key.sign(message)
        if not key.verify(message, signature):
            raise RuntimeError("the EC-KCDSA sample does not verify")
        manifest["samples"] = {"eckcdsa": {"certificate": "user12-sign",
                                           "message": self.write("samples/eckcdsa.msg", message),
                                           "signature": self.write("samples/eckcdsa.sig", signature)}}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="the pki_tool program of the native build")
    parser.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "..", "data", "pki")))
    parser.add_argument("--keys", help="folder of the input RSA keys (default: <out>/keys)")
    args = parser.parse_args()
    builder = Builder(args.out, Tool(args.tool))
    if args.keys:
        for kind in ("rsa",):
            src = os.path.join(args.keys, kind)
            dst = os.path.join(args.out, "keys", kind)
            os.makedirs(dst, exist_ok=True)
            for f in os.listdir(src):
                with open(os.path.join(src, f), "rb") as i, open(os.path.join(dst, f), "wb") as o:
                    o.write(i.read())
    builder.build_certs()
    builder.build_crls()
    builder.write_all()


if __name__ == "__main__":
    main()
