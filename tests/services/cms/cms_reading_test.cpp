// Reading CMS messages: the decoder names every content type it knows,
// with or without a ContentInfo; the signer is found however it is named
// and wherever it sits among the certificates; signed attributes are
// checked against the content and verified in the bytes they came in.
#include <gtest/gtest.h>

#include <algorithm>

#include "cms_fixture.h"
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/x509_extensions.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/signature.h"
#include "services/cms/cms_message.h"

namespace cms_test {
namespace {

const Bytes kContent = tk_test::bytes_of("the content of the reading tests");

template <class T>
Bytes der(const T& value) {
  Bytes out;
  EXPECT_TRUE(asn1::encode(value, out));
  return out;
}

Bytes wrapped(const asn1::OidLiteral& type, const Bytes& content) {
  return der(asn1::ContentInfo{type, asn1::Any{content}});
}

asn1::AlgorithmIdentifier sha256() {
  return {asn1::Oid::from_text("2.16.840.1.101.3.4.2.1").value(), asn1::Any::of_null()};
}

asn1::EncryptedContentInfo encrypted_content() {
  asn1::EncryptedContentInfo info;
  info.contentType = asn1::oids::kData;
  info.contentEncryptionAlgorithm = {
      asn1::Oid::from_text("1.2.410.200004.1.4").value(),
      asn1::Any{tk_test::from_hex("04100102030405060708090a0b0c0d0e0f10")}};
  info.encryptedContent = tk_test::from_hex("00112233");
  return info;
}

class CmsReading : public SignedDataTest {
 protected:
  // Decodes and reports the type number (0 on failure) and the code.
  int decode(const Bytes& message, int* type) {
    tk::WorkingWorld world(ctx());
    tk::cms::DecodedMessage decoded(ctx(), world.get());
    CSSM_DATA m = data_of(message);
    const int rc = decoded.decode(ctx()->verifyCtx, &m);
    *type = rc == 0 ? decoded.type() : 0;
    EXPECT_EQ(rc == 0, decoded.content() != nullptr);
    return rc;
  }

  Bytes signed_message() {
    options(2, 1, 0);
    Bytes m;
    EXPECT_EQ(gen(kUser01, kContent, m), 0);
    return m;
  }
};

TEST_F(CmsReading, DecoderNamesEveryContentType) {
  const Bytes sd = signed_message();  // a bare SignedData
  asn1::EnvelopedData ed;
  ed.version = asn1::Integer::from_int64(0);
  ed.encryptedContentInfo = encrypted_content();
  asn1::SignedAndEnvelopedData sed;
  sed.version = asn1::Integer::from_int64(1);
  sed.encryptedContentInfo = encrypted_content();
  asn1::DigestedData dd;
  dd.version = asn1::Integer::from_int64(0);
  dd.digestAlgorithm = sha256();
  dd.encapContentInfo.eContentType = asn1::oids::kData;
  dd.encapContentInfo.eContent = kContent;
  dd.digest = Bytes(32, 0x5a);
  asn1::EncryptedData enc;
  enc.version = asn1::Integer::from_int64(0);
  enc.encryptedContentInfo = encrypted_content();
  asn1::AuthenticatedData ad;
  ad.version = asn1::Integer::from_int64(0);
  ad.macAlgorithm = {asn1::Oid::from_text("1.3.6.1.5.5.8.1.2").value(), asn1::Any::of_null()};
  ad.encapContentInfo.eContentType = asn1::oids::kData;
  ad.mac = Bytes(20, 0x11);

  struct Case {
    const char* what;
    Bytes message;
    int code;
    int type;
  } cases[] = {
      {"signed", wrapped(asn1::oids::kSignedData, sd), 0, T_CMS_SIGNED},
      {"enveloped", wrapped(asn1::oids::kEnvelopedData, der(ed)), 0, T_CMS_ENVELOPED},
      {"signed and enveloped", wrapped(asn1::oids::kSignedAndEnvelopedData, der(sed)), 0,
       T_CMS_SIGNED_AND_ENVELOPED},
      {"digested", wrapped(asn1::oids::kDigestedData, der(dd)), 0, T_CMS_DIGESTED},
      {"encrypted", wrapped(asn1::oids::kEncryptedData, der(enc)), 0, T_CMS_ENCRYPTED},
      {"authenticated", wrapped(asn1::oids::kAuthenticatedData, der(ad)), 0, T_CMS_AUTHENTICATED},
      {"bare signed", sd, 0, T_CMS_SIGNED},
      {"bare enveloped", der(ed), 0, T_CMS_ENVELOPED},
      {"bare signed and enveloped", der(sed), 0, T_CMS_SIGNED_AND_ENVELOPED},
      {"bare digested", der(dd), 10002, 0},  // only three types are read bare
      {"data", wrapped(asn1::oids::kData, der(kContent)), 60013, 0},
      {"signed type, digested content", wrapped(asn1::oids::kSignedData, der(dd)), 10002, 0},
      {"not DER", kContent, 10002, 0},
      {"empty", Bytes(), 60001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int type = -1;
    std::memset(ctx()->detailText, 0, sizeof ctx()->detailText);
    EXPECT_EQ(decode(c.message, &type), c.code);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(ctx()->lastError, c.code);
    if (c.code == 10002) {
      EXPECT_NE(ctx()->detailText[0], '\0');
    }
  }
}

TEST_F(CmsReading, ReadersRefuseOtherContentTypes) {
  asn1::EnvelopedData ed;
  ed.version = asn1::Integer::from_int64(0);
  ed.encryptedContentInfo = encrypted_content();
  const Bytes enveloped = wrapped(asn1::oids::kEnvelopedData, der(ed));
  asn1::SignedAndEnvelopedData sed;
  sed.version = asn1::Integer::from_int64(1);
  sed.encryptedContentInfo = encrypted_content();
  const Bytes sealed = der(sed);
  CSSM_DATA e = data_of(enveloped), s = data_of(sealed), out{0, nullptr};
  EXPECT_EQ(T_GetSignedDataContent(ctx(), &e, &out), 60012);
  EXPECT_EQ(T_GetSignerCert(ctx(), &e, &out), 60012);
  EXPECT_EQ(verify(enveloped), 60012);
  // Signed-and-enveloped data is a signer's message too, but this one
  // carries no certificates.
  EXPECT_EQ(T_GetSignerCert(ctx(), &s, &out), 60027);
  EXPECT_EQ(out.Data, nullptr);
}

// Every cut of a message is refused by each reader, without reading past
// what was given (the sanitizers watch).
TEST_F(CmsReading, TruncatedMessagesAreRefused) {
  options(1, 1);
  asn1::PCaPubs cas{*asn1::decode<asn1::Certificate>(cert_of("yessign-ca"), nullptr)};
  const Bytes list = der(cas);
  Bytes message;
  ASSERT_EQ(gen(kUser01, kContent, message, &list), 0);
  for (std::size_t n = 1; n < message.size(); n += 7) {
    SCOPED_TRACE(n);
    const Bytes cut(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(n));
    CSSM_DATA m = data_of(cut), out{0, nullptr};
    EXPECT_EQ(verify(cut), 10002);
    EXPECT_EQ(T_GetSignedDataContent(ctx(), &m, &out), 10002);
    EXPECT_EQ(T_GetSignerCert(ctx(), &m, &out), 10002);
    EXPECT_EQ(out.Data, nullptr);
  }
}

// The signer named by its key identifier, behind an attribute certificate
// and a CA certificate; a key identifier that no certificate carries finds
// none.
TEST_F(CmsReading, SignerFoundByKeyIdentifierPastOtherEntries) {
  options(1, 1);
  const Bytes signerCert = sign_cert(kUser01);
  asn1::PCaPubs cas{*asn1::decode<asn1::Certificate>(cert_of("yessign-ca"), nullptr)};
  Bytes message;
  const Bytes list = der(cas);
  ASSERT_EQ(gen(kUser01, kContent, message, &list), 0);
  asn1::SignedData sd = signed_data_of(message);
  const auto cert = asn1::decode<asn1::Certificate>(signerCert, nullptr);
  const asn1::Extension* ext = asn1::find_extension(*cert->tbsCertificate.extensions,
                                                    asn1::Oid(asn1::oids::kSubjectKeyIdentifier));
  ASSERT_NE(ext, nullptr);
  const auto ski = asn1::decode<asn1::SubjectKeyIdentifier>(ext->extnValue, nullptr);
  ASSERT_NE(ski, nullptr);

  asn1::CertificateChoices attrCert;
  attrCert.value.emplace<asn1::CertificateChoices::kV2AttrCert>(
      asn1::Any{tk_test::from_hex("a203020105")});
  asn1::CertificateSet certs{attrCert, sd.certificates->at(1), sd.certificates->at(0)};
  sd.certificates = certs;
  sd.signerInfos.front().sid.value = *ski;
  const Bytes bySki = der(sd);
  EXPECT_EQ(verify(bySki), 0);
  CSSM_DATA m = data_of(bySki), out{0, nullptr};
  ASSERT_EQ(T_GetSignerCert(ctx(), &m, &out), 0);
  EXPECT_EQ(take(out), signerCert);

  sd.signerInfos.front().sid.value = asn1::SubjectKeyIdentifier(ski->size(), 0x77);
  const Bytes unknown = der(sd);
  EXPECT_EQ(verify(unknown), 60015);
  m = data_of(unknown);
  EXPECT_EQ(T_GetSignerCert(ctx(), &m, &out), 60027);
}

// Attributes signed as a SET OF in the order the signer wrote them (the
// message digest first, which DER would sort after the content type).
class SignedAttributes : public CmsReading {
 protected:
  asn1::Attribute attribute(const asn1::OidLiteral& type, const Bytes& value) {
    return asn1::Attribute{type, asn1::SetOf<asn1::Any>{asn1::Any{value}}};
  }

  // A message whose signer signed these attributes, content carried or not.
  Bytes message_with(const asn1::SetOf<asn1::Attribute>& attrs, bool carry) {
    options(2, carry ? 1 : 0);
    Bytes base;
    EXPECT_EQ(gen(kUser01, kContent, base), 0);
    asn1::SignedData sd = signed_data_of(base);
    const Bytes signedBytes = der(attrs);
    const Bytes key = private_key(kUser01);
    CSSM_DATA k = data_of(key), d = data_of(signedBytes), sig{0, nullptr};
    EXPECT_EQ(T_SignData(ctx(), 8, -1, nullptr, &k, nullptr, &d, &sig), 0);
    asn1::SignerInfo& si = sd.signerInfos.front();
    si.signature = take(sig);
    si.signedAttrs = asn1::SignedAttributes(attrs);
    return der(sd);
  }

  Bytes digest_of(const Bytes& content) {
    CSSM_DATA in = data_of(content), out{0, nullptr};
    EXPECT_EQ(T_Digest(ctx(), T_HASH_SHA256, &in, &out), 0);
    return take(out);
  }
};

TEST_F(SignedAttributes, MessageDigestDecides) {
  const asn1::Attribute type =
      attribute(asn1::oids::kAttrContentType, der(asn1::Oid(asn1::oids::kData)));
  const Bytes good = digest_of(kContent);
  Bytes bad = good;
  bad[0] ^= 1;
  struct Case {
    const char* what;
    asn1::SetOf<asn1::Attribute> attrs;
    int carried, detached;  // verification results
  } cases[] = {
      {"right digest", {attribute(asn1::oids::kAttrMessageDigest, der(good)), type}, 0, 0},
      {"other digest", {attribute(asn1::oids::kAttrMessageDigest, der(bad)), type}, 50024, 50024},
      {"no digest", {type}, 50024, 50024},
      {"digest not an OCTET STRING",
       {attribute(asn1::oids::kAttrMessageDigest, tk_test::from_hex("020101")), type},
       10002,
       10002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verify(message_with(c.attrs, true)), c.carried);
    EXPECT_EQ(verify(message_with(c.attrs, false), &kContent), c.detached);
  }
  // The right digest, but of other detached content.
  const Bytes other = tk_test::bytes_of("not the content");
  EXPECT_EQ(verify(message_with(cases[0].attrs, false), &other), 50024);
}

// A length in long form where a short one would do: DER forbids it, BER
// allows it. The header goes from 2 to 3 octets.
Bytes long_form(const Bytes& der) {
  EXPECT_LT(der[1], 0x80);
  Bytes out{der[0], 0x81};
  out.insert(out.end(), der.begin() + 1, der.end());
  return out;
}

// A SEQUENCE or SET header with a two-octet length, then the content.
Bytes with_header(uint8_t tag, const Bytes& content) {
  Bytes out{tag, 0x82, static_cast<uint8_t>(content.size() >> 8),
            static_cast<uint8_t>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes content_of(const Bytes& der) {
  const std::size_t header = der[1] < 0x80 ? 2 : 2 + (der[1] & 0x7f);
  return Bytes(der.begin() + static_cast<std::ptrdiff_t>(header), der.end());
}

// The signer wrote its attributes with a long-form length: the signature
// covers those bytes (under the SET OF tag), which a verifier that
// re-encoded the attributes would not reproduce.
TEST_F(SignedAttributes, SignatureCoversTheBytesAsWritten) {
  const asn1::SetOf<asn1::Attribute> attrs{
      attribute(asn1::oids::kAttrContentType, der(asn1::Oid(asn1::oids::kData))),
      attribute(asn1::oids::kAttrMessageDigest, der(digest_of(kContent)))};
  const Bytes written = long_form(der(attrs));  // 31 81 LL ...
  options(2, 1, 0);
  Bytes base;
  ASSERT_EQ(gen(kUser01, kContent, base), 0);
  asn1::SignedData sd = signed_data_of(base);
  const Bytes key = private_key(kUser01);
  CSSM_DATA k = data_of(key), d = data_of(written), sig{0, nullptr};
  ASSERT_EQ(T_SignData(ctx(), 8, -1, nullptr, &k, nullptr, &d, &sig), 0);
  asn1::SignerInfo si = sd.signerInfos.front();
  si.signature = take(sig);
  si.signedAttrs = asn1::SignedAttributes(attrs);
  // The SignerInfo with its [0] in the long form, spliced in by hand.
  Bytes tagged = der(attrs);
  tagged[0] = 0xa0;
  Bytes info = content_of(der(si));
  const auto at = std::search(info.begin(), info.end(), tagged.begin(), tagged.end());
  ASSERT_NE(at, info.end());
  info.insert(at + 1, 0x81);
  sd.signerInfos.clear();
  Bytes body = content_of(der(sd));
  ASSERT_EQ((Bytes(body.end() - 2, body.end())), (Bytes{0x31, 0x00}));  // the empty signerInfos
  body.resize(body.size() - 2);
  const Bytes set = with_header(0x31, with_header(0x30, info));
  body.insert(body.end(), set.begin(), set.end());
  const Bytes message = with_header(0x30, body);
  EXPECT_EQ(verify(message), 0);
}

TEST_F(SignedAttributes, SkippedDigestStillNeedsTheAttribute) {
  tk::WorkingWorld world(ctx());
  const Bytes content = kContent;
  CSSM_DATA in = data_of(content), out{0, nullptr};
  const Bytes wrong(32, 0);
  asn1::SignedAttributes attrs(
      asn1::SetOf<asn1::Attribute>{attribute(asn1::oids::kAttrMessageDigest, der(wrong))});
  EXPECT_EQ(
      TI_VerifySignedAttributes(ctx()->verifyCtx, world.get(), T_HASH_SHA256, &in, &attrs, &out, 0),
      50024);
  EXPECT_EQ(
      TI_VerifySignedAttributes(ctx()->verifyCtx, world.get(), T_HASH_SHA256, &in, &attrs, &out, 1),
      0);
  EXPECT_EQ(take(out), der(static_cast<const asn1::SetOf<asn1::Attribute>&>(attrs)));
  asn1::SignedAttributes none;
  EXPECT_EQ(
      TI_VerifySignedAttributes(ctx()->verifyCtx, world.get(), T_HASH_SHA256, &in, &none, &out, 1),
      50024);
}

}  // namespace
}  // namespace cms_test
