"""What every test peer shares: it announces itself with one line on
standard output, "ready <host> <port>", and runs until its standard input
closes (the test that started it ended, however it ended) or it gets
SIGTERM or SIGINT (Ctrl-C when started by hand)."""

import os
import signal
import socket
import sys
import threading

PYTHON = "/usr/bin/python3"  # Debian's, with python3-cryptography and pyasn1


def free_port(host="127.0.0.1"):
    """A port that was free a moment ago (the caller retries on a clash)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


def announce(host, port):
    sys.stdout.write("ready %s %d\n" % (host, port))
    sys.stdout.flush()


def wait_for_end():
    """Blocks until standard input reaches its end or a stop signal comes."""
    done = threading.Event()

    def stop(*_):
        done.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    def watch_stdin():
        try:
            while os.read(sys.stdin.fileno(), 4096):
                pass
        except OSError:
            pass
        done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    while not done.wait(0.5):
        pass
