// The codec core on hand-made inputs: what BER it reads, what it refuses
// and how it says so, what the writer produces under each rule set, and
// the conversions of OIDs, integers and times.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "asn1_test_util.h"
#include "env/alloc.h"
#include "foundation/asn1/cmp.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/asn1/trust_list.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/text/cert_time.h"
#include "sample_values.h"
#include "support/vector_file.h"

namespace {

using asn1_test::Bytes;
using asn1_test::Decoded;
using tk_test::from_hex;
using tk_test::to_hex;
namespace pdu = asn1::pdu;

// A failed encoding is reported without ending the test, and the hex of whatever was written is
// still returned.
std::string reencoded(const Decoded& d, bool der = false) {
  Bytes out;
  EXPECT_TRUE(d.encode(out, der));
  return to_hex(out);
}

// The same value with every constructed element in the indefinite form.
Bytes to_indefinite(asn1::ByteView der) {
  asn1::DecodeState st(der, "test");
  asn1::Reader r(der, st);
  Bytes out;
  // Each round rewrites one element: 30 03 02 01 01 becomes 30 80 02 01 01 00 00. Primitive
  // elements are copied whole, since the indefinite form exists only for constructed ones.
  while (!r.empty()) {
    asn1::Element e;
    if (!r.next(e)) throw std::runtime_error(st.message());
    if (!e.constructed()) {
      out.insert(out.end(), e.whole.begin(), e.whole.end());
      continue;
    }
    // Counts the identifier octets. Low five bits all set mean that the tag number follows, in
    // octets whose high bit says that another comes: for bf 81 64 the loop passes 81, stops after
    // 64 and leaves 3.
    std::size_t identifier = 1;
    if ((e.whole[0] & 0x1F) == 0x1F)
      while (e.whole[identifier++] & 0x80) {}
    out.insert(out.end(), e.whole.begin(),
               e.whole.begin() + static_cast<std::ptrdiff_t>(identifier));
    out.push_back(0x80);
    // The content is converted first, so the two zero octets that follow close this element and
    // not one inside it.
    const Bytes inner = to_indefinite(e.content);
    out.insert(out.end(), inner.begin(), inner.end());
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

TEST(Ber, IndefiniteLengthsAcrossAWholeCertificate) {
  for (const auto& s : asn1_test::sample_values()) {
    if (s.pdu != pdu::kCertificate) continue;
    const asn1::PduEntry& e = *asn1::find_pdu(s.pdu);
    Bytes der;
    std::string diag;
    ASSERT_TRUE(e.ops->encode(s.value.get(), true, e.name, der, diag));
    const Bytes ber = to_indefinite(der);
    // Guards the test itself: if the conversion changed nothing, the checks below would pass
    // without having met an indefinite length.
    ASSERT_NE(ber, der);
    Decoded d(s.pdu, ber);
    ASSERT_TRUE(d.ok()) << d.diag();
    // Written under DER, the decoded value returns to the definite form, so no trace of the
    // indefinite lengths remains in the fields themselves.
    EXPECT_EQ(reencoded(d, true), to_hex(der));
    // The signature covers the bytes as they came.
    EXPECT_EQ(d.as<asn1::Certificate>().raw.bytes, ber);
    const auto& tbs_raw = d.as<asn1::Certificate>().tbsCertificate.raw.bytes;
    // The outer header is now just 30 80, so the inner structure starts at offset 2, whatever its
    // size. Its kept bytes must include its own indefinite header and closing zeros.
    EXPECT_EQ(tbs_raw, Bytes(ber.begin() + 2,
                             ber.begin() + 2 + static_cast<std::ptrdiff_t>(tbs_raw.size())));
  }
}

// One input with its expected outcome. A non-null `reencoded` asks for success and gives the bytes
// written under the default rules; otherwise `diag` is the exact error text, and a null `diag`
// would only ask for some text.
struct BerCase {
  const char* what;
  int pdu;
  const char* input;
  const char* reencoded;  // null: must fail with `diag`
  const char* diag;
};

// Accepted inputs come first, refused ones after. Segmented strings are joined: 24 80, 04 02 01
// 02, 04 01 03, 00 00 gives 04 03 01 02 03. For a BIT STRING the unused-bit count of the last
// segment becomes that of the whole. Lengths are rewritten in their short form, but odd INTEGER
// and BOOLEAN contents stay as read. In the error texts the path names fields and list positions
// from zero, and the offset counts octets from the start of the input.
const BerCase kBerCases[] = {
    {"constructed OCTET STRING", pdu::kSubjectKeyIdentifier, "2480040201020401030000", "0403010203",
     nullptr},
    {"nested constructed OCTET STRING", pdu::kSubjectKeyIdentifier, "240b2406040101040102040103",
     "0403010203", nullptr},
    {"constructed BIT STRING", pdu::kKeyUsage, "2380030200a003020480 0000", "030304a080", nullptr},
    {"long-form length that could be short", pdu::kSubjectKeyIdentifier, "048103aabbcc",
     "0403aabbcc", nullptr},
    {"long-form tag of an open type", pdu::kName, "300c310a300806035504037f2000",
     "300c310a300806035504037f2000", nullptr},
    {"non-minimal INTEGER kept", pdu::kBaseCRLNumber, "0203000001", "0203000001", nullptr},
    {"BOOLEAN TRUE as 01 kept", pdu::kBasicConstraints, "3003010101", "3003010101", nullptr},
    {"explicit DEFAULT FALSE kept", pdu::kBasicConstraints, "3003010100", "3003010100", nullptr},
    {"CMP confirmation", pdu::kPKIMessage, "3011300b020102a4023000a4023000b3020500",
     "3011300b020102a4023000a4023000b3020500", nullptr},

    {"length beyond the data", pdu::kName, "3005310330", nullptr,
     "Name: length runs past the end of the data at offset 0"},
    {"length of five octets", pdu::kSubjectKeyIdentifier, "04850000000001aa", nullptr,
     "SubjectKeyIdentifier: length of more than four octets at offset 0"},
    {"reserved length octet", pdu::kSubjectKeyIdentifier, "04ff", nullptr,
     "SubjectKeyIdentifier: length of more than four octets at offset 0"},
    {"indefinite primitive", pdu::kSubjectKeyIdentifier, "0480aa0000", nullptr,
     "SubjectKeyIdentifier: indefinite length on a primitive element at offset 0"},
    {"no end-of-contents", pdu::kName, "30803100", nullptr,
     "Name: indefinite length without end-of-contents octets at offset 4"},
    {"end-of-contents inside a definite length", pdu::kName, "30020000", nullptr,
     "Name[0]: unexpected end-of-contents octets at offset 2"},
    {"trailing bytes", pdu::kSubjectKeyIdentifier, "0401aa00", nullptr,
     "SubjectKeyIdentifier: unexpected data after the value at offset 3"},
    {"empty input", pdu::kName, "", nullptr, "Name: truncated identifier at offset 0"},
    {"low tag number in the long form", pdu::kName, "300531031f0500", nullptr,
     "Name[0][0]: low tag number in the long form at offset 4"},
    {"tag number with a leading zero octet", pdu::kName, "3006310430021f8005", nullptr,
     "Name[0][0].type: tag number with a leading zero octet at offset 6"},
    {"segment of another type", pdu::kSubjectKeyIdentifier, "2403020101", nullptr,
     "SubjectKeyIdentifier: bad tag 0x02 at offset 2, expected a string segment"},
    {"unused bits before the last segment", pdu::kKeyUsage, "23080302048003020080", nullptr,
     "KeyUsage: unused bits inside a segmented BIT STRING at offset 0"},
    {"unused bits above seven", pdu::kKeyUsage, "030208ff", nullptr,
     "KeyUsage: bad unused-bit count in a BIT STRING at offset 0"},
    {"BOOLEAN of two octets", pdu::kBasicConstraints, "30040102ffff", nullptr,
     "BasicConstraints.cA: BOOLEAN of other than one octet at offset 2"},
    {"empty INTEGER", pdu::kBaseCRLNumber, "0200", nullptr,
     "BaseCRLNumber: INTEGER without content at offset 0"},
    {"OID ending inside a subidentifier", pdu::kObjectID, "06022a86", nullptr,
     "ObjectID: malformed OBJECT IDENTIFIER at offset 0"},
    {"OID with a leading 0x80", pdu::kObjectID, "06032a8001", nullptr,
     "ObjectID: malformed OBJECT IDENTIFIER at offset 0"},
    {"NULL with content", pdu::kEcpkParameters, "0501ff", nullptr,
     "EcpkParameters.implicitlyCA: NULL with content at offset 0"},
    {"missing field", pdu::kAlgorithmID, "3000", nullptr,
     "AlgorithmID.algorithm: field missing at offset 2"},
    {"field of the wrong type", pdu::kDigestInfo, "30083003060129020101", nullptr,
     "DigestInfo.digest: bad tag 0x02 at offset 7, expected OCTET STRING"},
    {"unknown CHOICE alternative", pdu::kSubjectAltName, "30028900", nullptr,
     "SubjectAltName[0]: bad tag 0x89 at offset 2, expected GeneralName"},
    {"bad element deep in a list", pdu::kSubjectAltName, "3009820161a40430020500", nullptr,
     "SubjectAltName[1].directoryName[0]: bad tag 0x05 at offset 9, expected SET OF"},
    {"two values inside an explicit tag", pdu::kSubjectAltName, "3006a404300030 00", nullptr,
     "SubjectAltName[0].directoryName: more than one value inside an explicit tag at offset 6"},
    {"primitive explicit tag", pdu::kSubjectAltName, "30028400", nullptr,
     "SubjectAltName[0].directoryName: primitive encoding of an explicit tag at offset 2"},
    {"primitive SEQUENCE", pdu::kAlgorithmID, "1000", nullptr,
     "AlgorithmID: primitive encoding of a SEQUENCE at offset 0"},
    {"extra field", pdu::kBasicConstraints, "30050101ff0500", nullptr,
     "BasicConstraints: unexpected data after the last field at offset 5"},
    {"unknown CMP body", pdu::kPKIMessage, "3011300b020102a4023000a4023000bb020500", nullptr,
     "PKIMessage.body: bad tag 0xbb at offset 15, expected PKIBody"},
    {"primitive OCSP response bytes", pdu::kOCSPResponse, "3005 0a0100 8000", nullptr,
     "OCSPResponse.responseBytes: primitive encoding of an explicit tag at offset 5"},
};

// The table writes hex in groups for reading.
std::string without_spaces(std::string_view hex) {
  std::string out;
  for (char ch : hex)
    if (ch != ' ') out += ch;
  return out;
}

TEST(Ber, ReadsWhatRealFilesUseAndRefusesTheRest) {
  for (const BerCase& c : kBerCases) {
    SCOPED_TRACE(c.what);
    Decoded d(c.pdu, from_hex(without_spaces(c.input)));
    if (c.reencoded != nullptr) {
      // A row that should decode but does not ends the test here, so later rows are not tried; the
      // checks on refused rows let the loop go on.
      ASSERT_TRUE(d.ok()) << d.diag();
      EXPECT_EQ(reencoded(d), without_spaces(c.reencoded));
    } else {
      EXPECT_FALSE(d.ok());
      if (c.diag != nullptr) {
        EXPECT_EQ(d.diag(), c.diag);
      }
      EXPECT_FALSE(d.diag().empty());
    }
  }
}

// A type that nests without end, to reach the depth cap.
struct Tree {
  // The list holds the type itself, so the schema goes as deep as the input does, and an empty
  // list ends it. Each Tree takes two SEQUENCE levels, its own and that of the list.
  asn1::SequenceOf<Tree> children;
  bool operator==(const Tree&) const = default;
  static constexpr auto asn1_schema() {
    return asn1::sequence<Tree>("Tree", asn1::field("children", &Tree::children));
  }
};

// Builds from the inside out, wrapping the bytes so far in one more SEQUENCE each round: depth 1
// gives 30 00, depth 2 gives 30 02 30 00. As a Tree needs its list, an even depth ends in an empty
// list, as the test below requires.
Bytes nested_sequences(int depth) {
  Bytes b;
  for (int i = 0; i < depth; ++i) {
    asn1::Writer w(false);
    const std::size_t mark = w.open(asn1::kTagSequence);
    w.raw(b);
    w.close(mark);
    b.assign(w.bytes().begin(), w.bytes().end());
  }
  return b;
}

TEST(Ber, NestingIsCapped) {
  // Definite lengths: Tree { children { Tree { children { ... } } } }.
  std::string diag;
  // Forty SEQUENCE levels are twenty trees and must pass; 120 must fail. The limit lies between
  // the two, and the test does not pin its exact value.
  EXPECT_NE(asn1::decode<Tree>(nested_sequences(40), "Tree", &diag), nullptr) << diag;
  EXPECT_EQ(asn1::decode<Tree>(nested_sequences(120), "Tree", &diag), nullptr);
  // Only the start of the path is compared, because the full path grows with the depth at which
  // decoding gives up.
  EXPECT_EQ(diag.rfind("Tree.children[0].children[0]", 0), 0u) << diag;
  EXPECT_NE(diag.find(": values nested too deeply at offset"), std::string::npos) << diag;

  // Indefinite lengths 100 deep inside an open type.
  Bytes alg = from_hex("3080060129");
  // The hundred openings start at offset 5, after 30 80 and the three octets of the OID. The error
  // at 103 = 5 + 2 * 49 therefore points at the fiftieth of them.
  for (int i = 0; i < 100; ++i) alg.insert(alg.end(), {0x30, 0x80});
  // One pair of zeros more than the openings, for the outer SEQUENCE, so the input is complete and
  // only its depth can be refused.
  for (int i = 0; i < 101; ++i) alg.insert(alg.end(), {0x00, 0x00});
  Decoded d(pdu::kAlgorithmID, alg);
  EXPECT_FALSE(d.ok());
  EXPECT_EQ(d.diag(), "AlgorithmID: indefinite lengths nested too deeply at offset 103");
}

TEST(Writer, SetOfIsSortedOnlyUnderDer) {
  // Two values of one RDN in the wrong order for DER.
  const std::string name = "3021311f300b06035504030c0478797a7a301006035504030c09616263646566676869";
  Decoded d(pdu::kName, from_hex(name));
  ASSERT_TRUE(d.ok()) << d.diag();
  EXPECT_EQ(reencoded(d, false), name);
  // DER orders the encodings octet by octet. Both values start with 30, so the length decides, 0b
  // before 10, and "xyzz" stays ahead of "abcdefghi" although its text sorts later.
  EXPECT_EQ(reencoded(d, true),
            "3021311f300b06035504030c0478797a7a301006035504030c09616263646566676869");
  // The same two values exchanged. The default rules must keep the order received, while DER must
  // bring back the first encoding.
  const std::string unsorted =
      "3021311f301006035504030c09616263646566676869300b06035504030c0478797a7a";
  Decoded u(pdu::kName, from_hex(unsorted));
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(reencoded(u, false), unsorted);
  EXPECT_EQ(reencoded(u, true), name);
}

TEST(Writer, DerWritesTrueAsFf) {
  Decoded d(pdu::kBasicConstraints, from_hex("3003010101"));
  ASSERT_TRUE(d.ok());
  // The decoded value remembers the octet 01, so the default rules repeat it; only DER replaces it
  // with ff.
  EXPECT_EQ(reencoded(d, false), "3003010101");
  EXPECT_EQ(reencoded(d, true), "30030101ff");
}

TEST(Writer, LongLengthsAndHighTags) {
  asn1::Writer w(true);
  const std::size_t outer = w.open(asn1::kTagSequence);
  w.primitive(asn1::kTagOctetString, Bytes(200, 0xAB));
  // Tag number 32 does not fit in the five low bits, so the identifier takes two octets, 5f 20.
  // The length 70000 is 0x011170 and takes 83 and three octets.
  w.primitive(asn1::kApplication | 32, Bytes(70000, 0x01));
  w.close(outer);
  const Bytes b(w.bytes().begin(), w.bytes().end());
  EXPECT_EQ(to_hex(std::span(b).first(4)), "30830112");  // 3 + 200 + 5 + 70000 = 0x01128e
  // The outer header is five octets long, so the OCTET STRING starts at 5. It takes 3 + 200
  // octets, which puts the next element at 208.
  EXPECT_EQ(to_hex(std::span(b).subspan(5, 3)), "0481c8");
  EXPECT_EQ(to_hex(std::span(b).subspan(208, 6)), "5f2083011170");
}

// tag, DER length, content: the reference the writer's shifting closes
// are checked against.
Bytes tlv(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    Bytes len;
    // Takes the low octet each round and puts it in front, which gives the length without leading
    // zeros: 300 yields 2c, then 01 2c, and the header reads 82 01 2c.
    for (std::size_t v = n; v != 0; v >>= 8) len.insert(len.begin(), static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Nested elements whose lengths each need more octets than the one that
// open() leaves, closed inner first, with and without room made ahead (the
// output is moved while it grows, or shifted in place).
TEST(Writer, NestedLongLengthsShiftTheirContent) {
  // The sizes sit around the points where a length needs another octet. With 250 the OCTET STRING
  // takes 253 octets and the SET 256, so the SET still has one length octet after 81 but the
  // element around it needs two after 82. With 65530 the step from two to three falls at the same
  // place.
  for (const std::size_t size : {std::size_t{0}, std::size_t{127}, std::size_t{128},
                                 std::size_t{250}, std::size_t{65530}, std::size_t{300000}}) {
    // The extra 64 octets cover the headers and small elements around the content, so in the
    // second round the output never outgrows its reservation.
    for (const std::size_t room : {std::size_t{0}, size + 64}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, room " << room);
      const Bytes content(size, 0x5A);
      asn1::Writer w(true);
      w.reserve(room);
      const std::size_t outer = w.open(asn1::kTagSequence);
      w.primitive(asn1::kTagInteger, Bytes{0x01});
      const std::size_t middle = w.open(asn1::kContext | 0);
      const std::size_t inner = w.open(asn1::kTagSet);
      w.primitive(asn1::kTagOctetString, content);
      // Elements close in the reverse order of opening. Closing one may lengthen its header and
      // move its content, which the length of the element around it must then include.
      w.close(inner);
      w.close(middle);
      w.primitive(asn1::kTagNull, {});
      w.close(outer);
      // The expected bytes are put together from the inside out, so each length is known before
      // its header is written and nothing has to be moved.
      Bytes body = tlv(0x02, {0x01});
      const Bytes wrapped = tlv(0xA0, tlv(0x31, tlv(0x04, content)));
      body.insert(body.end(), wrapped.begin(), wrapped.end());
      body.insert(body.end(), {0x05, 0x00});
      const Bytes got(w.bytes().begin(), w.bytes().end());
      EXPECT_TRUE(got == tlv(0x30, body));
    }
  }
}

TEST(Writer, RefusesValuesThatCannotBeWritten) {
  std::string why;
  Bytes out;
  asn1::DigestInfo d;  // an empty OID
  EXPECT_FALSE(asn1::encode(d, out, false, "DigestInfo", &why));
  EXPECT_EQ(why, "DigestInfo.digestAlgorithm.algorithm: malformed OBJECT IDENTIFIER");
  asn1::CertificateList crl;
  // Both algorithm identifiers need a valid OID; left empty, they would fail first, as the
  // DigestInfo did, and hide the error of the revoked entry.
  crl.tbsCertList.signature.algorithm = asn1::oid_literal("1.2.3");
  crl.signatureAlgorithm = crl.tbsCertList.signature;
  crl.tbsCertList.revokedCertificates.emplace(1);  // an entry without a serial number
  // No name is passed here, and the path in the error then starts with the type's own name.
  EXPECT_FALSE(asn1::encode(crl, out, false, nullptr, &why));
  EXPECT_EQ(why,
            "CertificateList.tbsCertList.revokedCertificates[0].userCertificate: INTEGER without "
            "content");
}

// Returns the first sample value with the given PDU number. The cast from the untyped pointer is
// unchecked, so T must be the type that belongs to that number. The samples are static, built on
// the first call for each T, so the reference stays valid for the rest of the run.
template <class T>
const T& first_sample(int number) {
  static const auto samples = asn1_test::sample_values();
  for (const auto& s : samples)
    if (s.pdu == number) return *static_cast<const T*>(s.value.get());
  throw std::invalid_argument("no sample");
}

TEST(KeptBytes, SignedAttributesAreSignedAsReceivedUnderTheSetTag) {
  // The sample lists its signed attributes out of DER order.
  Bytes held;
  ASSERT_TRUE(asn1::encode(first_sample<asn1::SignedData>(pdu::kSignedData), held));
  // The same message is read with definite and with indefinite lengths, since the kept bytes must
  // follow the input in both forms.
  for (const Bytes& input : {held, to_indefinite(held)}) {
    Decoded d(pdu::kSignedData, input);
    ASSERT_TRUE(d.ok()) << d.diag();
    const asn1::SignedAttributes& attrs = *d.as<asn1::SignedData>().signerInfos.at(0).signedAttrs;
    const asn1::Octets& raw = attrs.raw.bytes;
    // The kept bytes must occur in the input as one unbroken piece, which new encoding of
    // out-of-order attributes under DER would not give.
    EXPECT_NE(std::search(input.begin(), input.end(), raw.begin(), raw.end()), input.end());
    EXPECT_EQ(raw.at(0), 0xA0);
    // In the message the attributes carry the implicit tag A0, but CMS signs them under the SET OF
    // tag 31. Only that first octet may differ; length, content and closing zeros stay as
    // received.
    const Bytes as_signed = attrs.own_tag_encoding();
    ASSERT_EQ(as_signed.size(), raw.size());
    EXPECT_EQ(as_signed[0], 0x31);
    EXPECT_TRUE(std::equal(as_signed.begin() + 1, as_signed.end(), raw.begin() + 1));
    // Encoding the attributes again would sort them into other bytes.
    Bytes der;
    // The cast to the base class leaves the kept bytes out of play, so the attributes are encoded
    // from their values and sorted.
    ASSERT_TRUE(asn1::encode(static_cast<const asn1::SetOf<asn1::Attribute>&>(attrs), der, true));
    EXPECT_NE(der, as_signed);
  }
}

TEST(KeptBytes, RetaggingAndContentOctets) {
  // Only the identifier is exchanged, and it may change in size: bf 81 64 shrinks to 31 and, in
  // the next check, grows back, as 228 is 1 * 128 + 100 and gives 81 64. Length and content follow
  // unchanged.
  EXPECT_EQ(to_hex(asn1::retag_encoding(from_hex("bf8164020500"), asn1::kTagSet)), "31020500");
  EXPECT_EQ(to_hex(asn1::retag_encoding(from_hex("31020500"), asn1::kContext | 228)),
            "bf8164020500");
  EXPECT_EQ(to_hex(asn1::retag_encoding(from_hex("8003aabbcc"), asn1::kTagOctetString)),
            "0403aabbcc");
  // With an indefinite length the 80 and the closing zeros are carried over, whereas the content
  // octets below leave both out.
  EXPECT_EQ(to_hex(asn1::retag_encoding(from_hex("a0800201010000"), asn1::kTagSet)),
            "31800201010000");
  EXPECT_EQ(to_hex(asn1::content_octets_of(from_hex("a0800201010000"))), "020101");
  EXPECT_EQ(to_hex(asn1::content_octets_of(from_hex("3003020101"))), "020101");
  // Not one whole element: nothing.
  for (const char* bad : {"", "3102", "31020500ff", "1f"}) {
    // The inputs are, in turn, empty, short of their content, one octet too long and cut off
    // inside a long-form tag. Each gives an empty result, not an exception.
    EXPECT_TRUE(asn1::retag_encoding(from_hex(bad), asn1::kTagSet).empty()) << bad;
    EXPECT_TRUE(asn1::content_octets_of(from_hex(bad)).empty()) << bad;
  }
}

// A trust list is signed over its content octets; a value built here
// keeps no bytes.
TEST(KeptBytes, TrustListContentOctets) {
  const auto& built = first_sample<asn1::SignedDataCTL>(pdu::kSignedDataCTL);
  // Without kept bytes the retagged form is empty too: it is not made up by encoding the fields,
  // so a caller has to decode a list before using it for a signature.
  EXPECT_TRUE(built.encapContentInfo.content->raw.bytes.empty());
  EXPECT_TRUE(built.encapContentInfo.content->own_tag_encoding().empty());
  Bytes held, list;
  ASSERT_TRUE(asn1::encode(built, held));
  // The list is also encoded on its own. The comparison below relies on this sample and the one
  // inside the signed data holding the same list.
  ASSERT_TRUE(
      asn1::encode(first_sample<asn1::CertificateTrustList>(pdu::kCertificateTrustList), list));
  Decoded d(pdu::kSignedDataCTL, held);
  ASSERT_TRUE(d.ok()) << d.diag();
  const auto& kept = *d.as<asn1::SignedDataCTL>().encapContentInfo.content;
  EXPECT_EQ(kept.raw.bytes, list);
  EXPECT_EQ(to_hex(kept.content_octets()), to_hex(asn1::content_octets_of(list)));
}

// The CMP protected part of a received message is made of the header and
// body as they came; of a message built here, of their DER encoding.
TEST(KeptBytes, CmpProtectedPart) {
  const auto& built = first_sample<asn1::PKIMessage>(pdu::kPKIMessage);
  // Header and body are joined in a structure of their own, as CMP defines the protected part,
  // which appears nowhere in the message as one element.
  const asn1::ProtectedPart part{built.header, built.body};
  Bytes der, held;
  ASSERT_TRUE(asn1::encode(part, der, true));
  EXPECT_EQ(built.protected_part(), der);
  ASSERT_TRUE(asn1::encode(built, held));
  Decoded d(pdu::kPKIMessage, held);
  ASSERT_TRUE(d.ok()) << d.diag();
  const auto& received = d.as<asn1::PKIMessage>();
  Bytes as_received;
  // The default rules keep the order of the sample's names, as they did for `held`, so this
  // encoding equals the received header and body under a new outer SEQUENCE.
  ASSERT_TRUE(asn1::encode(part, as_received));
  EXPECT_EQ(received.protected_part(), as_received);
  // If both encodings were equal, the check above could not tell kept bytes from a new DER
  // encoding.
  EXPECT_NE(as_received, der) << "the sample's names are out of DER order";
}

TEST(Oid, DottedTextBothWays) {
  // The first two arcs share one number, 40 * first + second: 1.2 gives 42 or 2a, and 2.999 gives
  // 1079, which is 8 * 128 + 55 and is written 88 37. The arc after 2.25 needs 128 bits, so the
  // conversion cannot rely on a 64-bit integer.
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.840.113549", "2a864886f70d"},
      {"1.2.410.200004.1.21", "2a831a8c9a440115"},
      {"0.9.2342.19200300.100.1.25", "0992268993f22c640119"},
      {"0.39", "27"},
      {"1.39", "4f"},
      {"2.40", "78"},
      {"2.999.3", "883703"},
      {"2.25.329800735698586629295641978511506172918", "6983f09da7ebcfdee0c7a1a7b2c0948cc8f9d776"},
      {"1.2.18446744073709551615", "2a81ffffffffffffffff7f"},
  };
  for (const auto& [dotted, hex] : cases) {
    SCOPED_TRACE(dotted);
    const auto content = asn1::oid_content(dotted);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(to_hex(*content), hex);
    EXPECT_EQ(asn1::oid_text(from_hex(hex)), dotted);
  }
  // Being a static_assert, this also shows that the literal is converted at compile time; the
  // eight octets are those of the second row above.
  static_assert(asn1::oid_literal("1.2.410.200004.1.21").size == 8);
  EXPECT_EQ(asn1::Oid(asn1::oid_literal("2.999.3")), *asn1::Oid::from_text("2.999.3"));
  // Refused are texts with fewer than two arcs, a first arc above 2, a second above 39 under 0 or
  // 1, empty arcs, and characters other than digits and dots.
  for (const char* bad :
       {"", "1", "3.1", "1.40", "0.40", "1..2", "1.2.", ".1.2", "a.b", "1.2.-3", "1.2 .3"})
    EXPECT_FALSE(asn1::oid_content(bad).has_value()) << bad;
  // Empty content, a last octet that still announces another, and a number starting with 80 have
  // no dotted form; the result is an empty text.
  for (const char* bad : {"", "80", "2a86", "2a8001"})
    EXPECT_EQ(asn1::oid_text(from_hex(bad)), "") << bad;
}

TEST(Integer, Conversions) {
  // The contents are two's complement in the fewest octets. 128 needs a leading 00, as 80 alone
  // reads as -128, and -129 needs ff 7f for the same reason.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "00"},
      {127, "7f"},
      {128, "0080"},
      {256, "0100"},
      {-1, "ff"},
      {-128, "80"},
      {-129, "ff7f"},
      {INT64_MAX, "7fffffffffffffff"},
      {INT64_MIN, "8000000000000000"},
  };
  for (const auto& [v, hex] : cases) {
    EXPECT_EQ(to_hex(asn1::Integer::from_int64(v).bytes), hex) << v;
    EXPECT_EQ(asn1::Integer{from_hex(hex)}.to_int64(), v) << hex;
  }
  // Reading accepts superfluous sign octets, so the number of octets alone does not decide whether
  // a value fits.
  EXPECT_EQ(asn1::Integer{from_hex("000080")}.to_int64(), 128) << "non-minimal";
  EXPECT_EQ(asn1::Integer{from_hex("ffff7f")}.to_int64(), -129);
  // Nine octets, one above INT64_MAX; the next line is one below INT64_MIN. Both give no value
  // instead of wrapping round.
  EXPECT_FALSE(asn1::Integer{from_hex("008000000000000000")}.to_int64()) << "2^63";
  EXPECT_FALSE(asn1::Integer{from_hex("ff7fffffffffffffff")}.to_int64()) << "-2^63 - 1";
  // Leading zeros are dropped first, then a single 00 is put back because ff would make the number
  // negative.
  EXPECT_EQ(to_hex(asn1::Integer::from_unsigned(from_hex("0000ff01")).bytes), "00ff01");
  EXPECT_EQ(to_hex(asn1::Integer::from_unsigned(from_hex("7f")).bytes), "7f");
  // No octets count as zero and still yield one octet, as an INTEGER without content is refused on
  // decoding.
  EXPECT_EQ(to_hex(asn1::Integer::from_unsigned({}).bytes), "00");
}

TEST(Time, FormsAndRanges) {
  struct Case {
    const char* text;
    bool generalized;
    bool valid;
  };
  // The UTC form needs a zone but may omit the seconds. The generalized form may lack the zone,
  // stop after the hour, and carry a fraction after a point or comma, though a bare point is
  // refused. Leap years follow the full rule, so 29 February exists in 2000 but not in 2100.
  const Case cases[] = {
      {"240301000000Z", false, true},      {"2403010000Z", false, true},
      {"240301000000+0900", false, true},  {"240229235959Z", false, true},
      {"230229000000Z", false, false},     {"240230000000Z", false, false},
      {"240301240000Z", false, false},     {"240301006000Z", false, false},
      {"240301000060Z", false, false},     {"240301000000", false, false},
      {"19020701025736Z", false, false},   {"18102813516Z", false, false},
      {"240301000000Z ", false, false},    {"20240301000000Z", true, true},
      {"20240301000000.123Z", true, true}, {"20240301000000,5Z", true, true},
      {"2024030100Z", true, true},         {"20240301000000", true, true},
      {"20240301000000-0130", true, true}, {"21000229000000Z", true, false},
      {"20000229000000Z", true, true},     {"20240301000000.Z", true, false},
      {"2024030100000Z", true, false},
  };
  for (const Case& c : cases) {
    T_ASN1_TIME f{};
    const bool ok =
        c.generalized ? asn1::parse_generalized_time(c.text, f) : asn1::parse_utc_time(c.text, f);
    EXPECT_EQ(ok, c.valid) << c.text;
  }
  T_ASN1_TIME f{};
  // The fraction .25 becomes 250 milliseconds. The zone -0130 becomes -90 minutes with `utc` at 0,
  // since the flag is set for Z, as the next parse shows.
  ASSERT_TRUE(asn1::parse_generalized_time("20240301093015.25-0130", f));
  EXPECT_EQ(f.year, 2024);
  EXPECT_EQ(f.second, 15);
  EXPECT_EQ(f.millisec, 250);
  EXPECT_EQ(f.mindiff, -90);
  EXPECT_EQ(f.utc, 0);
  ASSERT_TRUE(asn1::parse_utc_time("050607080910Z", f));
  // The two-digit year is left as it stands, with no century added, and from_fields writes it back
  // as 05.
  EXPECT_EQ(f.year, 5);
  EXPECT_EQ(f.utc, 1);
  EXPECT_EQ(asn1::UTCTime::from_fields(f).text, "050607080910Z");
  // The generalized form writes four digits, so the year needs its century here. The 120
  // milliseconds come out as .12, without the trailing zero.
  f.year = 2005;
  f.millisec = 120;
  EXPECT_EQ(asn1::GeneralizedTime::from_fields(f).text, "20050607080910.12Z");
}

// Decoded times are the toolkit's time records, ready for display.
TEST(Time, DecodedValidityFeedsTheDisplay) {
  for (const auto& s : asn1_test::sample_values()) {
    if (s.pdu != pdu::kCertificate) continue;
    const auto& validity =
        static_cast<const asn1::Certificate*>(s.value.get())->tbsCertificate.validity;
    const auto before = validity.notBefore.fields();
    const auto after = validity.notAfter.fields();
    // fields() may give no value, so both results are checked before they are dereferenced below.
    ASSERT_TRUE(before && after);
    char* before_text = nullptr;
    char* after_text = nullptr;
    // Only the start is converted here; the end and its output are null. The end goes through the
    // single-time function on the next line.
    ASSERT_EQ(T_ValidityToText(nullptr, &*before, nullptr, &before_text, nullptr), 0);
    ASSERT_EQ(TI_GeneralizedTimeToText(nullptr, &*after, &after_text), 0);
    EXPECT_STREQ(before_text, "2024-03-01 09:00:00");
    EXPECT_STREQ(after_text, "2050-01-01 09:00:00");
    // Each text is allocated for the caller and has to be released with T_Free.
    T_Free(nullptr, before_text);
    T_Free(nullptr, after_text);
  }
}

TEST(Print, ValueNotation) {
  Decoded alg(pdu::kAlgorithmID, from_hex("300d06092a864886f70d01010b0500"));
  ASSERT_TRUE(alg.ok());
  // The parameters are an open type, so they are printed as the hex of their whole encoding, 05
  // 00, without being interpreted.
  EXPECT_EQ(alg.entry().ops->print(&alg.as<asn1::AlgorithmIdentifier>()),
            "{\n  algorithm { 1 2 840 113549 1 1 11 },\n  parameters '0500'H\n}");
  Decoded san(pdu::kSubjectAltName, from_hex("3016820a6578616d706c652e6b72870401020304a4023000"));
  ASSERT_TRUE(san.ok()) << san.diag();
  // Each list entry starts with the name of its CHOICE alternative. A directory name holds a
  // CHOICE itself, so two names follow each other, and the empty name prints as { }.
  EXPECT_EQ(san.entry().ops->print(&san.as<asn1::SubjectAltName>()),
            "{\n  dNSName : \"example.kr\",\n  iPAddress : '01020304'H,\n  directoryName : "
            "rdnSequence : { }\n}");
}

}  // namespace
