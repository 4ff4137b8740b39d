// Which responder a request goes to, and requests by CertID values.
#include "ocsp_fixture.h"

#include "env/result.h"

namespace {

using ocsp_test::Bytes;

// select_responder leaves its choice in the host, port and path of the context's OCSP settings,
// apart from the defHost group it may copy from. The helpers turn that choice, or the error code,
// into one string, so a single comparison covers all of it.
class OcspResponder : public ocsp_test::OcspFixture {
 protected:
  // "host:port path" of the choice for a certificate, or "rc=<code>".
  std::string chosen_for(const std::string& cert) {
    const Bytes der = ocsp_test::cert_bytes(cert);
    CSSM_DATA d = ocsp_test::data_of(der);
    // The request only borrows: entry points to d, and d to the bytes of der. All three must live
    // until chosen() returns.
    T_OCSP_CERT_ENTRY entry{nullptr, &d, 0, nullptr};
    T_OCSP_REQUEST req{};
    req.mode = T_OCSP_MODE_CERTS;
    req.certs = &entry;
    return chosen(req);
  }
  std::string chosen_for_dn(const char* dn) {
    T_OCSP_CERT_ID_SOURCE id{};
    // The structure starts zeroed and its last byte is never written, so a name cut off here still
    // ends in a null.
    std::strncpy(id.dn, dn, sizeof id.dn - 1);
    T_OCSP_REQUEST req{};
    req.mode = T_OCSP_MODE_CERT_IDS;
    req.certIds = &id;
    return chosen(req);
  }
  std::string chosen(const T_OCSP_REQUEST& req) {
    const int rc = tk::ocsp::select_responder(ctx_.get(), req);
    if (rc != 0) return "rc=" + std::to_string(rc);
    return std::string(vc_.ocsp.host) + ":" + std::to_string(vc_.ocsp.port) + " " + vc_.ocsp.path;
  }
  void set_default(const char* host, int port, const char* path) {
    std::strcpy(vc_.ocsp.defHost, host);
    std::strcpy(vc_.ocsp.defPath, path);
    vc_.ocsp.defPort = port;
  }
};

TEST_F(OcspResponder, ChoiceByAiaListAndDefault) {
  set_default("default.test", 8080, "/def");
  T_AddOcspServer(ctx_.get(), "yessign", "listed.test", 4000, "/listed");
  // An entry added without a path is asked at "/OCSPServer", as the SignKorea check below expects.
  T_AddOcspServer(ctx_.get(), "SignKorea", "sk.test", 4001, nullptr);
  struct Case {
    int yessign;
    const char* cert;
    const char* expected;
  };
  // An AIA address wins in either mode. Without one, the list entry for the issuing CA is taken,
  // then the default. With yessignWord 1 the list is passed over, so user01 moves from listed.test
  // to default.test.
  const Case cases[] = {
      // user03 names its responder in its AIA; user01 has none.
      {0, "user03-sign", "ocsp.yessign.test:4612 /OCSPServer"},
      {0, "user01-sign", "listed.test:4000 /listed"},
      {0, "user21-sign", "default.test:8080 /def"},  // CrossCert is not listed
      {1, "user03-sign", "ocsp.yessign.test:4612 /OCSPServer"},
      {1, "user01-sign", "default.test:8080 /def"},
      {1, "user21-sign", "default.test:8080 /def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " yessign " + std::to_string(c.yessign));
    vc_.ocsp.yessignWord = c.yessign;
    EXPECT_EQ(chosen_for(c.cert), c.expected);
  }
  // With only a name there is no AIA to read, and the o= part picks the list entry. yessignWord is
  // still 1 from the last case, yet the list is used: for these requests it is yessignServer 'T'
  // that turns the list off, as the next check shows.
  EXPECT_EQ(chosen_for_dn("cn=x,o=SignKorea,c=KR"), "sk.test:4001 /OCSPServer");
  EXPECT_EQ(chosen_for_dn("cn=x,o=CrossCert,c=KR"), "default.test:8080 /def");
  vc_.ocsp.yessignServer = 'T';
  EXPECT_EQ(chosen_for_dn("cn=x,o=SignKorea,c=KR"), "default.test:8080 /def");
  // Without a default responder there is nowhere to ask.
  set_default("", 0, "");
  // Both switches go back so that the list is consulted again. It has no entry for the CA of
  // user21, and the default is now empty, hence 50066.
  vc_.ocsp.yessignServer = 'F';
  vc_.ocsp.yessignWord = 0;
  EXPECT_EQ(chosen_for("user21-sign"), "rc=50066");
  Bytes broken = ocsp_test::cert_bytes("user01-sign");
  // Forty bytes cut the certificate short of the length its header states, so it cannot be
  // decoded. The result is 50002 and not 50066, although there is still no default responder.
  broken.resize(40);
  CSSM_DATA d = ocsp_test::data_of(broken);
  T_OCSP_CERT_ENTRY entry{nullptr, &d, 0, nullptr};
  T_OCSP_REQUEST req{};
  req.mode = T_OCSP_MODE_CERTS;
  req.certs = &entry;
  EXPECT_EQ(chosen(req), "rc=50002");
}

// A request by CertID values (no certificates at hand): the answer's
// responder must chain to the trusted root and speak for the CA those
// values name.
TEST_F(OcspResponder, RequestByCertIdValues) {
  TK_SKIP_WITHOUT_PEERS();
  const auto user = asn1::decode<asn1::Certificate>(ocsp_test::cert_bytes("user04-sign"), nullptr);
  const auto ca = asn1::decode<asn1::Certificate>(ocsp_test::cert_bytes("yessign-ca"), nullptr);
  // A CertID names the issuer by two hashes: one over its encoded name, taken here from the user's
  // certificate, and one over its public key, taken from the CA's own certificate.
  std::vector<uint8_t> name;
  ASSERT_TRUE(asn1::encode(user->tbsCertificate.issuer, name, true));
  asn1::OctetString name_hash, key_hash;
  ASSERT_EQ(tk::ocsp::sha1(ctx_.get(), name, &name_hash), 0);
  ASSERT_EQ(
      tk::ocsp::sha1(ctx_.get(), ca->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey.bytes,
                     &key_hash),
      0);
  for (const char* scenario : {"ocsp-openssl-http", "ocsp-openssl-ca-signed", "ocsp-self-signed"}) {
    SCOPED_TRACE(scenario);
    const tk_test::FaultServer server(scenario);
    vc_.ocsp.yessignServer = 'T';
    use(server);
    T_OCSP_CERT_ID_SOURCE id{};
    std::strcpy(id.dn, "cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR");
    // data_of copies nothing, so both hashes and the decoded user certificate are kept outside the
    // loop and outlive each call.
    id.issuerNameHash = ocsp_test::data_of(name_hash);
    id.issuerKeyHash = ocsp_test::data_of(key_hash);
    id.serialNumber = ocsp_test::data_of(user->tbsCertificate.serialNumber.bytes);
    T_OCSP_REQUEST req{};
    req.mode = T_OCSP_MODE_CERT_IDS;
    req.certIds = &id;
    char* text = nullptr;
    const int rc = T_GetOcspStatus(ctx_.get(), &req, 2, &text);
    const tk_test::Block owned(text);
    const bool trusted = std::string(scenario) != "ocsp-self-signed";
    // A result of 0 means that the answer can be believed, not that the certificate is good: the
    // trusted answers here report it as revoked.
    EXPECT_EQ(rc, trusted ? 0 : T_ERR_OCSP_FAILED);
    EXPECT_EQ(req.resultKind, T_OCSP_RESULT_RESPONDER);
    // The responses are filled in even when the responder is not trusted, with the same status and
    // reason. A caller must therefore look at rc before using them.
    ASSERT_NE(req.responses, nullptr);
    EXPECT_EQ(req.responses->certStatus, T_OCSP_REVOKED);
    EXPECT_EQ(req.responses->reason, 1);
    EXPECT_EQ(Bytes(req.responses->serial, req.responses->serial + req.responses->serialLength),
              user->tbsCertificate.serialNumber.bytes);
    if (!trusted) {
      EXPECT_GT(std::strlen(text), 0u);  // the step that failed, in Korean
    }
    // Each pass has its own req, so its responses are released before the next scenario starts.
    T_FreeOcspSingleResponses(ctx_.get(), req.responses);
  }
}

}  // namespace
