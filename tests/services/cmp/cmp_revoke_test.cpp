// Revocation and suspension (rr/rp) against the CMP test CA, which decodes
// the request with pyasn1-modules' RFC 4210 types, checks its signature
// with the key of the certificate it names, and keeps what it revoked in a
// CRL that `openssl verify -crl_check` reads.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "cmp_ca_fixture.h"
#include "services/cmp/cmp_texts.h"

namespace cmp_test {
namespace {

// Runs revocation and hold requests against a test CA and checks the client's result, the CA's log
// and the CRL it publishes. revoke_setup frees the previous run and builds a new request around
// user01's certificate; revoke() then asks for the key policy and sends the request over the same
// session_, leaving the outcome in result_. The request borrows the buffer of serial_, so
// release_current has to drop that pointer before the blocks and the request go.
class CmpRevokeTest : public CmpCaTest {
 protected:
  // A request for user01's signing certificate, signed with `keyOf`'s key.
  void revoke_setup(int mode, const char* reason, const char* keyOf = "user01-sign") {
    T_CmpFreeContext(ctx_.get(), &request_, &session_, &result_);
    // The blocks go before the structs are zeroed below; the other way round their pointers would
    // be lost and the key would never be wiped.
    release_current();
    request_ = T_CMP_REQUEST{};
    session_ = T_CMP_SESSION{};
    result_ = T_CMP_RESULT{};
    // Zeroing leaves 0, which is a valid descriptor number, so "no connection" has to be set
    // explicitly.
    session_.socket = -1;
    request_.kind = T_CMP_KIND_REVOKE;
    request_.revoke.mode = static_cast<uint8_t>(mode);
    tk::cmp::copy_text(request_.revoke.reason, reason);
    T_CMP_USER_CERTS& cur = request_.revoke.current;
    // A failed ASSERT returns from this helper only; the calling test goes on with a half-built
    // request.
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signCert, pki_bytes("certs/user01-sign.der")));
    // The certificate stays user01's whatever keyOf says, so another name gives a request whose
    // signature does not match the certificate it names.
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signKey, private_key_octets(keyOf)));
    T_CERT_TEXT_INFO info{};
    ASSERT_EQ(T_GetCertTextInfo(ctx_.get(), &cur.signCert, &info), 0);
    tk::cmp::copy_text(cur.subjectDn, info.subject);
    tk::cmp::copy_text(cur.issuerDn, info.issuer);
    // Copied to a member because the request keeps a bare pointer to the text, and info ends with
    // this function.
    serial_ = info.serialNumber;
    cur.signSerial = serial_.data();
    cur.signSerialLength = static_cast<uint16_t>(serial_.size());
  }
  void release_current() {
    T_CMP_USER_CERTS& cur = request_.revoke.current;
    cur.signSerial = nullptr;  // serial_ owns it
    tk::cmp::wipe_block(ctx_.get(), &cur.signCert);
    tk::cmp::wipe_block(ctx_.get(), &cur.signKey);
  }
  void TearDown() override {
    release_current();
    CmpCaTest::TearDown();
  }

  int revoke() {
    // A separate code, so that an expected -1 can only come from the revocation call and not from
    // a failed key policy.
    if (T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_) != 0) return -100;
    return T_CmpRevokeCert(ctx_.get(), &request_, &session_, &result_);
  }

  // The serial as the CA logs it (lower-case hex without leading zeros).
  std::string serial_hex() const { return lower(serial_.substr(serial_.find_first_not_of('0'))); }

  // `openssl verify -crl_check` of user01 against the CA's CRL.
  std::string openssl_crl_verdict(const std::string& crl) {
    const std::string pem = tmp_.file("crl.pem"), root = tmp_.file("root.pem"),
                      ca = tmp_.file("ca.pem"), user = tmp_.file("user.pem");
    const std::string to_pem = "openssl %s -inform DER -in '%s' -out '%s' 2>/dev/null";
    char cmd[2048];
    const std::pair<std::string, std::string> files[] = {
        {"crl", crl},
        {"x509", tk_test::data_path("pki/certs/npki-root.der")},
        {"x509", tk_test::data_path("pki/certs/yessign-ca.der")},
        {"x509", tk_test::data_path("pki/certs/user01-sign.der")}};
    // Parallel to files: outs[i] receives the PEM form of files[i], so both lists must keep the
    // same order.
    const std::string outs[] = {pem, root, ca, user};
    for (int i = 0; i < 4; ++i) {
      std::snprintf(cmd, sizeof cmd, to_pem.c_str(), files[i].first.c_str(),
                    files[i].second.c_str(), outs[i].c_str());
      // Starts with neither "ok " nor "refused ", so a failed conversion cannot pass for a refusal
      // in the caller's check.
      if (std::system(cmd) != 0) return "no pem";
    }
    const std::string out = tmp_.file("verdict.txt");
    // -crl_check looks up only the end certificate, so the issuing CA's CRL is enough and the root
    // needs none.
    std::snprintf(cmd, sizeof cmd,
                  "openssl verify -crl_check -CAfile '%s' -untrusted '%s' -CRLfile '%s' '%s' "
                  ">'%s' 2>&1",
                  root.c_str(), ca.c_str(), pem.c_str(), user.c_str(), out.c_str());
    const int rc = std::system(cmd);
    std::ifstream f(out);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return (rc == 0 ? "ok " : "refused ") + text;
  }

  std::string serial_;
};

struct Granted {
  int mode;
  const char* reason;  // the request's
  const char* logged;  // the reason the CA read
  const char* text;
};

TEST_F(CmpRevokeTest, TheCaRevokesWhatTheSetsOwnKeyAsks) {
  TK_SKIP_WITHOUT_PEERS();
  const Granted cases[] = {
      {T_CMP_REVOKE_CERT, "keyCompromise", "keyCompromise", tk::cmp::kTextRevoked},
      {T_CMP_REVOKE_CERT, "cessationOfOperation", "cessationOfOperation", tk::cmp::kTextRevoked},
      {T_CMP_REVOKE_CERT, "", "-", tk::cmp::kTextRevoked},
      // A suspension is certificateHold whatever the text.
      {T_CMP_REVOKE_HOLD, "keyCompromise", "certificateHold", tk::cmp::kTextHeld},
  };
  for (const Granted& g : cases) {
    SCOPED_TRACE(std::string(g.reason) + " " + std::to_string(g.mode));
    // Named after the logged reason because that differs in each case, while "keyCompromise" is
    // requested twice; each case thus reads a CRL from its own folder.
    const std::string folder = tmp_.file("revocations-" + std::string(g.logged));
    start({"--revocations", folder});
    revoke_setup(g.mode, g.reason);
    ASSERT_EQ(revoke(), 0) << result_.message;
    EXPECT_EQ(result_.status, 0);
    EXPECT_STREQ(result_.message, g.text);
    EXPECT_EQ(session_.socket, -1) << "RFC 4210 confirms no revocation";
    EXPECT_EQ(result_.transactionId.Length, 16u);
    // The key policy request names the key by the characters of the serial text, the revocation by
    // its number: a serial text "0A" is logged here as 3041 and below as a.
    EXPECT_TRUE(logged("genm kid " + tk_test::to_hex(tk_test::bytes_of(serial_))));
    EXPECT_TRUE(logged("rr 1 serial " + serial_hex() + " reason " + g.logged));
    EXPECT_TRUE(logged("rr signature ok 1.2.840.113549.1.1.5"));
    EXPECT_TRUE(logged("revoked " + serial_hex() + " " + g.logged));
    expect_openssl_parses_requests();
    const std::string verdict = openssl_crl_verdict(folder + "/yessign-crl.crl");
    EXPECT_EQ(verdict.rfind("refused ", 0), 0u) << verdict;
    // openssl also refuses for other reasons, such as a missing issuer or an expired CRL, so the
    // prefix alone would not prove the revocation. A held certificate gets this verdict too.
    EXPECT_NE(verdict.find("certificate revoked"), std::string::npos) << verdict;
  }
}

// One CA for the whole story: it knows what it revoked.
TEST_F(CmpRevokeTest, TheCaRefusesWhatItCannotRevoke) {
  TK_SKIP_WITHOUT_PEERS();
  start({});
  struct Step {
    int mode;
    const char* key;
    int result;
    const char* refusal;  // the CA's text, or null when granted
  };
  // The order matters, as each step meets the state left by the ones before. The hold in the
  // second step also shows that the badly signed first request changed nothing.
  const Step steps[] = {
      {T_CMP_REVOKE_CERT, "user02-sign", -1, "signature does not verify"},
      {T_CMP_REVOKE_HOLD, "user01-sign", 0, nullptr},
      {T_CMP_REVOKE_HOLD, "user01-sign", -1, "certificate already on hold"},
      {T_CMP_REVOKE_CERT, "user01-sign", 0, nullptr},  // a held certificate may go for good
      {T_CMP_REVOKE_CERT, "user01-sign", -1, "certificate already revoked"},
      {T_CMP_REVOKE_HOLD, "user01-sign", -1, "certificate already revoked"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.key) + " " + std::to_string(s.mode));
    revoke_setup(s.mode, "keyCompromise", s.key);
    EXPECT_EQ(revoke(), s.result) << result_.message;
    if (s.refusal == nullptr) {
      EXPECT_EQ(result_.status, 0);
      continue;
    }
    // The prefix follows what was asked, not the certificate's state: the last step expects
    // kTextHoldRefused followed by "certificate already revoked".
    const char* prefix =
        s.mode == T_CMP_REVOKE_HOLD ? tk::cmp::kTextHoldRefused : tk::cmp::kTextRrRefused;
    EXPECT_EQ(std::string(result_.message), std::string(prefix) + s.refusal);
    EXPECT_EQ(result_.status, 2);
    EXPECT_EQ(session_.socket, -1);
  }
}

// With refusal set, text is what follows kTextRrRefused: "revoke-refuse" expects that prefix and
// then the CA's words, while "bad-nonce" expects kTextNonce alone.
struct Failure {
  const char* fault;
  const char* text;  // the whole text, or the prefix of a refusal
  bool refusal;
};

// Nothing but an accepted answer that the CA signed and that echoes the
// request counts as revoked.
TEST_F(CmpRevokeTest, AnswersThatFailKeepTheCertificate) {
  TK_SKIP_WITHOUT_PEERS();
  const Failure failures[] = {
      {"revoke-refuse", "revocation refused by the test CA", true},
      {"revoke-error", "revocation error of the test CA", true},
      {"rp-bad-signature", tk::cmp::kTextProtSignature, false},
      {"bad-nonce", tk::cmp::kTextNonce, false},
      {"rp-wrong-txid", tk::cmp::kTextTransaction, false},
      {"rp-other-cert", tk::cmp::kTextRevokedOther, false},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.fault);
    start({"--fault", f.fault});
    revoke_setup(T_CMP_REVOKE_CERT, "affiliationChanged");
    EXPECT_EQ(revoke(), -1);
    const std::string want =
        f.refusal ? std::string(tk::cmp::kTextRrRefused) + f.text : std::string(f.text);
    EXPECT_EQ(std::string(result_.message), want);
    // The same status as a refusal by the CA, even where the client itself rejects the answer.
    EXPECT_EQ(result_.status, 2);
    EXPECT_EQ(session_.socket, -1);
  }
}

TEST_F(CmpRevokeTest, RequestsThatCannotBeMadeSendNothing) {
  TK_SKIP_WITHOUT_PEERS();
  start({});
  // The reason is plain text until the body is encoded, hence a body error here and not an input
  // error.
  revoke_setup(T_CMP_REVOKE_CERT, "notAReason");
  EXPECT_EQ(revoke(), T_ERR_CMP_BODY);
  revoke_setup(3, "");
  EXPECT_EQ(revoke(), T_ERR_CMP_INPUT);
  revoke_setup(T_CMP_REVOKE_CERT, "");
  tk::cmp::wipe_block(ctx_.get(), &request_.revoke.current.signKey);
  EXPECT_EQ(revoke(), T_ERR_CMP_INPUT);
  revoke_setup(T_CMP_REVOKE_CERT, "");
  // Called directly, without revoke(), so session_.socket is still the -1 from the setup.
  EXPECT_EQ(T_CmpRevokeCert(ctx_.get(), &request_, &session_, &result_), T_ERR_CMP_INPUT)
      << "no connection of a key policy";
  request_.kind = T_CMP_KIND_UPDATE;
  EXPECT_EQ(T_CmpRevokeCert(ctx_.get(), &request_, &session_, &result_), T_ERR_CMP_INPUT);
  // One CA has served every call above, so this single look at its log covers them all.
  EXPECT_EQ(logged_value("msg rr "), "");
}

}  // namespace
}  // namespace cmp_test
