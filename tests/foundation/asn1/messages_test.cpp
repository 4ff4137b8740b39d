// Messages made by real tools decode and encode back to the same bytes,
// and so do the values inside them, read the way the toolkit reads them:
// the content of a ContentInfo under the type its contentType names, the
// signed attributes as signed, OCSP basic responses and their signed data,
// the safes and bags of PKCS #12 files, CMP bodies, their controls and the
// part the protection covers.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "asn1_test_util.h"
#include "foundation/asn1/cmp.h"
#include "foundation/asn1/ocsp.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs12.h"
#include "foundation/asn1/trust_list.h"
#include "real_messages.h"
#include "support/vector_file.h"

namespace {

using asn1_test::Bytes;
using asn1_test::Decoded;
namespace pdu = asn1::pdu;
namespace oids = asn1::oids;

// Decodes every value met under its PDU, checks that it encodes back to
// the bytes it came from, and walks into what it carries.
class Walker {
 public:
  // One Walker is fed many messages in turn. The counts add up over all of them, nested values
  // included, so the tests read them once the last visit has returned.
  explicit Walker(std::string source) : source_(std::move(source)) {}

  // How many values of each PDU were met.
  const std::map<int, int>& counts() const { return counts_; }

  // Helpers below call back into this method with the parts they find, so one call on an outer
  // message descends until it reaches a type without a case. A failed ASSERT returns from the
  // current call alone: that value is neither counted nor walked into, while its siblings and the
  // caller go on. The bytes behind der must live until the call returns; a temporary passed as the
  // argument does.
  void visit(int number, asn1::ByteView der, const std::string& where) {
    // Traces nest with the recursion, so a failure deep inside lists the path of each enclosing
    // value as well.
    SCOPED_TRACE(source_ + " " + where);
    // The helpers called from the switch work on references into this value, so it has to outlive
    // them.
    Decoded d(number, der);
    ASSERT_TRUE(d.ok()) << d.diag();
    Bytes again;
    ASSERT_TRUE(d.encode(again));
    // This form of std::equal takes both ends of both ranges, so an encoding that is merely a
    // prefix of the input fails too.
    EXPECT_TRUE(std::equal(again.begin(), again.end(), der.begin(), der.end()))
        << "encodes back to other bytes";
    // Reached once the value has decoded and encoded. A mismatch of the bytes is reported above
    // but does not keep the value from being counted or walked.
    ++counts_[number];
    switch (number) {
      case pdu::kContentInfo:
        return content_info(d.as<asn1::ContentInfo>(), where);
      case pdu::kSignedData:
        return signed_data(d.as<asn1::SignedData>(), where);
      case pdu::kEnvelopedData:
        return cipher(d.as<asn1::EnvelopedData>().encryptedContentInfo, where);
      case pdu::kEncryptedData:
        return cipher(d.as<asn1::EncryptedData>().encryptedContentInfo, where);
      case pdu::kOCSPRequest:
        return ocsp_request(d.as<asn1::OCSPRequest>(), where);
      case pdu::kOCSPResponse:
        return ocsp_response(d.as<asn1::OCSPResponse>(), where);
      case pdu::kBasicOCSPResponse:
        return visit(pdu::kResponseData, d.as<asn1::BasicOCSPResponse>().tbsResponseData.raw.bytes,
                     where + ".tbs");
      case pdu::kPFX:
        return pfx(d.as<asn1::PFX>(), where);
      case pdu::kAuthenticatedSafe:
        return authenticated_safe(d.as<asn1::AuthenticatedSafe>(), where);
      case pdu::kSafeContents:
        return safe_contents(d.as<asn1::SafeContents>(), where);
      case pdu::kCertBag:
        return cert_bag(d.as<asn1::CertBag>(), where);
      case pdu::kPKIMessage:
        return pki_message(d.as<asn1::PKIMessage>(), where);
      case pdu::kCertReqMessages:
        return cert_requests(d.as<asn1::CertReqMessages>(), where);
      // A leaf: the round trip above is all that is checked. Certificates, private keys,
      // ResponseData and the content types without a case end here.
      default:
        return;
    }
  }

 private:
  // For parts that are at hand as decoded values and not as bytes of their own. The bytes visited
  // come from the encoder, so this checks that they decode under the part's own PDU and encode the
  // same again, not that they match the message.
  template <class T>
  void visit_value(int number, const T& value, const std::string& where) {
    Bytes der;
    ASSERT_TRUE(asn1::encode(value, der));
    visit(number, der, where);
  }

  // The OCTET STRING that an open type holds.
  static Bytes octets_of(const asn1::Any& any) {
    // A function that returns a value cannot use ASSERT, so a failure is recorded here and empty
    // bytes go on to the caller.
    const auto value = asn1::decode<asn1::OctetString>(any.encoding, "OCTET STRING");
    EXPECT_TRUE(value != nullptr);
    return value ? Bytes(*value) : Bytes{};
  }

  void content_info(const asn1::ContentInfo& ci, const std::string& where) {
    // Keyed by the dotted text of the OID. A content type not listed, such as plain data, is
    // passed over, as is a ContentInfo whose optional content is absent.
    static const std::map<std::string, int> kByType = {
        {asn1::Oid(oids::kSignedData).text(), pdu::kSignedData},
        {asn1::Oid(oids::kEnvelopedData).text(), pdu::kEnvelopedData},
        {asn1::Oid(oids::kSignedAndEnvelopedData).text(), pdu::kSignedAndEnvelopedData},
        {asn1::Oid(oids::kDigestedData).text(), pdu::kDigestedData},
        {asn1::Oid(oids::kEncryptedData).text(), pdu::kEncryptedData},
        {asn1::Oid(oids::kAuthenticatedData).text(), pdu::kAuthenticatedData}};
    const auto it = kByType.find(ci.contentType.text());
    if (it == kByType.end() || !ci.content) return;
    visit(it->second, ci.content->encoding, where + ".content");
  }

  void signed_data(const asn1::SignedData& sd, const std::string& where) {
    for (const asn1::SignerInfo& si : sd.signerInfos) {
      if (!si.signedAttrs) continue;
      // Signed as a SET OF: the same bytes under another identifier.
      const Bytes as_signed = si.signedAttrs->own_tag_encoding();
      // The sizes must agree before the bytes are looked at: the std::equal below takes no end for
      // its second range and would read past a shorter one. Only the first octet may differ, so a
      // set that starts A0 1A in the message must start 31 1A here, with the same octets after it.
      ASSERT_EQ(as_signed.size(), si.signedAttrs->raw.bytes.size());
      EXPECT_EQ(as_signed[0], 0x31);
      EXPECT_EQ(si.signedAttrs->raw.bytes[0], 0xA0);
      EXPECT_TRUE(std::equal(as_signed.begin() + 1, as_signed.end(),
                             si.signedAttrs->raw.bytes.begin() + 1));
      visit(pdu::kSignedAttributes, as_signed, where + ".signedAttrs");
      for (const asn1::Attribute& a : *si.signedAttrs)
        if (a.type == oids::kAttrMessageDigest)
          visit(pdu::kMessageDigest, a.values.at(0).encoding, where + ".md");
    }
  }

  // Checks the algorithm parameters, not the ciphertext: nothing is decrypted, so whatever is
  // encrypted stays unvisited. RC2 has a parameter type of its own, the listed algorithms take a
  // bare IV, and any other algorithm is left alone.
  void cipher(const asn1::EncryptedContentInfo& eci, const std::string& where) {
    const auto& alg = eci.contentEncryptionAlgorithm;
    if (!alg.parameters) return;
    static const asn1::OidLiteral kRc2Cbc = asn1::oid_literal("1.2.840.113549.3.2");
    static const std::set<std::string> kIvOnly = {"1.3.14.3.2.7", "1.2.840.113549.3.7",
                                                  "1.2.410.200004.1.4", "2.16.840.1.101.3.4.1.2",
                                                  "2.16.840.1.101.3.4.1.42"};
    if (alg.algorithm == kRc2Cbc) {
      visit(pdu::kRC2CBCParameter, alg.parameters->encoding, where + ".rc2");
    } else if (kIvOnly.count(alg.algorithm.text()) != 0) {
      visit(pdu::kCBCParameter, alg.parameters->encoding, where + ".iv");
    }
  }

  void ocsp_request(const asn1::OCSPRequest& r, const std::string& where) {
    // The raw bytes are the part as it stood in the request, so the round trip is held against the
    // input and not against our own encoding.
    visit(pdu::kTBSRequest, r.tbsRequest.raw.bytes, where + ".tbs");
    if (!r.tbsRequest.requestExtensions) return;
    // An extnValue is visited directly, without octets_of: the field already holds the octets
    // inside the OCTET STRING.
    for (const asn1::Extension& e : *r.tbsRequest.requestExtensions)
      if (e.extnID == oids::kOcspAcceptableResponses)
        visit(pdu::kAcceptableResponses, e.extnValue, where + ".ext");
  }

  void ocsp_response(const asn1::OCSPResponse& r, const std::string& where) {
    // responseBytes is optional, and a response that carries only an error status has none. With
    // the basic type, the walk goes on through BasicOCSPResponse to its ResponseData.
    if (r.responseBytes && r.responseBytes->responseType == oids::kOcspBasic)
      visit(pdu::kBasicOCSPResponse, r.responseBytes->response, where + ".basic");
  }

  void pfx(const asn1::PFX& p, const std::string& where) {
    // With the data type, the content is an OCTET STRING whose octets are the AuthenticatedSafe,
    // so one layer comes off first. A PFX with another content type is not walked further.
    if (p.authSafe.contentType == oids::kData && p.authSafe.content)
      visit(pdu::kAuthenticatedSafe, octets_of(*p.authSafe.content), where + ".authSafe");
  }

  void authenticated_safe(const asn1::AuthenticatedSafe& safe, const std::string& where) {
    for (std::size_t i = 0; i < safe.size(); ++i) {
      const asn1::SafeContentInfo& ci = safe[i];
      const std::string at = where + "[" + std::to_string(i) + "]";
      if (!ci.content) continue;
      // The two kinds are wrapped differently: plain safes sit inside an OCTET STRING that must be
      // opened, while an encrypted one is the EncryptedData structure itself and is visited as it
      // stands.
      if (ci.contentType == oids::kData) visit(pdu::kSafeContents, octets_of(*ci.content), at);
      if (ci.contentType == oids::kEncryptedData)
        visit(pdu::kEncryptedData, ci.content->encoding, at);
    }
  }

  void safe_contents(const asn1::SafeContents& bags, const std::string& where) {
    for (std::size_t i = 0; i < bags.size(); ++i) {
      const asn1::SafeBag& bag = bags[i];
      const std::string at = where + ".bag" + std::to_string(i);
      if (bag.bagId == oids::kCertBag) visit(pdu::kCertBag, bag.bagValue.encoding, at);
      if (bag.bagId == oids::kKeyBag) visit(pdu::kPrivateKeyInfo, bag.bagValue.encoding, at);
      if (bag.bagId == oids::kPkcs8ShroudedKeyBag)
        visit(pdu::kEncryptedPrivateKeyInfo, bag.bagValue.encoding, at);
      // Bags can nest: this comes back to safe_contents through visit, and the path grows with
      // each level, as in ".authSafe[0].bag1.bag0".
      if (bag.bagId == oids::kSafeContentsBag) visit(pdu::kSafeContents, bag.bagValue.encoding, at);
      if (!bag.bagAttributes) continue;
      for (const asn1::Attribute& a : *bag.bagAttributes)
        if (a.type == oids::kAttrLocalKeyId)
          visit(pdu::kLocalKeyId, a.values.at(0).encoding, at + ".localKeyId");
    }
  }

  void cert_bag(const asn1::CertBag& bag, const std::string& where) {
    if (bag.certId != oids::kX509Certificate) return;
    // The same field is read twice: first as the OCTET STRING with its header, then, with the
    // header taken off, as the certificate inside.
    visit(pdu::kX509CertificateOctetString, bag.certValue.encoding, where + ".cert");
    visit(pdu::kCertificate, octets_of(bag.certValue), where + ".cert");
  }

  void pki_message(const asn1::PKIMessage& m, const std::string& where) {
    // The protected part is made of the bytes as received.
    const Bytes part = m.protected_part();
    Bytes received(m.header.raw.bytes);
    received.insert(received.end(), m.body.raw.bytes.begin(), m.body.raw.bytes.end());
    // The protected part wraps header and body in an outer tag and length, which the message does
    // not contain. They are dropped before the comparison, and what is left must be the header's
    // bytes followed directly by the body's. The result is a view into part, so part has to stay
    // alive.
    const asn1::ByteView content = asn1::content_octets_of(part);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), received.begin(), received.end()));
    visit(pdu::kProtectedPart, part, where + ".protectedPart");
    const auto& alg = m.header.protectionAlg;
    if (alg && alg->algorithm == oids::kPasswordBasedMac && alg->parameters)
      visit(pdu::kPBMParameter, alg->parameters->encoding, where + ".pbm");
    using B = asn1::PKIBody;
    const auto& body = m.body.value;
    // The index tells which alternative the body holds, and std::get would throw on any other. The
    // four request kinds share one type and differ in their tag within the body, so visit_value
    // encodes them afresh as plain CertReqMessages. Other bodies have been checked only as part of
    // the whole message.
    switch (body.index()) {
      case B::kIr:
        return visit_value(pdu::kCertReqMessages, std::get<B::kIr>(body), where + ".ir");
      case B::kCr:
        return visit_value(pdu::kCertReqMessages, std::get<B::kCr>(body), where + ".cr");
      case B::kKur:
        return visit_value(pdu::kCertReqMessages, std::get<B::kKur>(body), where + ".kur");
      case B::kKrr:
        return visit_value(pdu::kCertReqMessages, std::get<B::kKrr>(body), where + ".krr");
      default:
        return;
    }
  }

  void cert_requests(const asn1::CertReqMessages& requests, const std::string& where) {
    static const std::map<std::string, int> kControls = {
        {asn1::Oid(oids::kOldCertId).text(), pdu::kOldCertId},
        {asn1::Oid(oids::kProtocolEncrKey).text(), pdu::kProtocolEncrKey},
        {asn1::Oid(oids::kPkiArchiveOptions).text(), pdu::kPKIArchiveOptions},
        {asn1::Oid(oids::kRegToken).text(), pdu::kRegToken},
        {asn1::Oid(oids::kAuthenticator).text(), pdu::kAuthenticator}};
    for (const asn1::CertReqMsg& msg : requests) {
      visit_value(pdu::kCertReqMsg, msg, where + ".msg");
      visit_value(pdu::kCertRequest, msg.certReq, where + ".certReq");
      if (msg.certReq.controls) {
        visit_value(pdu::kControls, *msg.certReq.controls, where + ".controls");
        for (const asn1::AttributeTypeAndValue& c : *msg.certReq.controls) {
          const auto it = kControls.find(c.type.text());
          // A control missing from the table is no failure; it has been through the round trip as
          // part of the controls above.
          if (it != kControls.end()) visit(it->second, c.value.encoding, where + ".control");
        }
      }
      // Only a proof by signature can carry a poposkInput, and even there it is optional.
      if (msg.pop && msg.pop->value.index() == asn1::ProofOfPossession::kSignature) {
        const auto& popo = std::get<asn1::ProofOfPossession::kSignature>(msg.pop->value);
        if (popo.poposkInput)
          visit_value(pdu::kPOPOSigningKeyInput, *popo.poposkInput, where + ".poposkInput");
      }
    }
  }

  std::string source_;
  // By PDU number. A PDU that was never met has no entry, so at() throws for it where count()
  // gives 0.
  std::map<int, int> counts_;
};

TEST(RealMessages, OpensslMessagesDecodeAndEncodeBackDownToTheirParts) {
  Walker walker("openssl");
  const auto messages = asn1_test::openssl_messages();
  // Without a lower bound, a run that produced few or no messages would make the loop below pass
  // while checking next to nothing.
  ASSERT_GT(messages.size(), 30u);
  for (const auto& m : messages) walker.visit(m.pdu, m.der, m.name);
  // Every type that the OpenSSL command line makes was met.
  for (int number : {39,  40,  41,  42,  44,  54,  55,  125, 127, 130, 131, 133, 134, 137,
                     142, 143, 169, 170, 171, 172, 173, 177, 178, 179, 182, 328, 348})
    EXPECT_GT(walker.counts().count(number), 0u) << "no message held a value of PDU " << number;
}

TEST(RealMessages, PycaVectorsDecodeAndEncodeBack) {
  const auto messages = asn1_test::pyca_messages();
  if (messages.empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  Walker walker("pyca");
  std::size_t ber = 0;
  for (const auto& m : messages) {
    // The BER form of a file that is also there as DER: checked below.
    if (m.name == "pkcs7/amazon-roots.p7b") {
      // visit would reject this file: encoding gives DER, which cannot equal BER input byte for
      // byte.
      ++ber;
      continue;
    }
    walker.visit(m.pdu, m.der, m.name);
  }
  // Exactly one file may be left out. If its name changed, this would show it.
  EXPECT_EQ(ber, 1u);
  // These are lower bounds over nested values too, so a walk that stops descending is noticed.
  // Signed attributes, for example, are counted once for each signer that has them.
  EXPECT_GE(walker.counts().at(pdu::kPFX), 30);
  EXPECT_GE(walker.counts().at(pdu::kOCSPResponse), 16);
  EXPECT_GE(walker.counts().at(pdu::kOCSPRequest), 8);
  EXPECT_GE(walker.counts().at(pdu::kSignedAttributes), 224);
}

// A BER message (indefinite lengths, an empty constructed OCTET STRING):
// its content reads as the same SignedData as the DER form of the file,
// and encodes as that DER.
TEST(RealMessages, BerSignedDataEncodesAsItsDerForm) {
  const auto messages = asn1_test::pyca_messages();
  if (messages.empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  std::map<std::string, Bytes> by_name;
  // The two forms are looked up by name; at() throws, and so fails the test, if either is absent.
  for (const auto& m : messages) by_name[m.name] = m.der;
  Decoded ber(pdu::kContentInfo, by_name.at("pkcs7/amazon-roots.p7b"));
  Decoded der(pdu::kContentInfo, by_name.at("pkcs7/amazon-roots.der"));
  ASSERT_TRUE(ber.ok() && der.ok()) << ber.diag() << der.diag();
  // The outer ContentInfo keeps its content as undecoded bytes, so the BER is really read here,
  // under the SignedData type.
  Decoded ber_content(pdu::kSignedData, ber.as<asn1::ContentInfo>().content->encoding);
  Decoded der_content(pdu::kSignedData, der.as<asn1::ContentInfo>().content->encoding);
  ASSERT_TRUE(ber_content.ok() && der_content.ok()) << ber_content.diag() << der_content.diag();
  EXPECT_TRUE(ber_content.entry().ops->equal(&ber_content.as<asn1::SignedData>(),
                                             &der_content.as<asn1::SignedData>()));
  Bytes again;
  ASSERT_TRUE(ber_content.encode(again));
  // Equal values alone would not prove the encoder normalizes: the BER input must also come out as
  // the very bytes stored in the DER file.
  EXPECT_EQ(again, der.as<asn1::ContentInfo>().content->encoding);
}

}  // namespace
