"""A small DER writer: the test PKI builds every structure by hand from
these pieces, so that nothing about an encoding is left to a library."""

import datetime

__all__ = [
    "tlv", "seq", "set_of", "integer", "boolean", "null", "oid", "octets", "bits",
    "utf8", "printable", "ia5", "bmp", "utc_or_general_time", "explicit", "implicit",
    "implicit_prim", "enumerated", "algorithm",
]


def _length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, content):
    return bytes([tag]) + _length(len(content)) + content


def seq(*items):
    return tlv(0x30, b"".join(items))


def set_of(*items):
    # DER orders the members of a SET OF by their encodings.
    return tlv(0x31, b"".join(sorted(items)))


def integer(value):
    if isinstance(value, bytes):
        body = value.lstrip(b"\x00") or b"\x00"
        if body[0] & 0x80:
            body = b"\x00" + body
        return tlv(0x02, body)
    length = max(1, (value.bit_length() + 8) // 8)
    return tlv(0x02, value.to_bytes(length, "big", signed=True))


def enumerated(value):
    return tlv(0x0A, value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big"))


def boolean(value):
    return tlv(0x01, b"\xff" if value else b"\x00")


def null():
    return b"\x05\x00"


def oid(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    body = bytearray([40 * arcs[0] + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.append(0x80 | (arc & 0x7F))
            arc >>= 7
        body += bytes(reversed(chunk))
    return tlv(0x06, bytes(body))


def octets(data):
    return tlv(0x04, data)


def bits(data, unused=0):
    return tlv(0x03, bytes([unused]) + data)


def utf8(text):
    return tlv(0x0C, text.encode("utf-8"))


def printable(text):
    return tlv(0x13, text.encode("ascii"))


def ia5(text):
    return tlv(0x16, text.encode("ascii"))


def bmp(text):
    return tlv(0x1E, text.encode("utf-16-be"))


def utc_or_general_time(when):
    """RFC 5280: UTCTime up to 2049, GeneralizedTime from 2050 on."""
    when = when.astimezone(datetime.timezone.utc)
    if when.year < 2050:
        return tlv(0x17, when.strftime("%y%m%d%H%M%SZ").encode())
    return tlv(0x18, when.strftime("%Y%m%d%H%M%SZ").encode())


def explicit(number, content):
    return tlv(0xA0 | number, content)


def implicit(number, encoded):
    """[number] IMPLICIT over a constructed encoding (keeps its content)."""
    return _retag(0xA0 | number, encoded)


def implicit_prim(number, encoded):
    """[number] IMPLICIT over a primitive encoding."""
    return _retag(0x80 | number, encoded)


def _retag(tag, encoded):
    return bytes([tag]) + encoded[1:]


def algorithm(dotted, params=None):
    return seq(oid(dotted), params) if params is not None else seq(oid(dotted))
