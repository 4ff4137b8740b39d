// Certificates of the test PKI verified through the facades as path
// validation does it: the issuer's key from T_GetCertPublicKey (and its
// KCDSA domain parameters), the code from the signature algorithm, the
// check by T_OCSP_VerifySignature. Also the EC-KCDSA sample signature.
#include <gtest/gtest.h>

#include "foundation/asn1/codec.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/signature.h"
#include "foundation/text/base64.h"
#include "foundation/x509/algorithm.h"
#include "pk_calls.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

// Runs certificates from a small PKI through the toolkit calls a path check would make, with one
// opened context per test. For each subject and issuer pair the subject gives the signed bytes,
// the signature and its algorithm code, while the issuer gives the key, curve and parameters. The
// fixture's key helper passes its input on unchanged, so it serves both DER and Base64 text.
// Members are built in the order declared, so the context must stay ahead of the record that takes
// its pointer.
class CertSignatures : public ::testing::Test {
 protected:
  tk_test::ContextPtr ctx = tk_test::open_context();
  OwnerOnly record{ctx.get()};
  T_VERIFY_CONTEXT* vctx = reinterpret_cast<T_VERIFY_CONTEXT*>(&record);

  Bytes public_key(const Bytes& der) {
    const CSSM_DATA in = data_of(der);
    CSSM_DATA out{0, nullptr};
    EXPECT_EQ(T_GetCertPublicKey(ctx.get(), &in, &out), 0);
    return take(out);
  }
};

TEST_F(CertSignatures, EveryCertificateVerifiesUnderItsIssuersKey) {
  // Each pair is subject, then issuer. The root is paired with itself, so its signature is checked
  // under its own key.
  const std::pair<const char*, const char*> issued[] = {
      {"npki-root", "npki-root"},    {"yessign-ca", "npki-root"},   {"travo-ca", "npki-root"},
      {"user01-sign", "yessign-ca"}, {"user03-sign", "yessign-ca"}, {"user11-sign", "travo-ca"},
      {"user11-km", "travo-ca"},     {"user12-sign", "travo-ca"},   {"gpki01-sign", "gpki-ca"}};
  for (const auto& [subject, issuer] : issued) {
    SCOPED_TRACE(subject);
    const Bytes der = pki_cert(subject), issuerDer = pki_cert(issuer);
    const auto decoded = asn1::decode<asn1::Certificate>(der, "Certificate");
    ASSERT_NE(decoded, nullptr);
    int code = -1;
    ASSERT_EQ(T_GetAlgorithmCode(ctx.get(), nullptr, &decoded->signatureAlgorithm,
                                 T_ALG_KIND_SIGNATURE, &code, nullptr, nullptr),
              0);
    int keyAlg = 0, curve = 0;
    // Curve and parameters are read from the issuer's certificate because they belong to the key
    // that made the signature, not to the subject's key.
    CSSM_DATA params{0, nullptr};
    const CSSM_DATA issuerCert = data_of(issuerDer);
    ASSERT_EQ(
        T_GetCertKeyAlgorithm(ctx.get(), &issuerCert, T_ALG_KIND_KEY, &keyAlg, &curve, &params), 0);
    const Bytes key = public_key(issuerDer);
    const asn1::Octets& tbs = decoded->tbsCertificate.raw.bytes;
    const CSSM_DATA pub = data_of(key), data = data_of(tbs),
                    sig = data_of(decoded->signature.bytes);
    EXPECT_EQ(T_OCSP_VerifySignature(vctx, code, curve, &params, &pub, &data, &sig), 0);
    // The decoded bytes are const, so a copy is altered. One flipped bit with the same key,
    // parameters and signature shows that the first success depended on the data.
    Bytes altered(tbs);
    altered[altered.size() - 1] ^= 1;
    const CSSM_DATA other = data_of(altered);
    EXPECT_NE(T_OCSP_VerifySignature(vctx, code, curve, &params, &pub, &other, &sig), 0);
    take(params);
  }
}

TEST_F(CertSignatures, TheEcKcdsaSampleVerifiesUnderUser12sKey) {
  const Bytes key = public_key(pki_cert("user12-sign"));
  EXPECT_EQ(key.size(), 43u);
  const Bytes message = read_data("pki/samples/eckcdsa.msg");
  const Bytes signature = read_data("pki/samples/eckcdsa.sig");
  const CSSM_DATA pub = data_of(key), data = data_of(message), sig = data_of(signature);
  EXPECT_EQ(T_VerifyData(ctx.get(), T_PK_ECKCDSA_HAS160, 3, nullptr, &pub, &data, &sig), 0);
  // Only the third argument differs from the call above, so 80014 comes from giving 5 in place of
  // 3, not from the key, message or signature.
  EXPECT_EQ(T_VerifyData(ctx.get(), T_PK_ECKCDSA_HAS160, 5, nullptr, &pub, &data, &sig), 80014);
}

TEST_F(CertSignatures, PublicKeyOfBase64TextAndFailures) {
  const Bytes der = pki_cert("user01-sign");
  const Bytes key = public_key(der);
  uint8_t *e = nullptr, *n = nullptr;
  int eLength = 0, nLength = 0;
  ASSERT_EQ(T_GetRSAPublicKeyParts(ctx.get(), key.data(), static_cast<int>(key.size()), &e,
                                   &eLength, &n, &nLength),
            0);
  EXPECT_EQ(nLength, 128);  // user01 has a 1024-bit key
  // The key parts come back as two separate toolkit blocks, and the caller has to release each
  // one.
  T_Free(nullptr, e);
  T_Free(nullptr, n);

  const CSSM_DATA in = data_of(der);
  CSSM_DATA text{0, nullptr};
  ASSERT_EQ(T_Base64Encode(ctx.get(), &in, &text), 0);
  // The same certificate as Base64 text must yield the identical key. take also frees the encoded
  // block.
  EXPECT_EQ(public_key(take(text)), key);

  CSSM_DATA out{0, nullptr};
  const Bytes garbage = bytes_of("not a certificate");
  const CSSM_DATA bad = data_of(garbage), empty{0, nullptr};
  EXPECT_EQ(T_GetCertPublicKey(ctx.get(), &bad, &out), 50002);
  EXPECT_EQ(T_GetCertPublicKey(ctx.get(), &empty, &out), 60001);
  EXPECT_EQ(T_GetCertPublicKey(ctx.get(), &in, nullptr), 60001);
  EXPECT_EQ(T_GetCertPublicKey(nullptr, &in, &out), 60000);
  const tk_test::ContextPtr bare = tk_test::new_context();
  EXPECT_EQ(T_GetCertPublicKey(bare.get(), &in, &out), 10000);
  // The same record went into every failing call that had an output, so a null pointer here shows
  // that none of them left a block behind.
  EXPECT_EQ(out.Data, nullptr);
}

}  // namespace
}  // namespace facade_test
