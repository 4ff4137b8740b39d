#!/usr/bin/python3
"""A private pcscd with one virtual reader (vsmartcard's vpcd driver) and a
card emulator on the reader's socket: the smart card of the direct PC/SC
tests, reached through the real PC/SC service.

    tests/peers/pcsc_card.py --run-dir DIR [--pin 1234]

pcscd keeps its socket in /run/pcscd; run as root, it gets a private mount
namespace in which DIR is mounted there, so the clients of this card use
PCSCLITE_CSOCK_NAME=DIR/pcscd.comm and no other pcscd is disturbed.
Without root it runs only when no other pcscd does. Prints
"ready 127.0.0.1 <vpcd port>" once the card is in the reader, and stops
pcscd when standard input closes or on Ctrl-C.

The card has the certificate application's linear record files (addressed
by SFI in P2 >> 3) and answers as the toolkit expects: SELECT of 3F00,
F300, F400 or by AID 90 00; VERIFY of the PIN zero-padded to eight bytes
90 00, else 63 C2; READ RECORD, UPDATE RECORD and APPEND RECORD need the
PIN (69 82), a missing record is 6A 83, a READ with another Le than the
record's length gets 6C xx. Powering the card forgets the PIN."""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import peer_process  # noqa: E402

PCSCD = "/usr/sbin/pcscd"
VPCD = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so"
ATR = bytes.fromhex("3B8080010101")
OK, NO_RECORD, NOT_FOUND, SECURITY, WRONG_PIN, BAD_INS = 0x9000, 0x6A83, 0x6A82, 0x6982, 0x63C2, 0x6D00


def sw(word):
    return bytes([word >> 8, word & 0xFF])


class Card:
    def __init__(self, pin):
        self.pin = pin.encode().ljust(8, b"\0")
        self.files = {}
        self.verified = False

    def power(self):
        self.verified = False

    def answer(self, apdu):
        if len(apdu) < 5:
            return sw(0x6700)
        ins, p1, p2, p3, body = apdu[1], apdu[2], apdu[3], apdu[4], apdu[5:]
        if ins == 0xA4:
            if p1 == 0x04 or body in (b"\x3f\x00", b"\xf3\x00", b"\xf4\x00"):
                return sw(OK)
            return sw(NOT_FOUND)
        if ins == 0x20:
            self.verified = body == self.pin
            return sw(OK if self.verified else WRONG_PIN)
        if ins not in (0xB2, 0xDC, 0xE2):
            return sw(BAD_INS)
        if not self.verified:
            return sw(SECURITY)
        records = self.files.setdefault(p2 >> 3, [])
        if ins == 0xE2:
            records.append(bytes(body))
            return sw(OK)
        if p1 == 0 or p1 > len(records):
            return sw(NO_RECORD)
        if ins == 0xDC:
            records[p1 - 1] = bytes(body)
            return sw(OK)
        record = records[p1 - 1]
        if p3 != len(record):
            return sw(0x6C00 | len(record))
        return record + sw(OK)


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def serve(conn, card):
    """The vpcd protocol: 2-byte big-endian lengths; one byte is a control
    (0 off, 1 on, 2 reset, 4 ATR), more bytes an APDU."""
    try:
        while True:
            n = int.from_bytes(read_exact(conn, 2), "big")
            message = read_exact(conn, n)
            if n == 1:
                if message[0] in (0, 1, 2):
                    card.power()
                    continue
                reply = ATR if message[0] == 4 else b""
            else:
                reply = card.answer(message)
            conn.sendall(len(reply).to_bytes(2, "big") + reply)
    except (EOFError, OSError):
        pass


def start_pcscd(run_dir, conf_dir):
    command = [PCSCD, "--foreground", "--config", conf_dir]
    if os.geteuid() == 0 and shutil.which("unshare"):
        os.makedirs("/run/pcscd", exist_ok=True)
        script = 'mount --bind "$0" /run/pcscd && exec "$@"'
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, run_dir] + command
    elif os.path.exists("/run/pcscd/pcscd.comm"):
        raise RuntimeError("another pcscd runs")
    return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def connect(port, deadline):
    while time.time() < deadline:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=2)
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("vpcd did not listen")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--pin", default="1234")
    args = parser.parse_args()
    conf = tempfile.mkdtemp(prefix="pcsc-conf-")
    port = peer_process.free_port()
    with open(os.path.join(conf, "vpcd"), "w") as f:
        f.write('FRIENDLYNAME "Virtual PCD"\nDEVICENAME /dev/null:%d\nLIBPATH %s\nCHANNELID %d\n' % (port, VPCD, port))
    pcscd = start_pcscd(os.path.abspath(args.run_dir), conf)
    try:
        conn = connect(port, time.time() + 20)
        conn.settimeout(None)
        threading.Thread(target=serve, args=(conn, Card(args.pin)), daemon=True).start()
        time.sleep(0.5)  # pcscd polls the new card in
        peer_process.announce("127.0.0.1", port)
        peer_process.wait_for_end()
    finally:
        try:
            os.killpg(pcscd.pid, signal.SIGTERM)
            pcscd.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            os.killpg(pcscd.pid, signal.SIGKILL)
        shutil.rmtree(conf, ignore_errors=True)


if __name__ == "__main__":
    main()
