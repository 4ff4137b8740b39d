// Replies of the test CA recorded once (tests/data/cmp/replies.txt, see
// cmp_replies.h) and processed here without it: the certificates, the
// key-management keys the CA encrypted, the key history, and every refusal
// and failed check, on every platform.
#include <algorithm>
#include <string_view>

#include "cmp_fixture.h"
#include "cmp_replies.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "services/cmp/cmp_store.h"

namespace cmp_test {
namespace {

using tk_test::VectorCase;

// Recorded CA replies are run through the client's three processing calls, and the outcome is
// compared with the scenario table and the recording. For each reply prepare() first rebuilds the
// request, session and result records, process() then picks the call for the request kind, and
// expect_taken() checks what an accepted reply left in the result. The later tests alter one
// circumstance after prepare(), so an accepted recording turns into a failure. The last fixture
// starts from a WTLS user certificate and tests the messages made with it instead of a reply.
const ReplyScenario* scenario(const std::string& name) {
  for (const ReplyScenario& s : kReplyScenarios)
    if (name == s.name) return &s;
  return nullptr;
}

// Wraps the CA certificate and then the root in one DER SEQUENCE, the form the result's caCerts is
// compared with byte for byte, so the order matters. The length takes the two-octet form 0x82,
// high octet first: 1300 octets of content give 30 82 05 14. That form fits contents of 256 to
// 65535 octets.
Bytes ca_list() {
  Bytes content = pki_bytes("certs/yessign-ca.der");
  const Bytes root = pki_bytes("certs/npki-root.der");
  content.insert(content.end(), root.begin(), root.end());
  Bytes out = {0x30, 0x82, static_cast<uint8_t>(content.size() >> 8),
               static_cast<uint8_t>(content.size())};
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

class CmpReplayTest : public CmpTest {
 protected:
  void SetUp() override {
    CmpTest::SetUp();
    cases_ = tk_test::load_vector_file(tk_test::data_path("cmp/replies.txt"));
  }

  // The reference points into cases_, so it holds as long as the vector is left alone. An unknown
  // name throws, because a reference has no value for "not found".
  const VectorCase& recorded(const std::string& name) const {
    for (const VectorCase& c : cases_)
      if (c.text("Name") == name) return c;
    throw std::runtime_error("no recorded reply " + name);
  }

  // The records as the client held them when the reply arrived.
  void prepare(const ReplyScenario& s, const VectorCase& c) {
    // The blocks of the previous reply are freed before the records are reset. Resetting first
    // would lose the pointers and leak what they held.
    T_CmpFreeContext(ctx_.get(), &request_, &session_, &result_);
    request_ = T_CMP_REQUEST{};
    session_ = T_CMP_SESSION{};
    result_ = T_CMP_RESULT{};
    // The reset leaves 0 here, which can be a real descriptor; -1 means no connection, also for
    // close_session() in TearDown.
    session_.socket = -1;
    request_.kind = static_cast<uint16_t>(s.kind);
    request_.deferConfirmation = 1;
    // An update is told by its mode and gets no codes. The other kinds need the reference number
    // and the authorisation code, from which the MAC of their replies is checked.
    if (s.kind == T_CMP_KIND_UPDATE)
      request_.update.mode = static_cast<uint8_t>(s.updateMode);
    else
      set_codes(kRef, kCode);
    tk::cmp::parse_key_policy(c.text("Policy"), &session_);
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &session_.caEncCert,
                                   pki_bytes("certs/yessign-cmp.der")));
    // The reply was made for this nonce. With any other, processing stops with kTextNonce, as a
    // case further down shows.
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &result_.senderNonce, c.bytes("Nonce")));
    ASSERT_TRUE(
        tk::cmp::set_block(ctx_.get(), &result_.signPrivateKey, private_key_octets(s.signSet)));
    // An empty set name leaves the key-management key unset, as for ip-ca-km, where the CA makes
    // the key, or kup-key, which has none.
    if (*s.kmSet != '\0') {
      ASSERT_TRUE(
          tk::cmp::set_block(ctx_.get(), &result_.kmPrivateKey, private_key_octets(s.kmSet)));
    }
  }

  // The kind is a parameter of its own and not read from the records, so that a test can process a
  // reply as another kind than it was recorded for. The view does not copy: the reply has to live
  // until the call returns.
  int process(int kind, const Bytes& reply) {
    const CSSM_DATA in = view(reply);
    switch (kind) {
      case T_CMP_KIND_ISSUE:
        return TI_CmpProcessIp(&cm_, &request_, &session_, &in, &result_);
      case T_CMP_KIND_RECOVERY:
        return TI_CmpProcessKrp(&cm_, &request_, &session_, &in, &result_);
      default:
        return TI_CmpProcessKup(&cm_, &request_, &session_, &in, &result_);
    }
  }

  void expect_taken(const ReplyScenario& s, const VectorCase& c) {
    EXPECT_EQ(bytes(result_.signCert), c.bytes("SignCert"));
    EXPECT_STREQ(result_.subjectDn, "cn=cmpuser,ou=AccreditedCA,o=yessign,c=KR");
    EXPECT_NE(result_.notBefore[0], '\0');
    EXPECT_NE(result_.notAfter[0], '\0');
    EXPECT_EQ(bytes(result_.caCerts), ca_list());
    EXPECT_EQ(result_.caNonce.Length, 16u);
    // Without a recorded key-management certificate none may appear in the result, and the key and
    // history checks below have nothing to compare.
    if (!c.has("KmCert")) {
      EXPECT_EQ(result_.kmCert.Data, nullptr);
      return;
    }
    EXPECT_EQ(bytes(result_.kmCert), c.bytes("KmCert"));
    EXPECT_EQ(bytes(result_.kmCertKey), c.bytes("KmCertKey"));
    // A recorded KmKey is the key that must have come out of the reply. Without one, the key that
    // prepare() put in has to be still there unchanged.
    EXPECT_EQ(bytes(result_.kmPrivateKey),
              c.has("KmKey") ? c.bytes("KmKey") : private_key_octets(s.kmSet));
    // Entries are counted from History0Cert up to the first missing number. The count is asserted
    // before the loop, so the loop reads no entry beyond those the result holds.
    int history = 0;
    while (c.has("History" + std::to_string(history) + "Cert")) ++history;
    ASSERT_EQ(result_.history.count, history);
    for (int i = 0; i < history; ++i) {
      const std::string prefix = "History" + std::to_string(i);
      EXPECT_EQ(bytes(result_.history.certs[i]), c.bytes(prefix + "Cert"));
      EXPECT_EQ(bytes(result_.history.keys[i]), c.bytes(prefix + "Key"));
    }
  }

  std::vector<VectorCase> cases_;
};

// Table and recordings are matched both ways: a recording without a scenario stops the test at
// once, and the final count shows a scenario without a recording.
TEST_F(CmpReplayTest, EveryRecordedReply) {
  int replayed = 0;
  for (const VectorCase& c : cases_) {
    const ReplyScenario* s = scenario(c.text("Name"));
    ASSERT_NE(s, nullptr) << c.where();
    SCOPED_TRACE(c.where() + " " + s->name);
    prepare(*s, c);
    EXPECT_EQ(process(s->kind, c.bytes("Reply")), s->result) << result_.message;
    // rfind() from position 0 is a prefix test. An empty text, as for ip-wrong-body, matches
    // whatever message there is.
    EXPECT_EQ(std::string(result_.message).rfind(s->text, 0), 0u) << result_.message;
    EXPECT_EQ(result_.status, s->status);
    EXPECT_EQ(session_.socket, -1);  // a deferred confirmation sends nothing
    if (s->result == 0) {
      expect_taken(*s, c);
    } else if (std::string_view(s->fault) != "no-km-cert-key") {
      EXPECT_EQ(result_.signCert.Data, nullptr);
    }
    ++replayed;
  }
  EXPECT_EQ(replayed, static_cast<int>(std::size(kReplyScenarios)));
}

// The recorded replies changed or read under other circumstances.
TEST_F(CmpReplayTest, RecordedRepliesThatMustFail) {
  // Each recording used here is accepted when replayed unchanged, so the one change a case makes
  // is what causes its failure. An empty text leaves the message open.
  struct Case {
    const char* name;
    const char* recording;
    int kind;  // processed as
    int result;
    const char* text;
  };
  const Case cases[] = {
      {"cut short", "ip-user-km", T_CMP_KIND_ISSUE, T_ERR_CMP_DECODE, ""},
      {"other authorisation code", "ip-user-km", T_CMP_KIND_ISSUE, -1, tk::cmp::kTextMacMismatch},
      {"other nonce sent", "krp-history", T_CMP_KIND_RECOVERY, -1, tk::cmp::kTextNonce},
      {"ip read as krp", "ip-user-km", T_CMP_KIND_RECOVERY, T_ERR_CMP_REPLY_BODY, ""},
      {"kup with an unvalidated CA", "kup-key", T_CMP_KIND_UPDATE, -1,
       tk::cmp::kTextProtSignature},
      {"kup with another CA key", "kup-cert", T_CMP_KIND_UPDATE, -1, tk::cmp::kTextProtSignature},
      {"km key of another user", "ip-user-km", T_CMP_KIND_ISSUE, -1,
       tk::cmp::kTextKmCertUnreadable},
      {"km key generation unknown", "ip-ca-km", T_CMP_KIND_ISSUE, -1, tk::cmp::kTextKmNoKey},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const VectorCase& c = recorded(k.recording);
    // Rebuilding the records undoes the change of the case before. The changes below must follow
    // it, since it would overwrite them.
    prepare(*scenario(k.recording), c);
    Bytes reply = c.bytes("Reply");
    const std::string_view name = k.name;
    if (name == "cut short") reply.resize(reply.size() / 2);
    if (name == "other authorisation code") tk::cmp::copy_text(request_.codes.authCode, "AUTH");
    // One flipped bit keeps the length, so only a comparison of the contents can notice it.
    if (name == "other nonce sent") result_.senderNonce.Data[5] ^= 1;
    if (name == "kup with an unvalidated CA") tk::cmp::set_ca_cert_check(refuse_ca_cert);
    if (name == "kup with another CA key") {
      ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &session_.caEncCert,
                                     pki_bytes("certs/yessign-ocsp.der")));
    }
    // The reply was made for the key of user01-km, so the key of user02-km cannot open the
    // certificate in it.
    if (name == "km key of another user") {
      ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &result_.kmPrivateKey,
                                     private_key_octets("user02-km")));
    }
    // The policy of this recording says "ca"; "later" is neither that nor "user". It replaces what
    // parse_key_policy() stored in prepare().
    if (name == "km key generation unknown") tk::cmp::copy_text(session_.kmKeyGen, "later");
    EXPECT_EQ(process(k.kind, reply), k.result) << result_.message;
    EXPECT_EQ(std::string(result_.message).rfind(k.text, 0), 0u) << result_.message;
    EXPECT_EQ(result_.kmCert.Data, nullptr);
    // The check is shared by the whole process, not kept in the records, so prepare() does not
    // restore it for the next case.
    tk::cmp::set_ca_cert_check(accept_ca_cert);
  }
}

// A WTLS CA's encryption certificate may be a WTLS certificate: its RSA
// key, rebuilt from modulus and exponent, checks the kup. Such a
// certificate is the directory's and is not put to the X.509 path check.
TEST_F(CmpReplayTest, KupOfAWtlsCaIsCheckedWithTheWtlsKey) {
  struct Case {
    const char* ca;
    int wtlsCa;
    int result;
  };
  const Case cases[] = {
      {"yessign-cmp", 1, 0},
      {"yessign-ocsp", 1, -1},  // another key
      {"yessign-cmp", 0, -1},   // not a WTLS CA: the certificate does not decode
  };
  const VectorCase& c = recorded("kup-key");
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.ca) + " " + std::to_string(k.wtlsCa));
    prepare(*scenario("kup-key"), c);
    // prepare() leaves cm_ alone, so the flag is set for each case, also back to 0 for the last.
    cm_.caServer.isWtlsCert = k.wtlsCa;
    // The refusing check makes the first case meaningful: it can succeed only if this answer plays
    // no part.
    tk::cmp::set_ca_cert_check(refuse_ca_cert);
    const Bytes wtls = wtls_cert_of(ctx_.get(), k.ca, "AccreditedCA; yessign; KR; Root",
                                    "AccreditedCA; yessign; KR; yessignCA CMP Test");
    ASSERT_FALSE(wtls.empty());
    // Replaces the X.509 certificate that prepare() installed, hence the order.
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &session_.caEncCert, wtls));
    EXPECT_EQ(process(T_CMP_KIND_UPDATE, c.bytes("Reply")), k.result) << result_.message;
    if (k.result != 0) {
      EXPECT_STREQ(result_.message, tk::cmp::kTextProtSignature);
    }
  }
}

// Sets up a user of a WTLS CA who updates a certificate: the current signing certificate is WTLS,
// while its private key and the two names are held as for any other user.
class CmpWtlsUpdateTest : public CmpTest {
 protected:
  void SetUp() override {
    CmpTest::SetUp();
    cm_.caServer.isWtlsCert = 1;
    request_.kind = T_CMP_KIND_UPDATE;
    request_.update.mode = T_CMP_UPDATE_CERT;
    tk::cmp::parse_key_policy(kPolicyNoKm, &session_);
    T_CMP_USER_CERTS& cur = request_.update.current;
    wtls_ = wtls_cert_of(ctx_.get(), kCurrentSet, "AccreditedCA; yessign; KR; yessignCA Test Class 1",
                         "personal4IB; yessign; KR; TestUser01");
    ASSERT_FALSE(wtls_.empty());
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signCert, wtls_));
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signKey, private_key_octets(kCurrentSet)));
    // The same names as in the certificate, but common name first and with attribute labels.
    tk::cmp::copy_text(cur.subjectDn, "cn=TestUser01,ou=personal4IB,o=yessign,c=KR");
    tk::cmp::copy_text(cur.issuerDn, "cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR");
  }
  void TearDown() override {
    T_FreeUserCertAndKeys(ctx_.get(), &request_.update.current);
    CmpTest::TearDown();
  }
  Bytes wtls_;
};

// The confirmation of an update to a WTLS CA is signed with the current
// key, whose class the WTLS certificate gives.
TEST_F(CmpWtlsUpdateTest, ConfirmationIsSignedWithTheCurrentKey) {
  // The confirmation needs both nonces, which an exchange with the CA would have left in the
  // result. The lengths are those of a real exchange, 128 octets from the client and 16 from the
  // CA.
  ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &result_.senderNonce, Bytes(128, 1)));
  ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &result_.caNonce, Bytes(16, 2)));
  CSSM_DATA conf{};
  ASSERT_EQ(TI_CmpMakeConf(&cm_, &request_, &session_, &result_, &conf), 0);
  const auto msg = asn1::decode<asn1::PKIMessage>(tk::cmp::view(conf), "PKIMessage");
  tk::cmp::wipe_block(ctx_.get(), &conf);
  ASSERT_TRUE(msg);
  ASSERT_TRUE(msg->protection.has_value());
  int sig_alg = 0;
  ASSERT_EQ(tk::cmp::protection_sig_alg(ctx_.get(), 7, 0, session_.protectionAlgorithm, &sig_alg), 0);
  // The public key comes from the X.509 certificate of the same pair, so the signature is checked
  // without relying on how the client read the WTLS certificate.
  const Bytes pub = cert_public_key(ctx_.get(), kCurrentSet);
  const Bytes part = msg->protected_part();
  const Bytes protection(msg->protection->bytes);
  const CSSM_DATA key = view(pub), data = view(part), sig = view(protection);
  EXPECT_EQ(T_CMP_VerifySignature(&cm_, sig_alg, 0, nullptr, &key, &data, &sig), 0);

  cm_.caServer.isWtlsCert = 0;  // a WTLS certificate means nothing to another CA
  EXPECT_EQ(TI_CmpMakeConf(&cm_, &request_, &session_, &result_, &conf), T_ERR_CERT_DECODE);
}

// A certificate update keeps the key: the WTLS certificate gives the
// public key of the request.
TEST_F(CmpWtlsUpdateTest, CertificateUpdateTakesTheWtlsKey) {
  session_.socket = -1;  // nothing to send to: the request is built first
  EXPECT_EQ(T_CmpKeyUpdate(ctx_.get(), &request_, &session_, &result_), T_ERR_SEND);
  // The call fails at sending, yet the result already holds the current pair. The key is RSA, so
  // there are no parameters.
  EXPECT_EQ(bytes(result_.signPublicKey), cert_public_key(ctx_.get(), kCurrentSet));
  EXPECT_EQ(result_.signParams.Data, nullptr);
  EXPECT_EQ(bytes(result_.signPrivateKey), private_key_octets(kCurrentSet));
}

}  // namespace
}  // namespace cmp_test
