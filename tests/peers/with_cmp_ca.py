#!/usr/bin/python3
"""Runs one command with the CMP test CA beside it: starts cmp_ca.py with
the options before "--", hands its address to the command in
TK_TEST_CMP_CA ("127.0.0.1:<port>") and its log file in TK_TEST_CMP_LOG,
and stops the CA when the command ends. The Windows test programs run under
Wine this way, so that their CMP client talks to the same CA as the native
tests.

    tests/peers/with_cmp_ca.py [cmp_ca.py options] -- command [args...]

Exits with the command's status."""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    argv = sys.argv[1:]
    if "--" not in argv:
        sys.stderr.write("with_cmp_ca: no command\n")
        return 2
    split = argv.index("--")
    options, command = argv[:split], argv[split + 1:]
    if not command:
        sys.stderr.write("with_cmp_ca: no command\n")
        return 2
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "ca.log")
        ca = subprocess.Popen([sys.executable, os.path.join(HERE, "cmp_ca.py"), "--log", log] + options,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            fields = ca.stdout.readline().decode().split()
            if len(fields) != 3 or fields[0] != "ready":
                sys.stderr.write("with_cmp_ca: the CA did not start\n")
                return 2
            env = dict(os.environ, TK_TEST_CMP_CA="%s:%s" % (fields[1], fields[2]),
                       TK_TEST_CMP_LOG=log)
            return subprocess.call(command, env=env)
        finally:
            ca.stdin.close()
            try:
                ca.wait(timeout=30)
            except subprocess.TimeoutExpired:
                ca.kill()
                ca.wait()


if __name__ == "__main__":
    sys.exit(main())
