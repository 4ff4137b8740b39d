#!/usr/bin/python3
"""A private slapd for the tests: its own configuration and databases in a
temporary folder, loaded with slapadd before it starts (the test PKI's
directory under c=KR and, unless --no-pkits, the NIST PKITS directory from
python3-cryptography-vectors under o=Test Certificates 2011,c=US), serving
anonymous reads on 127.0.0.1 at a port chosen at run time.

    tests/peers/slapd_server.py [--pki tests/data/pki] [--port N] [--no-pkits]

Prints "ready 127.0.0.1 <port>" once slapd answers, and stops slapd and
removes its folder when standard input closes or on Ctrl-C. Each suffix
also has a manager for simple binds: cn=admin,<suffix> with the password
"test-only-admin" (the test directory's only secret, valid nowhere else)."""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import peer_process  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = ["/etc/ldap/schema/core.schema", "/etc/ldap/schema/cosine.schema", "/etc/ldap/schema/inetorgperson.schema",
          os.path.join(HERE, "schema", "travo-pki.schema")]
PKITS_SUFFIX = "o=Test Certificates 2011,c=US"
ADMIN_PASSWORD = "test-only-admin"
SLAPD = "/usr/sbin/slapd"
SLAPADD = "/usr/sbin/slapadd"


def pkits_folder():
    import cryptography_vectors

    return os.path.join(os.path.dirname(cryptography_vectors.__file__), "x509", "PKITS_data")


def configuration(work, suffixes):
    lines = ["include " + s for s in SCHEMA]
    lines += ["pidfile " + os.path.join(work, "slapd.pid"), "argsfile " + os.path.join(work, "slapd.args"),
              "modulepath /usr/lib/ldap", "moduleload back_mdb", "access to * by * read", ""]
    for index, suffix in enumerate(suffixes):
        folder = os.path.join(work, "db%d" % index)
        os.makedirs(folder)
        lines += ["database mdb", 'suffix "%s"' % suffix, 'rootdn "cn=admin,%s"' % suffix,
                  "rootpw " + ADMIN_PASSWORD, "directory " + folder, "maxsize 268435456", ""]
    path = os.path.join(work, "slapd.conf")
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return path


def pkits_ldif(work):
    """PKITS's LDIF with its file URLs pointed at the installed files."""
    folder = pkits_folder()
    with open(os.path.join(folder, "pkits.ldif")) as f:
        text = f.read().replace("file:///tmp/", "file://%s/" % folder)
    path = os.path.join(work, "pkits.ldif")
    with open(path, "w") as f:
        f.write(text)
    return path


def load(conf, suffix, ldif):
    done = subprocess.run([SLAPADD, "-f", conf, "-b", suffix, "-l", ldif], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("slapadd of %s failed:\n%s" % (suffix, done.stderr))


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def start(conf, port):
    """slapd in the foreground on the port; None when it could not bind."""
    process = subprocess.Popen([SLAPD, "-d", "0", "-f", conf, "-h", "ldap://127.0.0.1:%d/" % port],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return None
        if answers(port):
            return process
        time.sleep(0.05)
    stop(process)
    return None


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pki", default=os.path.normpath(os.path.join(HERE, "..", "data", "pki")))
    parser.add_argument("--port", type=int, default=0, help="default: a free port chosen now")
    parser.add_argument("--no-pkits", action="store_true", help="leave out the NIST PKITS directory")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tk-slapd-")
    process = None
    try:
        suffixes = ["c=KR"] + ([] if args.no_pkits else [PKITS_SUFFIX])
        conf = configuration(work, suffixes)
        load(conf, "c=KR", os.path.join(args.pki, "ldap", "pki.ldif"))
        if not args.no_pkits:
            load(conf, PKITS_SUFFIX, pkits_ldif(work))
        for _ in range(1 if args.port else 5):
            port = args.port or peer_process.free_port()
            process = start(conf, port)
            if process:
                break
        if not process:
            raise RuntimeError("slapd did not start")
        peer_process.announce("127.0.0.1", port)
        peer_process.wait_for_end()
    finally:
        if process:
            stop(process)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
