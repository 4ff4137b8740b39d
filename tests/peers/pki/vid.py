"""The identity data of an accredited certificate: the holder's real name
and the VID, virtualID = H(H(DER(HashContent {idn, R}))), carried in a
subjectAltName otherName."""

from der import algorithm, bits, oid, octets, printable, seq, utf8
from keys import DIGEST_OIDS
from names import other_name

IDENTIFY_DATA = "1.2.410.200004.10.1.1"
VID = "1.2.410.200004.10.1.1.1"


def hash_content(idn, random):
    return seq(printable(idn), bits(random))


def vid(tool, digest, idn, random):
    once = tool.digest(digest, hash_content(idn, random))
    return seq(algorithm(DIGEST_OIDS[digest]), octets(tool.digest(digest, once)))


def identify_data_name(tool, digest, real_name, idn, random):
    """The otherName GeneralName with IdentifyData {realName, userInfos {VID}}."""
    data = seq(utf8(real_name), seq(seq(oid(VID), vid(tool, digest, idn, random))))
    return other_name(IDENTIFY_DATA, data)
