// T_MakeSignatureForCert over stand-in CMS services: which codes, curve,
// parameters, extra input and certificate set it hands to the encoder for
// the test PKI's certificates, and that everything it holds is freed.
#include <gtest/gtest.h>

#include "env/alloc.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/facade/signature.h"
#include "foundation/facade/signed_data_services.h"
#include "pk_calls.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"

namespace facade_test {
namespace {

// What the stand-in encoder was given.
struct Call {
  // The codes start at -2 because -1 is what the encoder gets when there is no certificate; a call
  // that never came cannot pass for that one.
  int pkAlg = -2, hashAlg = -2, curve = -2;
  Bytes extra, params, signerSerial;
  bool hadSet = false;
};
// The services are plain function pointers with no argument for test data, so the tests steer and
// observe them through these globals. SetUp resets all three.
Call g_call;
int g_digest = 2;
int g_encoderResult = 0;

int make_set(T_VERIFY_CONTEXT*, T_ASN1_WORLD* world, const CSSM_DATA*,
             const asn1::Certificate* signer, T_CMS_CERT_SET** set) {
  *set = static_cast<T_CMS_CERT_SET*>(T_Alloc(nullptr, 1, sizeof(T_CMS_CERT_SET)));
  void* copy = nullptr;
  // The set gets a copy of the signer's certificate, made in the caller's ASN.1 world, and not the
  // caller's pointer, so that it holds a value of its own.
  EXPECT_EQ(T_CopyAsn1Value(nullptr, world, asn1::pdu::kCertificate, signer, &copy), 0);
  (*set)->signer = static_cast<asn1::Certificate*>(copy);
  return 0;
}

int encode(T_VERIFY_CONTEXT*, const CSSM_DATA*, T_CMS_CERT_SET* set, const CSSM_DATA* extra,
           int pkAlg, int hashAlg, int curve, const CSSM_DATA* params, const CSSM_DATA* content,
           CSSM_DATA* out) {
  // The arguments are recorded before the forced result is looked at, so a failing call leaves its
  // trace too.
  g_call.pkAlg = pkAlg;
  g_call.hashAlg = hashAlg;
  g_call.curve = curve;
  g_call.extra.assign(extra->Data, extra->Data + extra->Length);
  g_call.params.assign(params->Data, params->Data + params->Length);
  g_call.hadSet = set != nullptr;
  // The serial number is copied out now, because g_call outlives the set, which belongs to the
  // caller.
  if (set != nullptr) g_call.signerSerial = Bytes(set->signer->tbsCertificate.serialNumber.bytes);
  // Returns with out untouched, which lets the failure test check that no output reaches the
  // caller.
  if (g_encoderResult != 0) return g_encoderResult;
  out->Data = static_cast<uint8_t*>(T_Alloc(nullptr, 1, content->Length));
  out->Length = content->Length;
  // The "signature" is the content itself, so a test can tell that the encoder's output came back
  // unchanged.
  std::copy(content->Data, content->Data + content->Length, out->Data);
  return 0;
}

// Sets only the digest; the other options keep the values the caller gave them.
int options(T_CONTEXT*, int* digestAlg, int*, int*, int*, int*) {
  *digestAlg = g_digest;
  return 0;
}

class MakeSignatureForCert : public ::testing::Test {
 protected:
  tk_test::ContextPtr ctx = tk_test::open_context();
  // Declared after ctx, because members are initialised in that order and this one reads
  // ctx.get().
  OwnerOnly record{ctx.get()};
  const Bytes content = bytes_of("1234");

  void SetUp() override {
    const T_SIGNED_DATA_SERVICES services{make_set, encode, options};
    T_SetSignedDataServices(&services);
    // The record stands in for a whole verify context. The services above ignore that argument, so
    // its other fields are not needed by them.
    ctx->verifyCtx = reinterpret_cast<T_VERIFY_CONTEXT*>(&record);
    g_call = Call{};
    g_digest = 2;
    g_encoderResult = 0;
  }
  void TearDown() override {
    T_SetSignedDataServices(nullptr);
    // record is destroyed before ctx, as members go in reverse order, so ctx must not still point
    // to it then.
    ctx->verifyCtx = nullptr;
  }

  // In these tests flag 1 takes the codes from the key and the CMS digest, and flag 0 from the
  // certificate's signature algorithm. The output is taken whatever rc is, so a test can see what
  // a failure left.
  int make(int flag, const Bytes& certificate, Bytes* out = nullptr) {
    const Bytes key = bytes_of("the private key goes to the encoder");
    const CSSM_DATA k = data_of(key), c = data_of(certificate), data = data_of(content);
    CSSM_DATA result{0, nullptr};
    const int rc = T_MakeSignatureForCert(ctx.get(), flag, "unused", 7, &k, &c, &data, &result);
    const Bytes bytes = take(result);
    if (out != nullptr) *out = bytes;
    return rc;
  }
};

TEST_F(MakeSignatureForCert, WithoutCertificateEveryCodeIsMinusOne) {
  Bytes out;
  EXPECT_EQ(make(1, Bytes{}, &out), 0);
  EXPECT_EQ(out, content);
  EXPECT_EQ(g_call.pkAlg, -1);
  EXPECT_EQ(g_call.hashAlg, -1);
  EXPECT_EQ(g_call.curve, -1);
  EXPECT_FALSE(g_call.hadSet);
  EXPECT_TRUE(g_call.extra.empty());
}

TEST_F(MakeSignatureForCert, CodesFromTheKeyAndTheCmsDigest) {
  const Bytes user01 = pki_cert("user01-sign");
  g_digest = 6;  // SHA-256
  EXPECT_EQ(make(1, user01), 0);
  EXPECT_EQ(g_call.pkAlg, T_PK_RSA_SHA256);
  EXPECT_EQ(g_call.hashAlg, 6);
  EXPECT_TRUE(g_call.hadSet);
  EXPECT_FALSE(g_call.signerSerial.empty());
  // The extra input is the certificate's public key.
  const CSSM_DATA c = data_of(user01);
  CSSM_DATA key{0, nullptr};
  ASSERT_EQ(T_GetCertPublicKey(ctx.get(), &c, &key), 0);
  EXPECT_EQ(g_call.extra, take(key));

  g_digest = 2;
  EXPECT_EQ(make(1, user01), 0);
  // The same key gave the SHA-256 code for digest 6, so it is the digest option that decides
  // between them.
  EXPECT_EQ(g_call.pkAlg, T_PK_RSA_SHA1);

  // A KCDSA key takes its domain parameters along.
  g_digest = 5;
  EXPECT_EQ(make(1, pki_cert("user11-sign")), 0);
  EXPECT_EQ(g_call.pkAlg, T_PK_KCDSA_HAS160);
  EXPECT_EQ(g_call.hashAlg, 5);
  // An EC key on sect163k1.
  EXPECT_EQ(make(1, pki_cert("user12-sign")), 0);
  // The digest option is still 5, yet an EC key gets its SHA-1 code.
  EXPECT_EQ(g_call.pkAlg, T_PK_ECDSA_SHA1);
  EXPECT_EQ(g_call.curve, 3);
}

TEST_F(MakeSignatureForCert, CodesFromTheCertificatesSignatureAlgorithm) {
  EXPECT_EQ(make(0, pki_cert("user03-sign")), 0);  // sha1WithRSAEncryption
  EXPECT_EQ(g_call.pkAlg, T_PK_RSA_SHA1);
  EXPECT_EQ(g_call.hashAlg, 2);
  // The digest option is 2 throughout this test, so the 6 below can only come from the
  // certificate.
  EXPECT_EQ(make(0, pki_cert("user01-sign")), 0);  // sha256WithRSAEncryption
  EXPECT_EQ(g_call.pkAlg, T_PK_RSA_SHA256);
  EXPECT_EQ(g_call.hashAlg, 6);
  // An RSA key certified by a KCDSA CA: the CA's algorithm cannot sign
  // with the key, so the key's own choice stands.
  EXPECT_EQ(make(0, pki_cert("user11-km")), 0);
  EXPECT_EQ(g_call.pkAlg, T_PK_RSA_SHA1);
}

TEST_F(MakeSignatureForCert, Failures) {
  EXPECT_EQ(make(1, bytes_of("not a certificate")), 50002);
  g_encoderResult = 30030;
  Bytes out;
  EXPECT_EQ(make(1, pki_cert("user01-sign"), &out), 30030);
  EXPECT_TRUE(out.empty());
  // The encoder's own code is passed on unchanged and also stored in the context.
  EXPECT_EQ(ctx->lastError, 30030);
  g_encoderResult = 0;

  const CSSM_DATA data = data_of(content);
  CSSM_DATA result{0, nullptr};
  EXPECT_EQ(T_MakeSignatureForCert(nullptr, 1, nullptr, 0, nullptr, nullptr, &data, &result),
            60000);
  ctx->verifyCtx = nullptr;
  EXPECT_EQ(make(1, Bytes{}), 60000);
  // Put back so that the last call fails for the missing services alone, as both causes give
  // 60000.
  ctx->verifyCtx = reinterpret_cast<T_VERIFY_CONTEXT*>(&record);
  T_SetSignedDataServices(nullptr);
  EXPECT_EQ(make(1, Bytes{}), 60000);
}

}  // namespace
}  // namespace facade_test
