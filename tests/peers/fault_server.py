#!/usr/bin/python3
"""A TCP and HTTP peer on loopback that misbehaves on purpose, one scenario
at a time, for the clients of OCSP (HTTP, and TCP with a 4-byte length) and
CMP (RFC 2510 TCP messages).

    tests/peers/fault_server.py --scenario NAME [--table FILE]... [--log FILE]

The scenarios are read from every table file in tests/peers/scenarios (or
from the --table files). Each connection gets the same scenario: read the
request in the scenario's framing, build the reply, and write it with the
faults the scenario asks for. With --log, every request read is appended to
the file as one line of hex (its payload, or for HTTP the whole request).
Prints "ready 127.0.0.1 <port>" and serves until standard input closes.

Table format (the project's vector-file format): "#" comments, one scenario
per paragraph of "Name = value" lines.
  Scenario    the scenario's name
  Framing     raw | len4 | cmp | cmp-le | http
              len4: a 4-byte big-endian length, then the payload
              cmp: RFC 2510 TCP message: 4-byte big-endian length of the
                   payload + 1, a type byte, the payload; cmp-le: the same
                   with a little-endian length
              http: an HTTP/1.0 response with Content-Type and
                   Content-Length
              raw: the payload alone
  Request     frame (default): read one request in the framing first;
              none: reply at once
  Reply       the reply payload in hex (may be empty); "echo": the
              request's payload; "fill:N": N bytes counting 0, 1, ...
              250 and again; "handler:MODULE.FUNCTION": a Python
              function of tests/peers/handlers (or the table's folder)
              called with (request payload, scenario fields) that returns
              the payload
  Type        cmp: the reply's type byte (default 5, finalMsgRep)
  Length      the length to announce instead of the true one (len4, cmp,
              http); for http "none" leaves Content-Length out
  Status      http: the status after "HTTP/1.0 " (default "200 OK")
  ContentType http: the Content-Type value (default
              application/ocsp-response), "none" leaves it out
  Headers     http: further header lines, separated by "|"
  Split       byte offsets of the framed reply at which it is written in
              separate pieces, e.g. 1,3,5
  Pause       milliseconds between pieces (default 50)
  Truncate    only this many bytes of the framed reply are written
  Stall       milliseconds to wait before writing the byte at StallAt
  StallAt     offset of that byte (default 0: before anything)
  Hold        milliseconds to keep the connection open after writing
  Close       early: close as soon as the connection is accepted
"""

import argparse
import glob
import importlib
import os
import socket
import struct
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import peer_process  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STOP = threading.Event()


def read_tables(paths):
    scenarios = {}
    for path in paths:
        current = {}
        with open(path, encoding="utf-8") as f:
            for line in list(f) + [""]:
                line = line.strip()
                if line.startswith("#"):
                    continue
                if not line:
                    if current.get("Scenario"):
                        current["_folder"] = os.path.dirname(os.path.abspath(path))
                        scenarios[current["Scenario"]] = current
                    current = {}
                    continue
                key, _, value = line.partition("=")
                current[key.strip()] = value.strip()
    return scenarios


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def read_exact(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def read_line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line + b"\n"


def read_request(conn, framing):
    if framing == "len4":
        (n,) = struct.unpack(">I", conn.read_exact(4))
        return conn.read_exact(n)
    if framing in ("cmp", "cmp-le"):
        (n,) = struct.unpack(">I" if framing == "cmp" else "<I", conn.read_exact(4))
        conn.read_exact(1)
        return conn.read_exact(max(n - 1, 0))
    if framing == "http":
        raw, length = b"", 0
        while True:
            line = conn.read_line()
            raw += line
            if line in (b"\r\n", b"\n"):
                break
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":", 1)[1])
        return raw + conn.read_exact(length)
    chunk = conn.sock.recv(65536)
    return conn.buffer + chunk


def reply_payload(scenario, request):
    reply = scenario.get("Reply", "")
    if reply == "echo":
        return request
    if reply.startswith("fill:"):
        return bytes(i % 251 for i in range(int(reply[len("fill:"):])))
    if reply.startswith("handler:"):
        module_name, function = reply[len("handler:"):].rsplit(".", 1)
        for folder in (os.path.join(HERE, "handlers"), scenario["_folder"]):
            if folder not in sys.path:
                sys.path.insert(0, folder)
        return getattr(importlib.import_module(module_name), function)(request, scenario)
    return bytes.fromhex(reply)


def frame(scenario, payload):
    framing = scenario.get("Framing", "raw")
    length = scenario.get("Length")
    if framing == "len4":
        return struct.pack(">I", int(length) if length else len(payload)) + payload
    if framing in ("cmp", "cmp-le"):
        announced = int(length) if length else len(payload) + 1
        return (struct.pack(">I" if framing == "cmp" else "<I", announced)
                + bytes([int(scenario.get("Type", "5"))]) + payload)
    if framing == "http":
        lines = ["HTTP/1.0 " + scenario.get("Status", "200 OK")]
        content_type = scenario.get("ContentType", "application/ocsp-response")
        if content_type != "none":
            lines.append("Content-Type: " + content_type)
        if length != "none":
            lines.append("Content-Length: %d" % (int(length) if length else len(payload)))
        lines += [h.strip() for h in scenario.get("Headers", "").split("|") if h.strip()]
        return ("\r\n".join(lines) + "\r\n\r\n").encode() + payload
    return payload


def write_with_faults(sock, scenario, data):
    if "Truncate" in scenario:
        data = data[:int(scenario["Truncate"])]
    cuts = sorted({int(x) for x in scenario.get("Split", "").split(",") if x.strip()} | {0, len(data)})
    stall_at = int(scenario.get("StallAt", "0"))
    if "Stall" in scenario and 0 < stall_at < len(data):
        cuts = sorted(set(cuts) | {stall_at})
    pause = int(scenario.get("Pause", "50")) / 1000.0
    for index, (start, end) in enumerate(zip(cuts, cuts[1:])):
        if "Stall" in scenario and start == stall_at:
            if STOP.wait(int(scenario["Stall"]) / 1000.0):
                return
        elif index > 0 and STOP.wait(pause):
            return
        sock.sendall(data[start:end])


def serve_connection(sock, scenario, log):
    with sock:
        try:
            if scenario.get("Close") == "early":
                return
            request = b""
            if scenario.get("Request", "frame") == "frame":
                request = read_request(Connection(sock), scenario.get("Framing", "raw"))
            if log:
                with open(log, "a") as f:
                    f.write(request.hex() + "\n")
            write_with_faults(sock, scenario, frame(scenario, reply_payload(scenario, request)))
            if "Hold" in scenario:
                STOP.wait(int(scenario["Hold"]) / 1000.0)
            sock.shutdown(socket.SHUT_WR)
        except (EOFError, OSError):
            pass


def accept_loop(server, scenario, log):
    server.settimeout(0.2)
    while not STOP.is_set():
        try:
            sock, _ = server.accept()
        except socket.timeout:
            continue
        except OSError:
            return
        sock.settimeout(None)
        threading.Thread(target=serve_connection, args=(sock, scenario, log), daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--table", action="append", help="a scenario table (default: tests/peers/scenarios/*.txt)")
    parser.add_argument("--log", help="append each request read, as hex, to this file")
    args = parser.parse_args()
    scenarios = read_tables(args.table or sorted(glob.glob(os.path.join(HERE, "scenarios", "*.txt"))))
    if args.scenario not in scenarios:
        sys.exit("no scenario named %s" % args.scenario)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    thread = threading.Thread(target=accept_loop, args=(server, scenarios[args.scenario], args.log), daemon=True)
    thread.start()
    peer_process.announce("127.0.0.1", server.getsockname()[1])
    peer_process.wait_for_end()
    STOP.set()
    thread.join()
    server.close()


if __name__ == "__main__":
    main()
