// The bytes that decoded values keep for signatures and MACs are the
// bytes that were signed: OpenSSL's libcrypto checks, with the signer's
// key or the shared secret, the signatures and MACs of real messages over
// what the values hand out (CMS signed attributes under their SET tag or
// the content, OCSP signed request and response data, the CMP protected
// part, the authenticated safe of a PKCS #12 file).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

#include "asn1_test_util.h"
#include "foundation/asn1/cmp.h"
#include "foundation/asn1/ocsp.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs12.h"
#include "real_messages.h"

namespace {

using asn1_test::Bytes;
using asn1_test::Decoded;
namespace pdu = asn1::pdu;
namespace oids = asn1::oids;

// Lets Key own an EVP_PKEY; unique_ptr does not call it for a null key, which key_of can return.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Parses the certificate again with OpenSSL from the octets kept by decoding, so the value must
// come from a decoder. Null means that OpenSSL could not read the certificate or its key.
Key key_of(const asn1::Certificate& cert) {
  const unsigned char* p = cert.raw.bytes.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(cert.raw.bytes.size()));
  if (x == nullptr) return nullptr;
  // X509_get_pubkey returns a reference of its own, so the key outlives the certificate freed
  // next.
  Key key(X509_get_pubkey(x));
  X509_free(x);
  return key;
}

// An identifier OpenSSL has no entry for gives NID_undef.
int nid_of(const asn1::Oid& oid) { return OBJ_txt2nid(oid.text().c_str()); }

// The digest of a digest or a signature algorithm identifier; null when
// OpenSSL does not know it.
const EVP_MD* digest_of(const asn1::Oid& oid) {
  // Starts as the identifier's own number; if that is a signature algorithm, the lookup replaces
  // it with the digest, so sha256WithRSAEncryption ends as SHA-256. A plain digest is not found
  // there and is used as it is.
  int md = nid_of(oid);
  int pkey = 0;
  if (OBJ_find_sigid_algs(md, &md, &pkey) == 0) md = nid_of(oid);
  return EVP_get_digestbynid(md);
}

// Only a result of 1 counts, because OpenSSL reports a mismatch as 0 and may report errors as
// negative numbers. Note that EVP_DigestVerify takes the signature before the data, the reverse of
// this function.
bool verifies(EVP_PKEY* key, const EVP_MD* md, asn1::ByteView data, asn1::ByteView signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok =
      EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key) == 1 &&
      EVP_DigestVerify(ctx, signature.data(), signature.size(), data.data(), data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

template <class T>
Bytes der_of(const T& value) {
  // A failed encoding marks the test as failed but does not stop it; the caller goes on with
  // whatever was written.
  Bytes der;
  EXPECT_TRUE(asn1::encode(value, der));
  return der;
}

// The result points into sd, so sd has to outlive it. It is null when the message has no
// certificates or none matches.
const asn1::Certificate* find_signer(const asn1::SignedData& sd,
                                     const asn1::SignerIdentifier& sid) {
  if (!sd.certificates) return nullptr;
  for (const asn1::CertificateChoices& choice : *sd.certificates) {
    if (choice.value.index() != asn1::CertificateChoices::kCertificate) continue;
    const auto& cert = std::get<asn1::CertificateChoices::kCertificate>(choice.value);
    const auto& tbs = cert.tbsCertificate;
    if (sid.value.index() == asn1::SignerIdentifier::kIssuerAndSerialNumber) {
      const auto& ias = std::get<asn1::SignerIdentifier::kIssuerAndSerialNumber>(sid.value);
      // Serial numbers are unique only within one issuer, so both must match.
      if (der_of(tbs.issuer) == der_of(ias.issuer) && tbs.serialNumber == ias.serialNumber)
        return &cert;
    } else if (tbs.extensions) {
      const asn1::Extension* ski =
          asn1::find_extension(*tbs.extensions, asn1::oids::kSubjectKeyIdentifier);
      // The extension holds an encoded OCTET STRING, while the signer identifier holds the bare
      // key identifier. Encoding the latter puts the header back: 20 octets become 04 14 and the
      // 20.
      if (ski != nullptr &&
          ski->extnValue ==
              der_of(std::get<asn1::SignerIdentifier::kSubjectKeyIdentifier>(sid.value)))
        return &cert;
    }
  }
  return nullptr;
}

struct Tally {
  int verified = 0;
  int failed = 0;
  // Counts signers that were skipped, whether for lack of a certificate, key parameters, a known
  // digest or the content.
  int without_key = 0;
};

// Every signer of a signed message whose certificate the message carries.
void check_signed_data(const asn1_test::RealMessage& m, Tally& tally) {
  // Decoding takes two steps, since ContentInfo carries its content as an undecoded value whose
  // type depends on contentType. A failed ASSERT leaves only this function, so the caller goes on
  // to the next message.
  Decoded ci(pdu::kContentInfo, m.der);
  ASSERT_TRUE(ci.ok()) << ci.diag();
  const asn1::ContentInfo& info = ci.as<asn1::ContentInfo>();
  if (info.contentType != oids::kSignedData || !info.content) return;
  Decoded d(pdu::kSignedData, info.content->encoding);
  ASSERT_TRUE(d.ok()) << d.diag();
  const auto& sd = d.as<asn1::SignedData>();
  for (const asn1::SignerInfo& si : sd.signerInfos) {
    const asn1::Certificate* cert = find_signer(sd, si.sid);
    const Key key = cert != nullptr ? key_of(*cert) : nullptr;
    // Taken from digestAlgorithm because a CMS signature algorithm may be plain rsaEncryption,
    // which names no digest.
    const EVP_MD* md = digest_of(si.digestAlgorithm.algorithm);
    const bool attached = sd.encapContentInfo.eContent.has_value();
    // A DSA key may inherit its parameters from the issuer, which the
    // message does not say.
    if (!key || EVP_PKEY_missing_parameters(key.get()) || md == nullptr ||
        (!si.signedAttrs && !attached)) {
      ++tally.without_key;
      continue;
    }
    // In the message the attributes carry the context tag A0, but CMS signs them with the SET tag
    // 31. Without attributes the content itself is signed, and the check above has made sure that
    // it is there.
    const Bytes data =
        si.signedAttrs ? si.signedAttrs->own_tag_encoding() : Bytes(*sd.encapContentInfo.eContent);
    const bool ok = verifies(key.get(), md, data, si.signature);
    EXPECT_TRUE(ok) << m.name;
    ++(ok ? tally.verified : tally.failed);
    // Without attributes the signature has already covered the content, and a detached message has
    // no content to hash.
    if (!si.signedAttrs || !attached) continue;
    // The messageDigest attribute covers the content octets.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const asn1::Octets& content = *sd.encapContentInfo.eContent;
    // Uses the signer's digest algorithm, which CMS prescribes for messageDigest as well.
    ASSERT_EQ(EVP_Digest(content.data(), content.size(), digest, &length, md, nullptr), 1);
    for (const asn1::Attribute& a : *si.signedAttrs) {
      if (a.type == oids::kAttrMessageDigest) {
        EXPECT_EQ(*asn1::decode<asn1::MessageDigest>(a.values.at(0).encoding, "md"),
                  Bytes(digest, digest + length));
      }
    }
  }
}

TEST(SignedBytes, CmsSignaturesCoverTheSignedAttributesAsASetOrTheContent) {
  Tally tally;
  for (const auto& m : asn1_test::openssl_messages())
    if (m.pdu == pdu::kContentInfo) check_signed_data(m, tally);
  // Checked before the second set is added, as the tally keeps running: with that set the total
  // becomes 225.
  EXPECT_EQ(tally.verified, 2);  // the detached message carries no certificate
  for (const auto& m : asn1_test::pyca_messages())
    if (m.pdu == pdu::kContentInfo) check_signed_data(m, tally);
  EXPECT_EQ(tally.failed, 0);
  // The second set may be empty, and then its count is not expected.
  if (!asn1_test::pyca_messages().empty()) {
    EXPECT_EQ(tally.verified, 2 + 223);
  }
}

// OCSP: signed requests and basic responses that carry their signer.
TEST(SignedBytes, OcspSignaturesCoverTheKeptData) {
  Tally tally;
  auto messages = asn1_test::openssl_messages();
  for (const auto& m : asn1_test::pyca_messages()) messages.push_back(m);
  for (const auto& m : messages) {
    SCOPED_TRACE(m.name);
    if (m.pdu == pdu::kOCSPRequest) {
      Decoded d(m.pdu, m.der);
      ASSERT_TRUE(d.ok()) << d.diag();
      const auto& r = d.as<asn1::OCSPRequest>();
      // Unsigned requests, and signed ones without certificates, are passed over and not counted.
      if (!r.optionalSignature || !r.optionalSignature->certs) continue;
      // Takes the first certificate as the signer's. The temporary key lives until the end of the
      // whole expression, so the raw pointer stays valid during the call. The data are the octets
      // as received, not a new encoding.
      const bool ok = verifies(key_of(r.optionalSignature->certs->at(0)).get(),
                               digest_of(r.optionalSignature->signatureAlgorithm.algorithm),
                               r.tbsRequest.raw.bytes, r.optionalSignature->signature.bytes);
      EXPECT_TRUE(ok);
      ++(ok ? tally.verified : tally.failed);
    } else if (m.pdu == pdu::kOCSPResponse) {
      Decoded d(m.pdu, m.der);
      ASSERT_TRUE(d.ok()) << d.diag();
      const auto& r = d.as<asn1::OCSPResponse>();
      if (!r.responseBytes || r.responseBytes->responseType != oids::kOcspBasic) continue;
      // The response is itself DER inside an OCTET STRING, so it needs a decoding of its own.
      Decoded basic(pdu::kBasicOCSPResponse, r.responseBytes->response);
      ASSERT_TRUE(basic.ok()) << basic.diag();
      const auto& b = basic.as<asn1::BasicOCSPResponse>();
      const EVP_MD* md = digest_of(b.signatureAlgorithm.algorithm);
      if (!b.certs || md == nullptr) {
        ++tally.without_key;
        continue;
      }
      const bool ok = verifies(key_of(b.certs->at(0)).get(), md, b.tbsResponseData.raw.bytes,
                               b.signature.bytes);
      // Made by editing a signed response (Python's cryptography agrees).
      EXPECT_EQ(ok, m.name != "x509/ocsp/resp-unknown-extension.der");
      ++(ok ? tally.verified : tally.failed);
    }
  }
  EXPECT_GE(tally.verified, 3);
  // The one failure allowed is the edited response; any other has already failed its own check in
  // the loop.
  EXPECT_LE(tally.failed, 1);
}

// PBKDF of RFC 4210: the one-way function applied `count` times to the
// secret and the salt, then the MAC over the protected part.
Bytes password_based_mac(const asn1::PBMParameter& p, std::string_view secret,
                         asn1::ByteView data) {
  // The first round hashes secret and salt together, and each later round hashes only the previous
  // digest. With "test" and a 16-octet salt that is 20 octets first, then 32 each time for
  // SHA-256. The count must fit an int64_t.
  Bytes key(secret.begin(), secret.end());
  key.insert(key.end(), p.salt.begin(), p.salt.end());
  const EVP_MD* owf = digest_of(p.owf.algorithm);
  for (int64_t i = 0; i < *p.iterationCount.to_int64(); ++i) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), out, &length, owf, nullptr);
    key.assign(out, out + length);
  }
  // hmac-sha1 and the hmacWithSHA-2 identifiers name their digest.
  const int mac_nid = nid_of(p.mac.algorithm);
  // Two HMAC identifiers are turned into their digests here; any other is looked up as a digest
  // under its own number.
  const EVP_MD* md =
      mac_nid == NID_hmac_sha1
          ? EVP_sha1()
          : EVP_get_digestbynid(mac_nid == NID_hmacWithSHA256 ? NID_sha256 : mac_nid);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(md, key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac, &length);
  return Bytes(mac, mac + length);
}

TEST(SignedBytes, CmpProtectionCoversTheProtectedPartAsReceived) {
  Tally tally;
  int macs = 0;
  for (const auto& m : asn1_test::openssl_messages()) {
    if (m.pdu != pdu::kPKIMessage) continue;
    SCOPED_TRACE(m.name);
    Decoded d(m.pdu, m.der);
    ASSERT_TRUE(d.ok()) << d.diag();
    const auto& msg = d.as<asn1::PKIMessage>();
    if (!msg.protection || !msg.header.protectionAlg) continue;
    const auto& alg = *msg.header.protectionAlg;
    // These messages are protected with the shared secret "test" and need no certificate, so they
    // are counted apart from the signatures.
    if (alg.algorithm == oids::kPasswordBasedMac) {
      const auto params =
          asn1::decode<asn1::PBMParameter>(alg.parameters->encoding, "PBMParameter");
      ASSERT_TRUE(params);
      // CMP computes protection over a SEQUENCE of just header and body. The message does not
      // contain it in that form, because its own SEQUENCE also holds the protection and the
      // certificates.
      EXPECT_EQ(password_based_mac(*params, "test", msg.protected_part()), msg.protection->bytes);
      ++macs;
      continue;
    }
    ASSERT_TRUE(msg.extraCerts) << "the signer's certificate comes first";
    const bool ok = verifies(key_of(msg.extraCerts->at(0)).get(), digest_of(alg.algorithm),
                             msg.protected_part(), msg.protection->bytes);
    EXPECT_TRUE(ok);
    ++(ok ? tally.verified : tally.failed);
  }
  EXPECT_EQ(macs, 4);  // ir, ip, certConf, pkiConf
  EXPECT_GE(tally.verified, 8);
}

// The MAC of a PKCS #12 file covers the octets inside authSafe.
TEST(SignedBytes, Pkcs12MacCoversTheAuthenticatedSafeOctets) {
  for (const auto& m : asn1_test::openssl_messages()) {
    if (m.name != "177-p12-legacy.der") continue;
    Decoded d(m.pdu, m.der);
    ASSERT_TRUE(d.ok()) << d.diag();
    const auto& pfx = d.as<asn1::PFX>();
    ASSERT_TRUE(pfx.macData && pfx.authSafe.content);
    // The content is an encoded OCTET STRING, and the MAC covers what is inside it, without tag
    // and length.
    const auto octets = asn1::decode<asn1::OctetString>(pfx.authSafe.content->encoding, "authSafe");
    ASSERT_TRUE(octets);
    const asn1::MacData& mac = *pfx.macData;
    const EVP_MD* md = digest_of(mac.mac.digestAlgorithm.algorithm);
    unsigned char key[EVP_MAX_MD_SIZE];
    const int key_length = EVP_MD_get_size(md);
    // PKCS #12 derives the MAC key from the password as UTF-16 with a two-octet terminator, so
    // "test" counts as 10 octets; PKCS12_MAC_ID keeps this key apart from the encryption keys. An
    // absent iteration count means 1.
    ASSERT_EQ(
        PKCS12_key_gen_utf8("test", 4, const_cast<unsigned char*>(mac.macSalt.data()),
                            static_cast<int>(mac.macSalt.size()), PKCS12_MAC_ID,
                            static_cast<int>(mac.iterations ? *mac.iterations->to_int64() : 1),
                            key_length, key, md),
        1);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(md, key, key_length, octets->data(), octets->size(), out, &length);
    EXPECT_EQ(Bytes(out, out + length), mac.mac.digest);
    return;
  }
  // Reached only if the loop never found the file, so a renamed or lost sample cannot pass
  // unnoticed.
  FAIL() << "the OpenSSL PKCS #12 file is missing";
}

}  // namespace
