// Whole runs against the project's CMP test CA (tests/peers/cmp_ca.py),
// which checks every message with an implementation of its own and logs
// what it found; every message sent also passes `openssl asn1parse`.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <memory>
#include <sstream>

#include "cmp_ca_fixture.h"
#include "cmp_replies.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/pubkey.h"
#include "foundation/x509/cert_text.h"
#include "services/cmp/cmp_store.h"
#include "services/cmp/cmp_texts.h"
#include "support/test_peers.h"

namespace cmp_test {
namespace {

TEST_F(CmpCaTest, IssueWithUserKeysDeferredConfirmation) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--policy", "key_size=1024$algorithm=sha1WithRSAEncryption$km_key_gen=user$"
                     "user_notice=Test notice"});
  issue_setup();
  request_.deferConfirmation = 1;
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  EXPECT_EQ(session_.identificationKind, 1);
  EXPECT_STREQ(session_.userNotice, "Test notice");
  EXPECT_STREQ(session_.kmKeyGen, "user");
  EXPECT_EQ(session_.signKeySize, 1024);
  EXPECT_EQ(bytes(session_.caEncCert), pki_bytes("certs/yessign-cmp.der"));
  EXPECT_EQ(bytes(session_.caIdCert), pki_bytes("certs/yessign-cmp.der"));
  ASSERT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), 0) << result_.message;
  EXPECT_GE(session_.socket, 0);
  EXPECT_EQ(result_.status, 0);
  EXPECT_STREQ(result_.message, tk::cmp::kTextIssued);
  expect_rsa_pair(result_.signCert, result_.signPrivateKey);
  expect_rsa_pair(result_.kmCert, result_.kmPrivateKey);
  EXPECT_STREQ(result_.subjectDn, "cn=cmpuser,ou=AccreditedCA,o=yessign,c=KR");
  EXPECT_NE(result_.notAfter[0], '\0');
  EXPECT_EQ(lower(tk_test::to_hex(bytes(result_.kmCertKey))), logged_value("kmcertkey "));
  EXPECT_GT(result_.caCerts.Length, 0u);
  EXPECT_EQ(result_.caNonce.Length, 16u);
  ASSERT_EQ(T_CmpSendCertConf(ctx_.get(), &session_, &request_, &result_), 0);
  EXPECT_EQ(session_.socket, -1);

  EXPECT_TRUE(logged("genm kid " + tk_test::to_hex(tk_test::bytes_of(kRef))));
  EXPECT_TRUE(logged("pbm ok"));
  EXPECT_TRUE(logged(std::string("kid ") + kRef));
  EXPECT_TRUE(logged("pop ok 0 1.2.840.113549.1.1.5"));
  EXPECT_TRUE(logged("pop ok 1 1.2.840.113549.1.1.5"));
  EXPECT_TRUE(logged("vid " + tk_test::to_hex(bytes(request_.vidRandom)) + " issuer-ok"));
  // The confirmation is keyed with the key-management certificate's key
  // and names the user by the reference number.
  EXPECT_TRUE(eventually_logged(std::string("conf kid ") + kRef));
  EXPECT_TRUE(eventually_logged("conf ok " + logged_value("kmcertkey ")));
  expect_openssl_parses_requests();
}

TEST_F(CmpCaTest, IssueWithCaGeneratedKeyConfirmsAtOnce) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--km", "ca", "--policy",
         "key_size=1024$algorithm=sha256WithRSAEncryption$km_key_gen=ca"});
  issue_setup();
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  ASSERT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), 0) << result_.message;
  EXPECT_EQ(session_.socket, -1);
  expect_rsa_pair(result_.kmCert, result_.kmPrivateKey);
  EXPECT_TRUE(logged("control protocolEncrKey 1"));
  EXPECT_TRUE(logged("pop none 1"));
  EXPECT_TRUE(logged("protocolEncrKey sign"));
  EXPECT_TRUE(eventually_logged("conf ok " + logged_value("kmcertkey ")));
  expect_openssl_parses_requests();
}

TEST_F(CmpCaTest, IssueOfAKcdsaCertificate) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--policy", "key_size=1024$algorithm=kcdsaWithHAS160"});
  issue_setup();
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  ASSERT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), 0) << result_.message;
  EXPECT_TRUE(logged("pop ok 0 1.2.410.200004.1.8"));
  EXPECT_EQ(result_.kmCert.Data, nullptr);
  tk::cmp::CertKey key;
  ASSERT_EQ(tk::cmp::cert_key(ctx_.get(), result_.signCert, &key), 0);
  EXPECT_EQ(key.keyClass, 9);
  EXPECT_EQ(key.publicKey, bytes(result_.signPublicKey));
  EXPECT_TRUE(eventually_logged(std::string("conf ok ") + kCode));
  expect_openssl_parses_requests();
}

TEST_F(CmpCaTest, RecoveryKeepsTheKeyHistory) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--km", "ca", "--history", "3", "--policy",
         "key_size=1024$algorithm=sha1WithRSAEncryption$km_key_gen=ca"});
  request_.kind = T_CMP_KIND_RECOVERY;
  set_codes(kRef, kCode);
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  ASSERT_EQ(T_CmpKeyRecovery(ctx_.get(), &request_, &session_, &result_), 0) << result_.message;
  EXPECT_STREQ(result_.message, tk::cmp::kTextRecovered);
  expect_rsa_pair(result_.kmCert, result_.kmPrivateKey);
  ASSERT_EQ(result_.history.count, 2);
  for (int i = 0; i < 2; ++i) expect_rsa_pair(result_.history.certs[i], result_.history.keys[i]);
  EXPECT_TRUE(logged("msg krr " + logged_value("msg krr ")));
  // The confirmation is keyed with the current key-management
  // certificate's key (the first pair's), not a history entry's.
  EXPECT_EQ(lower(tk_test::to_hex(bytes(result_.kmCertKey))), logged_value("kmcertkey "));
  EXPECT_TRUE(eventually_logged("conf ok " + logged_value("kmcertkey ")));
  expect_openssl_parses_requests();
}

TEST_F(CmpCaTest, KeyUpdateIsSignedWithTheCurrentKey) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--old-cert", tk_test::data_path("pki/certs/user01-sign.der"), "--policy",
         "key_size=1024$algorithm=sha1WithRSAEncryption$km_key_gen=user"});
  request_.kind = T_CMP_KIND_UPDATE;
  request_.update.mode = T_CMP_UPDATE_KEY;
  T_CMP_USER_CERTS& cur = request_.update.current;
  const Bytes cert = pki_bytes("certs/user01-sign.der");
  const Bytes key = private_key_octets("user01-sign");
  ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signCert, cert));
  ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signKey, key));
  T_CERT_TEXT_INFO info{};
  ASSERT_EQ(T_GetCertTextInfo(ctx_.get(), &cur.signCert, &info), 0);
  tk::cmp::copy_text(cur.subjectDn, info.subject);
  tk::cmp::copy_text(cur.issuerDn, info.issuer);
  std::string serial = info.serialNumber;
  cur.signSerial = serial.data();
  cur.signSerialLength = static_cast<uint16_t>(serial.size());
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  const int rc = T_CmpKeyUpdate(ctx_.get(), &request_, &session_, &result_);
  cur.signSerial = nullptr;
  tk::cmp::wipe_block(ctx_.get(), &cur.signCert);
  tk::cmp::wipe_block(ctx_.get(), &cur.signKey);
  ASSERT_EQ(rc, 0) << result_.message;
  EXPECT_STREQ(result_.message, tk::cmp::kTextKeyUpdated);
  EXPECT_TRUE(logged("genm kid " + tk_test::to_hex(tk_test::bytes_of(serial))));
  EXPECT_TRUE(logged("kur signature ok"));
  EXPECT_TRUE(logged("oldcert 0 " + lower(serial).substr(serial.find_first_not_of('0'))));
  EXPECT_TRUE(eventually_logged("conf ok"));
  expect_rsa_pair(result_.signCert, result_.signPrivateKey);
  expect_openssl_parses_requests();
}

// A WTLS CA: the current certificate is a WTLS one (no serial text), the
// certificate update keeps its key, and the confirmation is signed with it.
TEST_F(CmpCaTest, CertificateUpdateForAWtlsCa) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--old-cert", tk_test::data_path("pki/certs/user01-sign.der"), "--policy", kPolicyNoKm});
  ASSERT_EQ(T_SetCaServerInfo(ctx_.get(), "127.0.0.1", ca_->endpoint().port, 0, 1, 1), 0);
  request_.kind = T_CMP_KIND_UPDATE;
  request_.update.mode = T_CMP_UPDATE_CERT;
  T_CMP_USER_CERTS& cur = request_.update.current;
  ASSERT_TRUE(tk::cmp::set_block(
      ctx_.get(), &cur.signCert,
      wtls_cert_of(ctx_.get(), kCurrentSet, "AccreditedCA; yessign; KR; yessignCA",
                   "TestBank; yessign; KR; TestUser01")));
  ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signKey, private_key_octets(kCurrentSet)));
  tk::cmp::copy_text(cur.subjectDn, "TestBank; yessign; KR; TestUser01");
  tk::cmp::copy_text(cur.issuerDn, "AccreditedCA; yessign; KR; yessignCA");
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  EXPECT_STREQ(cur.subjectDn, "cn=TestUser01,ou=TestBank,o=yessign,c=KR");
  const int rc = T_CmpKeyUpdate(ctx_.get(), &request_, &session_, &result_);
  T_FreeUserCertAndKeys(ctx_.get(), &cur);
  ASSERT_EQ(rc, 0) << result_.message;
  EXPECT_STREQ(result_.message, tk::cmp::kTextCertUpdated);
  EXPECT_EQ(bytes(result_.signPublicKey), cert_public_key(ctx_.get(), kCurrentSet));
  EXPECT_TRUE(logged("kur signature ok"));
  EXPECT_TRUE(logged("oldcert 0 0"));
  EXPECT_TRUE(logged("pop ok 0 1.2.840.113549.1.1.5"));
  EXPECT_TRUE(eventually_logged("conf ok"));
  expect_openssl_parses_requests();
}

// EC all through: the CA's certificate has a secp160r1 key (R of the
// identification is EC-encrypted to it), the client's keys are EC keys on
// the policy's curve, and the key-management certificate comes back
// EC-encrypted to the key-management key.
TEST_F(CmpCaTest, IssueWithEcKeysToAnEcCa) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--ec", "--policy", "key_size=7$algorithm=ecdsa_with_sha1$km_key_gen=user"});
  issue_setup();
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  tk::cmp::CertKey ca;
  ASSERT_EQ(tk::cmp::cert_key(ctx_.get(), session_.caIdCert, &ca), 0);
  EXPECT_EQ(ca.keyClass, 12);
  EXPECT_EQ(ca.curve, 7);
  ASSERT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), 0) << result_.message;
  EXPECT_TRUE(logged("vid " + tk_test::to_hex(bytes(request_.vidRandom)) + " issuer-ok"));
  EXPECT_TRUE(logged("pop ok 0 1.2.840.10045.4.1"));
  EXPECT_TRUE(logged("pop ok 1 1.2.840.10045.4.1"));
  for (const auto& [cert, pub] : {std::pair{&result_.signCert, &result_.signPublicKey},
                                  std::pair{&result_.kmCert, &result_.kmPublicKey}}) {
    tk::cmp::CertKey key;
    ASSERT_EQ(tk::cmp::cert_key(ctx_.get(), *cert, &key), 0);
    EXPECT_EQ(key.keyClass, 12);
    EXPECT_EQ(key.publicKey, bytes(*pub));
  }
  EXPECT_EQ(lower(tk_test::to_hex(bytes(result_.kmCertKey))), logged_value("kmcertkey "));
  EXPECT_TRUE(eventually_logged("conf ok " + logged_value("kmcertkey ")));
  expect_openssl_parses_requests();
}

// A certificate update of an EC set at an EC CA: the kur and the conf
// are signed with the current EC key, the current key-management key is
// archived EC-encrypted to the CA's certificate, the kup is the CA's ECDSA
// signature.
TEST_F(CmpCaTest, EcCertificateUpdateArchivesToTheEcCa) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--ec", "--policy",
         "key_size=7$algorithm=ecdsa_with_sha1$km_key_gen=user$km_key_backup=ca"});
  issue_setup();
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  ASSERT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), 0) << result_.message;
  ASSERT_TRUE(eventually_logged("conf ok " + logged_value("kmcertkey ")));

  // The issued set becomes the current set of the update.
  T_CMP_RESULT issued = result_;
  result_ = T_CMP_RESULT{};
  T_CmpFreeContext(ctx_.get(), &request_, &session_, nullptr);
  request_ = T_CMP_REQUEST{};
  session_ = T_CMP_SESSION{};
  request_.kind = T_CMP_KIND_UPDATE;
  request_.update.mode = T_CMP_UPDATE_CERT;
  T_CMP_USER_CERTS& cur = request_.update.current;
  std::swap(cur.signCert, issued.signCert);
  std::swap(cur.signKey, issued.signPrivateKey);
  std::swap(cur.kmCert, issued.kmCert);
  std::swap(cur.kmKey, issued.kmPrivateKey);
  tk::cmp::copy_text(cur.subjectDn, issued.subjectDn);
  tk::cmp::copy_text(cur.issuerDn, issued.issuerDn);
  T_CmpFreeContext(ctx_.get(), nullptr, nullptr, &issued);
  std::string serials[2];
  for (int i = 0; i < 2; ++i) {
    T_CERT_TEXT_INFO info{};
    ASSERT_EQ(T_GetCertTextInfo(ctx_.get(), i == 0 ? &cur.signCert : &cur.kmCert, &info), 0);
    serials[i] = info.serialNumber;
  }
  cur.signSerial = serials[0].data();
  cur.signSerialLength = static_cast<uint16_t>(serials[0].size());
  cur.kmSerial = serials[1].data();
  cur.kmSerialLength = static_cast<uint16_t>(serials[1].size());
  const Bytes km_key = bytes(cur.kmKey);

  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  const int rc = T_CmpKeyUpdate(ctx_.get(), &request_, &session_, &result_);
  cur.signSerial = nullptr;
  cur.kmSerial = nullptr;
  T_FreeUserCertAndKeys(ctx_.get(), &cur);
  ASSERT_EQ(rc, 0) << result_.message;
  EXPECT_STREQ(result_.message, tk::cmp::kTextCertUpdated);
  EXPECT_TRUE(logged("kur signature ok"));
  Bytes digest(20);
  {
    const CSSM_DATA in = view(km_key);
    CSSM_DATA out{};
    ASSERT_EQ(T_Digest(ctx_.get(), T_HASH_SHA1, &in, &out), 0);
    digest = bytes(out);
    tk::cmp::wipe_block(ctx_.get(), &out);
  }
  EXPECT_TRUE(logged("archive 1 " + lower(tk_test::to_hex(digest))));
  EXPECT_EQ(bytes(result_.kmPrivateKey), km_key);
  EXPECT_TRUE(eventually_logged("conf ok"));
  expect_openssl_parses_requests();
}

// An EC key-management pair made by the CA: its key comes encrypted to
// the client's EC signing key, its certificate to the new EC key.
TEST_F(CmpCaTest, CaGeneratedEcKeyManagementKey) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--ec", "--km", "ca", "--policy", "key_size=7$algorithm=ecdsa_with_sha1$km_key_gen=ca"});
  issue_setup();
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  ASSERT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), 0) << result_.message;
  EXPECT_TRUE(logged("protocolEncrKey sign"));
  // The key that came back opens what is encrypted to the certificate.
  tk::cmp::CertKey key;
  ASSERT_EQ(tk::cmp::cert_key(ctx_.get(), result_.kmCert, &key), 0);
  ASSERT_EQ(key.keyClass, 12);
  const Bytes probe{1, 2, 3, 4, 5, 6, 7, 8};
  const CSSM_DATA pub = view(key.publicKey), in = view(probe);
  CSSM_DATA enc{}, dec{};
  ASSERT_EQ(T_EC_Encrypt(ctx_.get(), 7, &pub, &in, &enc), 0);
  EXPECT_EQ(T_EC_Decrypt(ctx_.get(), 7, &result_.kmPrivateKey, &enc, &dec), 0);
  EXPECT_EQ(bytes(dec), probe);
  tk::cmp::wipe_block(ctx_.get(), &enc);
  tk::cmp::wipe_block(ctx_.get(), &dec);
  EXPECT_TRUE(eventually_logged("conf ok " + logged_value("kmcertkey ")));
  expect_openssl_parses_requests();
}

// A WTLS CA's certificate from the directory is not replaced by a
// key-policy value that is no X.509 certificate; an X.509 one replaces it
// (and is validated before use).
TEST_F(CmpCaTest, WtlsCaCertificateFromTheDirectoryStays) {
  TK_SKIP_WITHOUT_PEERS();
  const Bytes directory = wtls_cert_of(ctx_.get(), "yessign-cmp", "AccreditedCA; yessign; KR; Root",
                                       "AccreditedCA; yessign; KR; CMP");
  Bytes octets = {0x04, 0x82, static_cast<uint8_t>(directory.size() >> 8),
                  static_cast<uint8_t>(directory.size())};
  octets.insert(octets.end(), directory.begin(), directory.end());
  struct Case {
    bool x509;
    Bytes expected;
  };
  const Case cases[] = {{false, directory}, {true, pki_bytes("certs/yessign-cmp.der")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x509);
    std::vector<std::string> args = {"--policy", kPolicyNoKm};
    if (!c.x509) args.insert(args.end(), {"--genp-enc-value", tk_test::to_hex(octets)});
    start(args);
    ASSERT_EQ(T_SetCaServerInfo(ctx_.get(), "127.0.0.1", ca_->endpoint().port, 0, 1, 1), 0);
    T_CmpFreeContext(ctx_.get(), &request_, &session_, &result_);
    session_ = T_CMP_SESSION{};
    request_ = T_CMP_REQUEST{};
    request_.kind = T_CMP_KIND_UPDATE;
    tk::cmp::copy_text(request_.update.current.subjectDn, "cn=TestUser01,ou=TestBank,o=yessign,c=KR");
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &session_.caEncCert, directory));
    ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
    EXPECT_EQ(bytes(session_.caEncCert), c.expected);
    tk::cmp::close_session(ctx_.get(), &session_);
  }
}

struct Fault {
  const char* fault;
  int kind;  // request kind
  int result;
  const char* text;  // prefix of the result text
  int status;
  bool certTaken;  // the failure comes after the signing certificate was read
};

TEST_F(CmpCaTest, RepliesThatFailAreRefused) {
  TK_SKIP_WITHOUT_PEERS();
  const Fault faults[] = {
      {"refuse", 1, -1, tk::cmp::kTextIpRefused, 2, false},
      {"granted-mods", 1, -1, tk::cmp::kTextIpRefused, 1, false},
      {"refuse", 5, -1, tk::cmp::kTextKrpRefused, 2, false},
      {"bad-mac", 1, -1, tk::cmp::kTextMacMismatch, 2, false},
      {"bad-nonce", 1, -1, tk::cmp::kTextNonce, 2, false},
      {"wrong-body", 1, T_ERR_CMP_REPLY_BODY, "", 0, false},
      {"no-km-cert-key", 1, -1, tk::cmp::kTextKmCertUnreadable, 2, true},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(std::string(f.fault) + " " + std::to_string(f.kind));
    start({"--fault", f.fault, "--policy",
           "key_size=1024$algorithm=sha1WithRSAEncryption$km_key_gen=user"});
    T_CmpFreeContext(ctx_.get(), &request_, &session_, &result_);
    request_ = T_CMP_REQUEST{};
    result_ = T_CMP_RESULT{};
    session_ = T_CMP_SESSION{};
    request_.kind = static_cast<uint16_t>(f.kind);
    set_codes(kRef, kCode);
    ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
    const int rc = f.kind == 1 ? T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_)
                               : T_CmpKeyRecovery(ctx_.get(), &request_, &session_, &result_);
    EXPECT_EQ(rc, f.result);
    EXPECT_EQ(std::string(result_.message).rfind(f.text, 0), 0u) << result_.message;
    EXPECT_EQ(result_.status, f.status);
    EXPECT_EQ(session_.socket, -1);
    if (!f.certTaken) {
      EXPECT_EQ(result_.signCert.Data, nullptr);
    }
    EXPECT_FALSE(logged(std::string("conf kid ") + kRef));
  }
}

TEST_F(CmpCaTest, RefusalCarriesTheCaText) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--fault", "refuse"});
  issue_setup();
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  session_.signKeySize = 1024;
  EXPECT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), -1);
  EXPECT_EQ(std::string(result_.message),
            std::string(tk::cmp::kTextIpRefused) + "rejected by the test CA");
}

TEST_F(CmpCaTest, KeyUpdateRepliesMustBeSignedByTheCa) {
  TK_SKIP_WITHOUT_PEERS();
  for (const char* fault : {"kup-unprotected", "kup-bad-signature"}) {
    SCOPED_TRACE(fault);
    start({"--fault", fault, "--old-cert", tk_test::data_path("pki/certs/user01-sign.der"),
           "--policy", "key_size=1024$algorithm=sha1WithRSAEncryption"});
    T_CmpFreeContext(ctx_.get(), &request_, &session_, &result_);
    result_ = T_CMP_RESULT{};
    session_ = T_CMP_SESSION{};
    request_ = T_CMP_REQUEST{};
    request_.kind = T_CMP_KIND_UPDATE;
    request_.update.mode = T_CMP_UPDATE_KEY;
    T_CMP_USER_CERTS& cur = request_.update.current;
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signCert, pki_bytes("certs/user01-sign.der")));
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &cur.signKey, private_key_octets("user01-sign")));
    tk::cmp::copy_text(cur.subjectDn, "cn=user01,ou=test,o=yessign,c=KR");
    tk::cmp::copy_text(cur.issuerDn, "cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR");
    ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
    EXPECT_EQ(T_CmpKeyUpdate(ctx_.get(), &request_, &session_, &result_), -1);
    EXPECT_STREQ(result_.message, tk::cmp::kTextProtSignature);
    tk::cmp::close_session(ctx_.get(), &session_);
    tk::cmp::wipe_block(ctx_.get(), &cur.signCert);
    tk::cmp::wipe_block(ctx_.get(), &cur.signKey);
  }
}

TEST_F(CmpCaTest, ErrorReplyToTheKeyPolicy) {
  TK_SKIP_WITHOUT_PEERS();
  start({"--fault", "genp-error"});
  issue_setup();
  EXPECT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), -1);
  EXPECT_STREQ(session_.caText, "CA error text");
  EXPECT_EQ(session_.caErrorStatus, 2);
  EXPECT_EQ(session_.socket, -1);
}

TEST_F(CmpCaTest, RequestChecksBeforeSending) {
  TK_SKIP_WITHOUT_PEERS();
  struct Case {
    const char* policy;
    const char* code;
    int result;
  };
  const Case cases[] = {
      {"algorithm=sha1WithRSAEncryption", kCode, T_ERR_CMP_KEY_SIZE},  // no key_size
      {"key_size=4096", kCode, T_ERR_CMP_KEY_SIZE},
      {"key_size=1024$algorithm=ecdsa_with_sha1", kCode, T_ERR_CMP_KEY_SIZE},
      {"key_size=1024", "", T_ERR_CMP_NO_CODES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    start({"--policy", c.policy});
    T_CmpFreeContext(ctx_.get(), &request_, &session_, &result_);
    session_ = T_CMP_SESSION{};
    request_ = T_CMP_REQUEST{};
    request_.kind = T_CMP_KIND_ISSUE;
    set_codes(kRef, c.code);
    ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
    EXPECT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), c.result);
    EXPECT_EQ(session_.socket, -1);
    EXPECT_EQ(logged_value("msg ir "), "");
  }
}

// Without a verification context the CA certificates of the key policy
// cannot be validated, and nothing is encrypted to them.
TEST_F(CmpCaTest, UnvalidatedCaCertificatesStopTheRequest) {
  TK_SKIP_WITHOUT_PEERS();
  tk::cmp::set_ca_cert_check(nullptr);
  start({});
  issue_setup();
  ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
  EXPECT_EQ(T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_), T_ERR_CMP_ID_CERT);
  EXPECT_EQ(logged_value("msg ir "), "");
  EXPECT_EQ(request_.vidRandom.Data, nullptr);
}

// Records tests/data/cmp/replies.txt, which cmp_replay_test.cpp replays
// without the CA. Run it again when the CA or the scenarios change:
//   TK_CMP_RECORD=$PWD/tests/data/cmp/replies.txt services_cmp_test \
//     --gtest_also_run_disabled_tests --gtest_filter='*RecordReplies'
TEST_F(CmpCaTest, DISABLED_RecordReplies) {
  TK_SKIP_WITHOUT_PEERS();
  const char* out = std::getenv("TK_CMP_RECORD");
  if (out == nullptr) GTEST_SKIP() << "TK_CMP_RECORD names the file to write";
  std::remove(out);
  std::ofstream(out) << "# Recorded from tests/peers/cmp_ca.py by CmpCaTest.DISABLED_RecordReplies;\n"
                        "# cmp_replies.h says how each reply was asked for. Do not edit by hand.\n\n";
  for (const ReplyScenario& s : kReplyScenarios) {
    SCOPED_TRACE(s.name);
    std::vector<std::string> args = {"--record", out, "--name", s.name, "--policy", s.policy,
                                     "--km", s.km, "--history", std::to_string(s.history)};
    if (*s.fault != '\0') args.insert(args.end(), {"--fault", s.fault});
    if (s.kind == T_CMP_KIND_UPDATE)
      args.insert(args.end(), {"--old-cert", tk_test::data_path("pki/certs/user01-sign.der")});
    start(args);
    T_CmpFreeContext(ctx_.get(), &request_, &session_, &result_);
    request_ = T_CMP_REQUEST{};
    session_ = T_CMP_SESSION{};
    result_ = T_CMP_RESULT{};
    request_.kind = static_cast<uint16_t>(s.kind);
    std::string serial;
    if (s.kind == T_CMP_KIND_UPDATE) {
      request_.update.mode = static_cast<uint8_t>(s.updateMode);
      set_current(s.updateMode == T_CMP_UPDATE_CERT ? s.kmSet : "", &serial);
    } else {
      set_codes(kRef, kCode);
    }
    request_.keySource = T_CMP_KEYS_SUPPLIED;
    request_.deferConfirmation = 1;
    supply(s.signSet, &request_.signPrivateKey, &request_.signPublicKey);
    if (*s.kmSet != '\0' && s.kind != T_CMP_KIND_UPDATE)
      supply(s.kmSet, &request_.kmPrivateKey, &request_.kmPublicKey);
    ASSERT_EQ(T_CmpGetKeyPolicy(ctx_.get(), &request_, &session_), 0);
    int rc = 0;
    if (s.kind == T_CMP_KIND_ISSUE)
      rc = T_CmpIssueCert(ctx_.get(), &request_, &session_, &result_);
    else if (s.kind == T_CMP_KIND_RECOVERY)
      rc = T_CmpKeyRecovery(ctx_.get(), &request_, &session_, &result_);
    else
      rc = T_CmpKeyUpdate(ctx_.get(), &request_, &session_, &result_);
    EXPECT_EQ(rc, s.result) << result_.message;
    tk::cmp::close_session(ctx_.get(), &session_);
    for (CSSM_DATA* d : {&request_.signPrivateKey, &request_.signPublicKey, &request_.kmPrivateKey,
                         &request_.kmPublicKey})
      tk::cmp::wipe_block(ctx_.get(), d);
    if (s.kind == T_CMP_KIND_UPDATE) {
      request_.update.current.signSerial = nullptr;
      T_FreeUserCertAndKeys(ctx_.get(), &request_.update.current);
    }
  }
}

}  // namespace
}  // namespace cmp_test
