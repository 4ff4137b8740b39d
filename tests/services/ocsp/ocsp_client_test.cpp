// Validation by OCSP against real answers (openssl ocsp over HTTP and TCP)
// and against answers with one fault each, which must all fail.
#include "ocsp_fixture.h"

#include "env/result.h"

namespace {

using ocsp_test::Bytes;
using ocsp_test::g_path;

class OcspClient : public ocsp_test::OcspFixture {};

TEST_F(OcspClient, OpensslAnswersOverEveryTransport) {
  TK_SKIP_WITHOUT_PEERS();
  struct Case {
    const char* scenario;
    char protocol;
    char method;
  };
  const Case cases[] = {
      {"ocsp-openssl-http", 'H', 'P'},
      {"ocsp-openssl-http", 'H', 'G'},
      {"ocsp-openssl-tcp", 'T', 'N'},
      {"ocsp-openssl-ca-signed", 'H', 'P'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.method);
    const tk_test::FaultServer server(c.scenario);
    use(server, c.protocol);
    vc_.ocsp.method = c.method;
    // The end certificates of the yessign CA as its CRL lists them.
    const auto list = certs({"user01-sign", "user04-sign", "user05-sign", "user06-sign"});
    EXPECT_EQ(T_ValidateCertsByOcsp(ctx_.get(), list->head, nullptr, nullptr, 2), 0);
    EXPECT_EQ(list->statuses(), (std::vector<int>{0, 50052, 50051, 50010}));
    const auto one = certs({"user04-sign"});
    EXPECT_EQ(T_ValidateCertsByOcsp(ctx_.get(), one->head, nullptr, nullptr, 2), 50052);
    const std::vector<Bytes> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    const std::string wire(requests.back().begin(), requests.back().end());
    // Four certificates make a request too long for GET; one does not.
    if (c.method == 'G') {
      EXPECT_EQ(wire.rfind("GET /", 0), 0u);
    }
    EXPECT_TRUE(g_path.locally_validated.empty());
  }
}

// Every one of these answers is wrong in one way and must not pass.
TEST_F(OcspClient, FaultyAnswersFail) {
  TK_SKIP_WITHOUT_PEERS();
  const std::vector<std::string> one = {"user01-sign"};
  const std::vector<std::string> two = {"user01-sign", "user02-sign"};
  struct Case {
    const char* scenario;
    std::vector<std::string> asked;
    int code;
  };
  const Case cases[] = {
      {"ocsp-built-good", two, 0},  // the builder itself is sound
      {"ocsp-wrong-nonce", one, 50068},    {"ocsp-no-nonce", one, 50068},
      {"ocsp-stale", one, 50077},          {"ocsp-past-next-update", one, 50077},
      {"ocsp-extra-response", one, 2},     {"ocsp-missing-response", two, 2},
      {"ocsp-reordered", two, 50069},      {"ocsp-wrong-serial", one, 50069},
      {"ocsp-short-key-hash", one, 50069}, {"ocsp-version-2", one, 50071},
      {"ocsp-bad-signature", one, 50008},  {"ocsp-not-basic", one, 50070},
      {"ocsp-no-certs", one, 50077},       {"ocsp-not-ocsp-signer", one, 50077},
      {"ocsp-other-ca", one, 50077},       {"ocsp-self-signed", one, 50077},
      {"ocsp-status-1", one, 50072},       {"ocsp-status-5", one, 50075},
      {"ocsp-status-6", one, 50076},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const tk_test::FaultServer server(c.scenario);
    use(server);
    const auto list = certs(c.asked);
    EXPECT_EQ(T_ValidateCertsByOcsp(ctx_.get(), list->head, nullptr, nullptr, 2), c.code);
    const std::vector<int> expected(c.asked.size(), c.code == 0 ? 0 : T_ERR_OCSP_FAILED);
    EXPECT_EQ(list->statuses(), expected);
    EXPECT_TRUE(g_path.locally_validated.empty());
  }
}

// internalError, tryLater and an unreachable responder: the certificates
// are validated here instead, and the options that validation changes are
// put back afterwards.
TEST_F(OcspClient, NoAnswerMeansLocalValidation) {
  TK_SKIP_WITHOUT_PEERS();
  g_path.disturb_options = true;
  for (const char* scenario : {"ocsp-status-2", "ocsp-status-3", "early-close-tcp", "refused"}) {
    SCOPED_TRACE(scenario);
    std::unique_ptr<tk_test::FaultServer> server;
    if (std::string(scenario) == "early-close-tcp") {
      server = std::make_unique<tk_test::FaultServer>("early-close");
      use(*server, 'T');
    } else if (std::string(scenario) == "refused") {
      server = std::make_unique<tk_test::FaultServer>("http-ok");
      use(*server);
      server.reset();  // nobody listens there any more
    } else {
      server = std::make_unique<tk_test::FaultServer>(scenario);
      use(*server);
    }
    vc_.crlCheckOp = 2;
    vc_.pathValidationOp = 1;
    vc_.keyUsageCheckOff = 0;
    vc_.publicCaFlag = 0;
    g_path.locally_validated.clear();
    // Passed: each certificate good. Failed: the last validation's code,
    // and no certificate counts as good.
    for (const int local : {0, 50010}) {
      g_path.local_result = local;
      const auto list = certs({"user01-sign", "user02-sign"});
      EXPECT_EQ(T_ValidateCertsByOcsp(ctx_.get(), list->head, nullptr, nullptr, 2), local);
      const int status = local == 0 ? 0 : T_ERR_OCSP_FAILED;
      EXPECT_EQ(list->statuses(), (std::vector<int>{status, status}));
    }
    // Each certificate twice when its usage fails: with it, then as encryption.
    EXPECT_EQ(g_path.locally_validated.size(), 2u + 4u);
    EXPECT_EQ(vc_.crlCheckOp, 2);
    EXPECT_EQ(vc_.pathValidationOp, 1);
    EXPECT_EQ(vc_.keyUsageCheckOff, 0);
    EXPECT_EQ(vc_.publicCaFlag, 0);
  }
}

// A "good" answer for a certificate whose own signature does not hold
// (a forgery naming a real CA and a real serial) is not believed.
TEST_F(OcspClient, ForgedCertificateFailsDespiteAGoodAnswer) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("ocsp-built-good");
  use(server);
  Bytes forged = ocsp_test::cert_bytes("user01-sign");
  forged[forged.size() - 5] ^= 0x01;  // inside the signature
  CSSM_DATA d = ocsp_test::data_of(forged);
  CertList list{ctx_.get()};
  ASSERT_EQ(T_AddOcspCert(ctx_.get(), "forged", &d, &list.head), 0);
  EXPECT_EQ(T_ValidateCertsByOcsp(ctx_.get(), list.head, nullptr, nullptr, 2), 50008);
  EXPECT_EQ(list.statuses(), std::vector<int>{50008});
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(OcspClient, SignedRequestsCarryTheSignerAndVerify) {
  TK_SKIP_WITHOUT_PEERS();
  const tk_test::FaultServer server("ocsp-openssl-http");
  use(server);
  vc_.ocsp.signBool = 'T';
  const auto list = certs({"user01-sign"});
  // Without the signer's key the request is not made.
  EXPECT_EQ(T_ValidateCertsByOcsp(ctx_.get(), list->head, nullptr, nullptr, 2), 50067);
  EXPECT_TRUE(server.requests().empty());
  const Bytes signer = ocsp_test::cert_bytes("user01-sign");
  const Bytes key = ocsp_test::key_bytes("user01-sign");
  CSSM_DATA cert_data = ocsp_test::data_of(signer), key_data = ocsp_test::data_of(key);
  EXPECT_EQ(T_ValidateCertsByOcsp(ctx_.get(), list->head, &cert_data, &key_data, 2), 0);
  const std::vector<Bytes> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Bytes& wire = requests[0];
  const std::string text(wire.begin(), wire.end());
  const std::size_t body = text.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  const auto request = asn1::decode<asn1::OCSPRequest>(std::span(wire).subspan(body + 4), nullptr);
  ASSERT_TRUE(request);
  ASSERT_TRUE(request->optionalSignature && request->optionalSignature->certs);
  EXPECT_EQ(request->optionalSignature->certs->front().raw.bytes, signer);
  ASSERT_TRUE(request->tbsRequest.requestorName);
  const auto signer_cert = asn1::decode<asn1::Certificate>(signer, nullptr);
  EXPECT_EQ(tk::ocsp::verify_with_key(ctx_.get(), signer_cert->tbsCertificate.subjectPublicKeyInfo,
                                      request->optionalSignature->signatureAlgorithm,
                                      request->tbsRequest.raw.bytes,
                                      request->optionalSignature->signature),
            0);
  // The nonce and acceptableResponses, in that order, not critical.
  const auto& ext = *request->tbsRequest.requestExtensions;
  ASSERT_EQ(ext.size(), 2u);
  EXPECT_EQ(ext[0].extnID, asn1::Oid(asn1::oids::kOcspNonce));
  EXPECT_EQ(ext[0].extnValue.size(), 20u);
  EXPECT_EQ(ext[1].extnID, asn1::Oid(asn1::oids::kOcspAcceptableResponses));
}

TEST_F(OcspClient, CertListKeepsOneEntryPerName) {
  const Bytes a = ocsp_test::cert_bytes("user01-sign");
  CSSM_DATA d = ocsp_test::data_of(a);
  CertList list{ctx_.get()};
  EXPECT_EQ(T_AddOcspCert(ctx_.get(), "n", &d, &list.head), 0);
  EXPECT_EQ(T_AddOcspCert(ctx_.get(), "n", &d, &list.head), 0);
  EXPECT_EQ(T_AddOcspCert(ctx_.get(), "m", &d, &list.head), 0);
  EXPECT_EQ(list.statuses().size(), 2u);
  CSSM_DATA none{};
  EXPECT_EQ(T_AddOcspCert(ctx_.get(), "x", &none, &list.head), 60001);
  EXPECT_EQ(T_AddOcspCert(ctx_.get(), "x", &d, nullptr), 50001);
}

}  // namespace
