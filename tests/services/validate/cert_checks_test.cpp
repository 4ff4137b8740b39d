// The checks of one certificate against its issuer, on the test PKI: the
// signatures over the decoded bytes, the validity period, the issuer and
// key-identifier matches, revocation with both reason tables, and the
// per-certificate step.
#include <gtest/gtest.h>

#include "services/validate/cert_checks.h"
#include "services/validate/cert_signature.h"
#include "services/validate/path_cert_check.h"
#include "services/validate/revocation.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

using CertChecks = ValidateTest;

// The table takes self-signed, CA and user certificates. A result of 1 means that the signature
// verifies; failures are error codes, 50008 for a certificate and 50009 for a CRL, so a caller
// must compare with 1 and not test for nonzero.
TEST_F(CertChecks, SignaturesVerifyUnderTheIssuerOnlyOverTheSignedBytes) {
  const std::pair<const char*, const char*> issued[] = {
      {"npki-root", "npki-root"},    {"yessign-ca", "npki-root"},  {"user01-sign", "yessign-ca"},
      {"user03-sign", "yessign-ca"}, {"user11-sign", "travo-ca"},  {"user12-sign", "travo-ca"},
      {"gpki01-sign", "gpki-ca"},    {"user21-sign", "policy-ca"},
  };
  for (const auto& [subject, issuer] : issued) {
    SCOPED_TRACE(subject);
    auto c = cert(subject);
    auto i = cert(issuer);
    ASSERT_TRUE(c && i);
    EXPECT_EQ(TI_VerifyCertSignature(&vc_, c.get(), i.get()), 1);
    asn1::Octets& tbs = c->tbsCertificate.raw.bytes;
    // One bit of the kept encoding changes while the decoded fields stay as they were. The failure
    // that follows shows that the signature is checked over these bytes and not over the fields
    // encoded again.
    tbs.mutable_data()[tbs.size() - 1] ^= 1;
    EXPECT_EQ(TI_VerifyCertSignature(&vc_, c.get(), i.get()), 50008);
  }
  auto user = cert("user01-sign");
  EXPECT_EQ(TI_VerifyCertSignature(&vc_, user.get(), cert("travo-ca").get()), 50008)
      << "another CA's key";
  // A missing issuer is 50001 here, whereas the per-certificate step below reports 50008 for it.
  EXPECT_EQ(TI_VerifyCertSignature(&vc_, user.get(), nullptr), 50001);

  auto list = crl("yessign-crl");
  EXPECT_EQ(TI_VerifyCrlSignature(&vc_, list.get(), cert("yessign-ca").get()), 1);
  EXPECT_EQ(TI_VerifyCrlSignature(&vc_, list.get(), cert("npki-root").get()), 50009);
  EXPECT_EQ(TI_VerifyCrlSignature(&vc_, crl("npki-root-arl").get(), cert("npki-root").get()), 1);
}

// The two functions answer differently: T_IsCertTimeValid takes the encoded certificate and
// returns 1 or 0, T_CheckCertValidity takes the decoded body and returns 0 or -1.
TEST_F(CertChecks, ValidityPeriods) {
  const struct {
    const char* name;
    int valid;
  } cases[] = {{"user01-sign", 1}, {"user07-sign", 0}, {"user08-sign", 0}, {"npki-root", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes der = cert_bytes(c.name);
    const CSSM_DATA data = view(der);
    EXPECT_EQ(T_IsCertTimeValid(ctx_.get(), &data), c.valid);
    // The temporary that cert returns lives to the end of this statement, which is long enough for
    // the pointer into it.
    EXPECT_EQ(T_CheckCertValidity(&vc_, &cert(c.name)->tbsCertificate), c.valid ? 0 : -1);
  }
  // Well-formed DER, a SEQUENCE with the INTEGER 1, but no certificate, so it is the certificate
  // decoding that fails.
  Bytes garbage{0x30, 0x03, 0x02, 0x01, 0x01};
  CSSM_DATA data = view(garbage);
  EXPECT_EQ(T_IsCertTimeValid(ctx_.get(), &data), 0) << "what does not decode is not valid";
  EXPECT_EQ(ctx_->lastError, 50002);
  data = CSSM_DATA{0, nullptr};
  // An empty record returns the error code itself and not 0, so only 1 may be read as valid.
  EXPECT_EQ(T_IsCertTimeValid(ctx_.get(), &data), 50001);
}

TEST_F(CertChecks, IssuerMatchesByNameAndKeyIdentifiers) {
  auto user = cert("user01-sign");
  auto ca = cert("yessign-ca");
  auto other = cert("travo-ca");
  EXPECT_EQ(TI_CheckIssuerKeyId(&vc_, user.get(), ca.get()), 1);
  EXPECT_EQ(TI_CheckIssuerKeyId(&vc_, user.get(), other.get()), 0);
  EXPECT_EQ(T_MatchIssuerByAki(&vc_, ca.get(), cert("npki-root").get()), 1);
  EXPECT_EQ(T_MatchIssuerByAki(&vc_, user.get(), ca.get()), 1);
  EXPECT_EQ(T_MatchIssuerByAki(&vc_, user.get(), other.get()), 0);

  // An issuer whose serial only begins with the one the AKI names is another issuer.
  auto longer = cert("yessign-ca");
  // One byte more, with the original serial as its prefix: a comparison over the length of the
  // AKI's serial alone would still match.
  longer->tbsCertificate.serialNumber.bytes.push_back(0x01);
  EXPECT_EQ(T_MatchIssuerByAki(&vc_, user.get(), longer.get()), 0);
  auto shorter = cert("yessign-ca");
  // The opposite case, a serial that is a prefix of the one named. cert has to decode a new copy
  // on each call here; if this were the object lengthened above, pop_back would restore the serial
  // and the match would succeed.
  shorter->tbsCertificate.serialNumber.bytes.pop_back();
  EXPECT_EQ(T_MatchIssuerByAki(&vc_, user.get(), shorter.get()), 0);
  EXPECT_EQ(T_MatchCrlAki(&vc_, crl("yessign-crl").get(), user.get()), 1);
  EXPECT_EQ(T_MatchCrlAki(&vc_, crl("travo-crl").get(), user.get()), 0);
}

TEST_F(CertChecks, RevocationByReasonForEndAndCaCertificates) {
  const struct {
    const char* cert;
    const char* crl;
    int caWord;
    // 1 is revoked, 0 is not on the list, and -1 means that the CRL could not be used, as with the
    // stale one.
    int result;
    int code;
  } cases[] = {
      {"user01-sign", "yessign-crl", 0, 0, 0},
      {"user04-sign", "yessign-crl", 0, 1, 50052},   // keyCompromise
      {"user05-sign", "yessign-crl", 0, 1, 50051},   // certificateHold
      {"user06-sign", "yessign-crl", 0, 1, 50010},   // no reason code
      {"user06-sign", "yessign-crl", 1, 1, 50010},   // no reason code, CA table alike
      {"revoked-ca", "npki-root-arl", 1, 1, 50096},  // keyCompromise of a CA
      {"yessign-ca", "npki-root-arl", 1, 0, 0},
      {"user04-sign", "yessign-crl-stale", 0, -1, 50027},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " on " + c.crl);
    // Selects the reason table: keyCompromise is 50052 for an end certificate and 50096 for a CA.
    vc_.caCertWord = c.caWord;
    // The error and the time are cleared before each call, so that a row expecting none does not
    // see what a revoked row left behind.
    ctx_->lastError = 0;
    vc_.revocationTime[0] = '\0';
    EXPECT_EQ(TI_CheckRevocation(&vc_, crl(c.crl).get(), cert(c.cert).get()), c.result);
    EXPECT_EQ(ctx_->lastError, c.code);
    // A revocation writes a time text of 19 characters; the other results leave it empty.
    EXPECT_EQ(std::string(vc_.revocationTime).size(), c.result == 1 ? 19u : 0u);
  }
  // A serial that only begins with a revoked one is not revoked.
  auto longer = cert("user04-sign");
  // The added zero byte at the end makes a different, larger number, so the lengths must be
  // compared along with the bytes.
  longer->tbsCertificate.serialNumber.bytes.push_back(0x00);
  EXPECT_EQ(TI_CheckRevocation(&vc_, crl("yessign-crl").get(), longer.get()), 0);
}

TEST_F(CertChecks, ReasonTables) {
  // The index is the CRL reason code of X.509: 1 is keyCompromise, 6 is certificateHold. Code 7 is
  // unassigned there and gets the table's general value, 50010 or 50103, as code 9 does.
  const int end[] = {50106, 50052, 50104, 50053, 50105, 50054, 50051, 50010, 50107, 50010};
  const int ca[] = {50101, 50096, 50099, 50097, 50100, 50098, 50095, 50103, 50102, 50103};
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(TI_RevocationCode(r, 0), end[r]) << r;
    EXPECT_EQ(TI_RevocationCode(r, 1), ca[r]) << r;
  }
  // -1 gives 50010 even with the CA table, in line with the user06-sign rows above. Treating a
  // missing reason as code 0 would give 50101 instead.
  EXPECT_EQ(TI_RevocationCode(-1, 1), 50010);
}

TEST_F(CertChecks, PerCertificateStep) {
  vc_.crlCheckOp = 0;
  // The rows also fix the order of checks. user01-sign under travo-ca has a signature that fails
  // as well, yet 50011 is expected, so the names are compared first. Kind 0 is the root, 1 a CA
  // and 2 an end certificate.
  const struct {
    const char* cert;
    const char* issuer;
    const char* crl;
    int kind;
    int usage;
    int crlOption;
    int expected;
  } cases[] = {
      {"user01-sign", "yessign-ca", "yessign-crl", 2, 2, 0, 0},
      {"user01-km", "yessign-ca", "yessign-crl", 2, 1, 0, 0},
      {"user01-sign", "yessign-ca", "yessign-crl", 2, 3, 0, 50023},  // no such usage
      {"user04-sign", "yessign-ca", "yessign-crl", 2, 2, 0, 50052},
      {"user04-sign", "yessign-ca", "yessign-crl", 2, 2, 2, 0},    // no revocation check
      {"user04-sign", "yessign-ca", "travo-crl", 2, 2, 0, 50009},  // CRL of another CA
      {"user01-sign", "yessign-ca", nullptr, 2, 2, 0, 50009},      // option 0 needs one too
      {"user01-sign", "yessign-ca", nullptr, 2, 2, 1, 50009},      // option 1 needs one
      {"user07-sign", "yessign-ca", "yessign-crl", 2, 2, 0, 50007},
      {"user01-sign", "travo-ca", nullptr, 2, 2, 2, 50011},  // names do not chain
      {"yessign-ca", "npki-root", "npki-root-arl", 1, 2, 0, 0},
      {"revoked-ca", "npki-root", "npki-root-arl", 1, 2, 0, 50096},
      {"npki-root", "npki-root", "npki-root-arl", 0, 2, 0, 0},
      {"user01-sign", nullptr, nullptr, 2, 2, 2, 50008},  // no issuer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    vc_.crlCheckOp = c.crlOption;
    // Only kind 2 uses the table for end certificates, which is why revoked-ca gives 50096 and
    // user04-sign 50052.
    vc_.caCertWord = c.kind == 2 ? 0 : 1;
    // Set for each row, so that no row depends on what an earlier call did to the limit.
    vc_.policy.maxPathLength = 1000;
    auto issuer = c.issuer ? cert(c.issuer) : nullptr;
    auto list = c.crl ? crl(c.crl) : nullptr;
    EXPECT_EQ(
        TI_CheckPathCert(&vc_, c.kind, c.usage, cert(c.cert).get(), issuer.get(), 3, list.get()),
        c.expected);
    // The loop does not clear lastError, and a row expecting 0 follows one that fails with 50052,
    // so this holds only if the step drops the older error.
    EXPECT_EQ(ctx_->lastError, c.expected);
  }
}

}  // namespace
}  // namespace validate_test
