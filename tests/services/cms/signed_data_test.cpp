// Signed messages made and read by the toolkit: every key family of the
// test PKI signs and verifies, the options shape the message, the signer is
// found however it is named, and damaged or foreign messages are refused
// with their codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "cms_fixture.h"
#include "support/test_paths.h"
#include "foundation/asn1/cms_enveloped.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/asn1/x509_extensions.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/signature.h"
#include "foundation/facade/signed_data_services.h"
#include "services/cms/cms_message.h"

namespace cms_test {
namespace {

const Bytes kContent = tk_test::bytes_of("signed content, 서명할 내용");

std::string oid_text(const asn1::AlgorithmIdentifier& alg) { return alg.algorithm.text(); }

// The DER SEQUENCE OF Certificate of the CA certificates, as the chain
// builder hands it over.
Bytes ca_list(const std::vector<std::string>& ids) {
  asn1::PCaPubs list;
  for (const auto& id : ids) list.push_back(*asn1::decode<asn1::Certificate>(cert_of(id), nullptr));
  Bytes out;
  EXPECT_TRUE(asn1::encode(list, out));
  return out;
}

Bytes encode_cert(const asn1::Certificate& c) {
  Bytes out;
  EXPECT_TRUE(asn1::encode(c, out));
  return out;
}

Bytes wrap(const asn1::SignedData& sd) {
  Bytes inner;
  EXPECT_TRUE(asn1::encode(sd, inner));
  asn1::ContentInfo info{asn1::oids::kSignedData, asn1::Any{inner}};
  Bytes out;
  EXPECT_TRUE(asn1::encode(info, out));
  return out;
}

TEST_F(SignedDataTest, EveryKeyFamilySignsAndVerifies) {
  options(2, 1);
  struct Case {
    const Signer* signer;
    const char* signature;  // the SignerInfo's signatureAlgorithm
    const char* digest;
    int tamperedCode;  // 0: not checked (SHA-1 RSA goes on to a provider where there is one)
  } cases[] = {
      {&kUser01, "1.2.840.113549.1.1.11", "2.16.840.1.101.3.4.2.1", 50024},  // RSA, SHA-256
      {&kUser03, "1.2.840.113549.1.1.5", "1.3.14.3.2.26", 0},                // RSA, SHA-1
      {&kUser11, "1.2.410.200004.1.8", "1.2.410.200004.1.2", 80014},         // KCDSA, HAS-160
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signer->name);
    Bytes message;
    ASSERT_EQ(gen(*c.signer, kContent, message), 0);
    const asn1::SignedData sd = signed_data_of(message);
    ASSERT_EQ(sd.signerInfos.size(), 1u);
    const asn1::SignerInfo& si = sd.signerInfos.front();
    EXPECT_EQ(oid_text(si.signatureAlgorithm), c.signature);
    EXPECT_EQ(oid_text(si.digestAlgorithm), c.digest);
    EXPECT_EQ(sd.digestAlgorithms, asn1::SetOf<asn1::AlgorithmIdentifier>{si.digestAlgorithm});
    EXPECT_EQ(si.version.to_int64(), 1);
    EXPECT_EQ(sd.version.to_int64(), 1);
    EXPECT_FALSE(si.signedAttrs);
    EXPECT_EQ(verify(message), 0);

    CSSM_DATA m = data_of(message), out{0, nullptr};
    EXPECT_EQ(T_GetSignedDataContent(ctx(), &m, &out), 0);
    EXPECT_EQ(take(out), kContent);
    EXPECT_EQ(T_GetSignerCert(ctx(), &m, &out), 0);
    EXPECT_EQ(take(out), sign_cert(*c.signer));

    // Another signature, or the same signature over other content, fails.
    asn1::SignedData bad = sd;
    asn1::Octets& signature = bad.signerInfos.front().signature;
    signature.mutable_data()[signature.size() - 1] ^= 0x01;
    EXPECT_NE(verify(wrap(bad)), 0);
    bad = sd;
    bad.encapContentInfo.eContent->mutable_data()[0] ^= 0x01;
    const int tampered = verify(wrap(bad));
    EXPECT_NE(tampered, 0);
    // The reason is the signature check's own: the CryptoAPI fall-back
    // does not take these codes and leaves it standing.
    if (c.tamperedCode != 0) {
      EXPECT_EQ(tampered, c.tamperedCode);
    }
  }
}

// An EC key signs ECDSA with SHA-1 and names its curve. user12's key of
// the test PKI is an EC-KCDSA key (Q = x^-1 G), which no ECDSA check can
// accept, so the round trip runs on a fresh ECDSA key put into a copy of
// user12's certificate.
TEST_F(SignedDataTest, EcKeySignsWithItsCurve) {
  options(2, 1);
  Bytes message;
  ASSERT_EQ(gen(kUser12, kContent, message), 0);
  const asn1::SignerInfo si = signed_data_of(message).signerInfos.front();
  EXPECT_EQ(oid_text(si.signatureAlgorithm), "1.2.840.10045.4.1");
  ASSERT_TRUE(si.signatureAlgorithm.parameters);
  EXPECT_EQ(si.signatureAlgorithm.parameters->encoding,
            tk_test::from_hex("06052b81040001"));  // sect163k1
  EXPECT_EQ(oid_text(si.digestAlgorithm), "1.3.14.3.2.26");

  CSSM_DATA pub{0, nullptr}, priv{0, nullptr};
  CSSM_DATA none{0, nullptr};
  ASSERT_EQ(T_GenerateKeyPair(ctx(), 15, 3, &pub, &priv, &none), 0);
  const Bytes publicKey = take(pub), privateKey = take(priv);
  auto cert = asn1::decode<asn1::Certificate>(sign_cert(kUser12), nullptr);
  cert->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey.bytes = publicKey;
  cert->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey.unusedBits = 0;
  tk::WorkingWorld world(ctx());
  T_CMS_CERT_SET* set = nullptr;
  ASSERT_EQ(T_MakeSignedDataCertSet(ctx()->verifyCtx, world.get(), nullptr, cert.get(), &set), 0);
  CSSM_DATA k = data_of(privateKey), body = data_of(kContent), out{0, nullptr};
  EXPECT_EQ(T_EncodeSignedData(ctx()->verifyCtx, &k, set, nullptr, 15, 2, 3, nullptr, &body, &out),
            0);
  TI_FreeCmsCertSet(ctx(), world.get(), set);
  message = take(out);
  EXPECT_EQ(verify(message), 0);
  const Bytes other = tk_test::bytes_of("other content");
  asn1::SignedData sd = signed_data_of(message);
  sd.encapContentInfo.eContent = other;
  EXPECT_EQ(verify(wrap(sd)), 80014);
}

// user12's EC-KCDSA key signs with EC-KCDSA and HAS-160, and the message
// says so with EC-KCDSA's own identifier (never ecdsa-with-SHA1, which
// every peer would check as ECDSA); the toolkit reads it back as EC-KCDSA,
// and so does OpenSSL's independent decoder.
TEST_F(SignedDataTest, EcKcdsaNamesItsOwnAlgorithm) {
  options(2, 1);
  const Bytes cert = sign_cert(kUser12);
  auto decoded = asn1::decode<asn1::Certificate>(cert, nullptr);
  ASSERT_NE(decoded, nullptr);
  // The key file holds IETFECPrivateKey {1, the library's key}.
  const auto stored = asn1::decode<asn1::IETFECPrivateKey>(private_key(kUser12), nullptr);
  ASSERT_NE(stored, nullptr);
  const Bytes key(stored->privateKey.begin(), stored->privateKey.end());
  const Bytes point(decoded->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey.bytes);
  tk::WorkingWorld world(ctx());
  T_CMS_CERT_SET* set = nullptr;
  ASSERT_EQ(T_MakeSignedDataCertSet(ctx()->verifyCtx, world.get(), nullptr, decoded.get(), &set), 0);
  CSSM_DATA k = data_of(key), pub = data_of(point), body = data_of(kContent), out{0, nullptr};
  EXPECT_EQ(T_EncodeSignedData(ctx()->verifyCtx, &k, set, &pub, 16, 5, 3, nullptr, &body, &out), 0);
  TI_FreeCmsCertSet(ctx(), world.get(), set);
  const Bytes message = take(out);
  const asn1::SignerInfo si = signed_data_of(message).signerInfos.front();
  EXPECT_EQ(oid_text(si.signatureAlgorithm), "1.2.410.200004.1.100.4.2");
  ASSERT_TRUE(si.signatureAlgorithm.parameters);
  EXPECT_EQ(si.signatureAlgorithm.parameters->encoding, tk_test::from_hex("06052b81040001"));
  EXPECT_EQ(oid_text(si.digestAlgorithm), "1.2.410.200004.1.2");  // HAS-160
  EXPECT_EQ(si.signature.size(), 47u);
  EXPECT_EQ(verify(message), 0);
  asn1::SignedData sd = signed_data_of(message);
  sd.encapContentInfo.eContent = tk_test::bytes_of("other content");
  EXPECT_NE(verify(wrap(sd)), 0);

#ifndef _WIN32
  tk_test::TempDir dir;
  const std::string file = dir.file("eckcdsa.p7");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(message.data()), static_cast<std::streamsize>(message.size()));
  std::string parsed;
  if (FILE* p = popen(("openssl asn1parse -inform DER -in " + file).c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) parsed.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
  }
  EXPECT_NE(parsed.find(":1.2.410.200004.1.100.4.2"), std::string::npos) << parsed;
  EXPECT_EQ(parsed.find("ecdsa-with-SHA1"), std::string::npos) << parsed;
#endif
}

TEST_F(SignedDataTest, OptionsShapeTheMessage) {
  const Bytes cas = ca_list({"yessign-ca", "npki-root"});
  const Bytes signer = sign_cert(kUser01);
  struct Case {
    int certs, content, wrap;
    std::vector<Bytes> expected;  // the certificates field, in order; empty: absent
  } cases[] = {
      {1, 1, 1, {signer, cert_of("yessign-ca"), cert_of("npki-root")}},
      {2, 0, 1, {signer}},
      {0, 1, 0, {}},
      {7, 0, 0, {}},  // any other value: no certificates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.certs << c.content << c.wrap);
    options(c.certs, c.content, c.wrap);
    Bytes message;
    ASSERT_EQ(gen(kUser01, kContent, message, &cas), 0);
    const bool wrapped = asn1::decode<asn1::ContentInfo>(message, nullptr) != nullptr;
    EXPECT_EQ(wrapped, c.wrap != 0);
    const asn1::SignedData sd = signed_data_of(message);
    std::vector<Bytes> certs;
    if (sd.certificates)
      for (const auto& choice : *sd.certificates)
        certs.push_back(encode_cert(std::get<asn1::Certificate>(choice.value)));
    EXPECT_EQ(certs, c.expected);
    EXPECT_EQ(sd.certificates.has_value(), !c.expected.empty());
    EXPECT_EQ(sd.encapContentInfo.eContent.has_value(), c.content != 0);
    EXPECT_EQ(oid_text(asn1::AlgorithmIdentifier{sd.encapContentInfo.eContentType, {}}),
              "1.2.840.113549.1.7.1");
    EXPECT_FALSE(sd.crls);

    // What a verifier must be given besides the message.
    const Bytes* detached = c.content != 0 ? nullptr : &kContent;
    const Bytes* cert = c.expected.empty() ? &signer : nullptr;
    if (c.content == 0) {
      EXPECT_EQ(verify(message, nullptr, cert), 60017);
    }
    if (c.expected.empty()) {
      EXPECT_EQ(verify(message, detached, nullptr), 60016);
    }
    EXPECT_EQ(verify(message, detached, cert), 0);
    CSSM_DATA m = data_of(message), out{0, nullptr};
    EXPECT_EQ(T_GetSignedDataContent(ctx(), &m, &out), c.content != 0 ? 0 : 60026);
    take(out);
    EXPECT_EQ(T_GetSignerCert(ctx(), &m, &out), c.expected.empty() ? 60027 : 0);
    take(out);
  }
}

TEST_F(SignedDataTest, RefusalsOfTheSigningOperation) {
  Bytes message;
  options(1, 1);
  EXPECT_EQ(gen(kUser01, kContent, message), 60014);  // the CA certificates are missing
  EXPECT_EQ(ctx()->lastError, 60014);
  // The CryptoAPI road takes no CA list: it gets as far as the provider,
  // which this machine (or Wine) does not have. It signs only MD5, SHA-1
  // and HAS-160: user01's SHA-256 is refused before.
  EXPECT_EQ(gen(kUser03, kContent, message, nullptr, T_CMS_MEDIA_CSP), 40020);
  EXPECT_EQ(gen(kUser01, kContent, message, nullptr, T_CMS_MEDIA_CSP), 60004);
  options(2, 1);
  const std::string wrong = "Npki#Wrong1";
  EXPECT_EQ(gen(kUser01, kContent, message, nullptr, 1, nullptr, &wrong), 60008);
  EXPECT_EQ(gen(kUser01, Bytes(), message), 60001);
  EXPECT_TRUE(message.empty());

  const Bytes cert = sign_cert(kUser01), key = key_file(kUser01);
  CSSM_DATA c = data_of(cert), k = data_of(key), body = data_of(kContent), out{0, nullptr};
  EXPECT_EQ(T_GenSignedData(nullptr, nullptr, "", 1, &k, &c, nullptr, &body, &out), 60000);
  CSSM_DATA junk = data_of(kContent);
  EXPECT_EQ(
      T_GenSignedData(ctx(), nullptr, kUser01.password.c_str(), 1, &k, &junk, nullptr, &body, &out),
      50002);
  EXPECT_EQ(
      T_GenSignedData(ctx(), nullptr, kUser01.password.c_str(), 1, &k, &c, nullptr, nullptr, &out),
      60001);
}

// A signer DN outside the government PKI signs with the certificate's own
// signature algorithm; a government DN (or none) with the key's.
TEST_F(SignedDataTest, SignerDnChoosesTheAlgorithm) {
  options(2, 1);
  Bytes message;
  ASSERT_EQ(gen(kUser11, kContent, message, nullptr, 1, kUser11.dn.c_str()), 0);
  EXPECT_EQ(oid_text(signed_data_of(message).signerInfos.front().signatureAlgorithm),
            "1.2.410.200004.1.8");
  EXPECT_EQ(verify(message), 0);
  // user01's certificate is signed with sha256WithRSAEncryption either way,
  // so both choices name it.
  ASSERT_EQ(gen(kUser01, kContent, message, nullptr, 1, "cn=x,o=Government of Korea,c=KR"), 0);
  EXPECT_EQ(oid_text(signed_data_of(message).signerInfos.front().signatureAlgorithm),
            "1.2.840.113549.1.1.11");
}

TEST_F(SignedDataTest, EncoderRefusesCodesOutsideItsTables) {
  options(2, 1);
  const Bytes key = private_key(kUser01);
  const auto cert = asn1::decode<asn1::Certificate>(sign_cert(kUser01), nullptr);
  T_CMS_CERT_SET* set = nullptr;
  tk::WorkingWorld world(ctx());
  ASSERT_EQ(T_MakeSignedDataCertSet(ctx()->verifyCtx, world.get(), nullptr, cert.get(), &set), 0);
  CSSM_DATA k = data_of(key), body = data_of(kContent), out{0, nullptr};
  struct Case {
    int pkAlg, hashAlg, expected;
  } cases[] = {
      {8, 6, 0},     {9, 7, 0},     {10, 8, 0},
      {1, 1, 0},     {6, 5, 60004},  // RSA with HAS-160 has no identifier here
      {8, 4, 60004},                 // RIPEMD-160 has no digest identifier here
      {3, 2, 60004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pkAlg << " " << c.hashAlg);
    EXPECT_EQ(T_EncodeSignedData(ctx()->verifyCtx, &k, set, nullptr, c.pkAlg, c.hashAlg, -1,
                                 nullptr, &body, &out),
              c.expected);
    const Bytes message = take(out);
    if (c.expected == 0) {
      EXPECT_EQ(verify(message), 0);
    }
  }
  EXPECT_EQ(
      T_EncodeSignedData(ctx()->verifyCtx, &k, nullptr, nullptr, 2, 2, -1, nullptr, &body, &out),
      60001);
  EXPECT_EQ(T_EncodeSignedData(nullptr, &k, set, nullptr, 2, 2, -1, nullptr, &body, &out), 60000);
  TI_FreeCmsCertSet(ctx(), world.get(), set);
}

TEST_F(SignedDataTest, CertSetKeepsTheCaListAndRefusesABadOne) {
  const auto cert = asn1::decode<asn1::Certificate>(sign_cert(kUser01), nullptr);
  tk::WorkingWorld world(ctx());
  const Bytes cas = ca_list({"yessign-ca", "npki-root"});
  CSSM_DATA list = data_of(cas);
  T_CMS_CERT_SET* set = nullptr;
  ASSERT_EQ(T_MakeSignedDataCertSet(ctx()->verifyCtx, world.get(), &list, cert.get(), &set), 0);
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->caCerts, nullptr);
  EXPECT_EQ(set->caCerts->size(), 2u);
  EXPECT_EQ(*set->signer, *cert);
  EXPECT_NE(set->signer, cert.get());  // a copy
  TI_FreeCmsCertSet(ctx(), world.get(), set);

  set = nullptr;
  CSSM_DATA junk = data_of(kContent);
  EXPECT_EQ(T_MakeSignedDataCertSet(ctx()->verifyCtx, world.get(), &junk, cert.get(), &set), 60002);
  EXPECT_EQ(set, nullptr);
}

// T_MakeSignatureForCert of the signature facade reaches this builder once
// the toolkit has started.
TEST_F(SignedDataTest, SignatureFacadeUsesTheInstalledBuilder) {
  options(2, 1);
  const Bytes key = private_key(kUser11);
  const Bytes cert = sign_cert(kUser11);
  CSSM_DATA k = data_of(key), c = data_of(cert), body = data_of(kContent), out{0, nullptr};
  ASSERT_EQ(T_MakeSignatureForCert(ctx(), 0, nullptr, 0, &k, &c, &body, &out), 0);
  const Bytes message = take(out);
  EXPECT_EQ(oid_text(signed_data_of(message).signerInfos.front().signatureAlgorithm),
            "1.2.410.200004.1.8");
  EXPECT_EQ(verify(message), 0);
}

}  // namespace
}  // namespace cms_test
