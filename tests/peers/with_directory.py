#!/usr/bin/python3
"""Runs one command with the test directory beside it: starts
slapd_server.py (the test PKI, without PKITS), hands its address to the
command in TK_TEST_DIRECTORY ("127.0.0.1:<port>"), and stops slapd when the
command ends. The Windows test programs run under Wine this way, so that
their directory client talks to the same slapd as the native tests.

    tests/peers/with_directory.py --pki tests/data/pki -- command [args...]

Exits with the command's status."""

import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pki", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    slapd = subprocess.Popen([sys.executable, os.path.join(HERE, "slapd_server.py"), "--no-pkits",
                              "--pki", args.pki], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        fields = slapd.stdout.readline().decode().split()
        if len(fields) != 3 or fields[0] != "ready":
            sys.stderr.write("with_directory: slapd did not start\n")
            return 2
        env = dict(os.environ, TK_TEST_DIRECTORY="%s:%s" % (fields[1], fields[2]))
        return subprocess.call(command, env=env)
    finally:
        slapd.stdin.close()
        try:
            slapd.wait(timeout=30)
        except subprocess.TimeoutExpired:
            slapd.kill()
            slapd.wait()


if __name__ == "__main__":
    sys.exit(main())
