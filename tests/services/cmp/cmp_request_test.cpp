// What the client builds without a CA: the key policy it reads, the
// password-based MAC, and the certificate requests with their controls.
#include "cmp_fixture.h"
#include "foundation/asn1/vid.h"
#include "foundation/facade/pubkey.h"
#include "services/cmp/cmp_store.h"

namespace cmp_test {
namespace {

using tk::cmp::parse_key_policy;

// The client's messages are built in memory and taken apart again to check their contents; nothing
// is sent. A policy text goes through parse_key_policy() into the session, generate() makes
// matching key pairs, and build() turns both into a request body that the tests decode. The
// records of the base fixture are the shared state: the request kind, the policy and any
// certificate a test needs must be in place before the body is built. Swapping the CA certificate
// check or the CA settings then shows which steps refuse and which encodings change.
struct PolicyCase {
  const char* text;
  int signAlg, signSize, kmAlg, kmSize, protection;
  const char* keyGen;
  int backup;
};

// A policy is a list of name=value items separated by "$". The first key_size is for signing and a
// second for key management, so 1024 then 2048 gives those two sizes, while a single one serves
// both. Algorithms work the same way. A missing or unknown algorithm gives 2, and
// signature_algorithm is not a name that counts. The backup mode is 0 when absent, 1 when empty, 2
// for "ca" and 3 for another value. The key generation text is cut to 20 characters.
TEST_F(CmpTest, KeyPolicyText) {
  const PolicyCase cases[] = {
      // No key_size: size 0 (which an RSA issue refuses).
      {"algorithm=sha1WithRSAEncryption", 2, 0, 2, 0, 2, "", 0},
      // "key" names key_size; a second algorithm is the key-management one.
      {"key=2048$algorithm=kcdsaWithHAS160$algorithm=sha256WithRSAEncryption$km_key_gen=user",
       5, 2048, 8, 2048, 5, "user", 0},
      {"key_size=1024$key_size=2048$signature_algorithm = ecdsa_with_sha1 $km_key_gen=ca", 2, 1024,
       2, 2048, 2, "ca", 0},
      {" \\key_size\t=\t5$algorithm=ecdsa_with_sha1$km_key_backup=ca", 15, 5, 15, 5, 15, "", 2},
      // The protection algorithm counts only for a KCDSA signing algorithm.
      {"algorithm=kcdsaWithSHA256$protect_algorithm=sha256WithRSAEncryption", 11, 0, 11, 0, 8, "",
       0},
      {"algorithm=sha256WithRSAEncryption$protect_algorithm=kcdsaWithHAS160", 8, 0, 8, 0, 8, "", 0},
      {"algorithm=unknownAlg$km_key_backup=$key_size=0", 2, 0, 2, 0, 2, "", 1},
      {"km_key_backup=somewhere", 2, 0, 2, 0, 2, "", 3},
      {"km_key_backup=userChoice", 2, 0, 2, 0, 2, "", 2},  // the caller answered "ca"
      {"km_key_gen=a-value-much-longer-than-twenty", 2, 0, 2, 0, 2, "a-value-much-longer-", 0},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new session for each row, so a value the text does not mention cannot come from the row
    // before.
    T_CMP_SESSION s{};
    // Set before parsing, because "userChoice" is replaced by this answer: it reads as "ca" and
    // gives mode 2.
    tk::cmp::copy_text(s.backupChoice, "ca");
    parse_key_policy(c.text, &s);
    EXPECT_EQ(s.signAlgorithm, c.signAlg);
    EXPECT_EQ(s.signKeySize, c.signSize);
    EXPECT_EQ(s.kmAlgorithm, c.kmAlg);
    EXPECT_EQ(s.kmKeySize, c.kmSize);
    EXPECT_EQ(s.protectionAlgorithm, c.protection);
    EXPECT_STREQ(s.kmKeyGen, c.keyGen);
    EXPECT_EQ(s.kmBackupMode, c.backup);
  }
}

// The empty user_notice at the end does not erase the earlier text. The three password numbers go
// to separate fields: total length 10, digits 2, letters 3.
TEST_F(CmpTest, KeyPolicyNoticeAndPasswordRules) {
  parse_key_policy("user_notice=Hello there$passwd_len=10$passwd_num_len=2$passwd_alpha_len=3$"
                   "user_notice=",
                   &session_);
  EXPECT_STREQ(session_.userNotice, "Hello there");
  EXPECT_EQ(session_.passwdMinLength, 10);
  EXPECT_EQ(session_.passwdMinDigits, 2);
  EXPECT_EQ(session_.passwdMinAlpha, 3);
}

// A genm protected by the MAC: the same on every run, bound to header,
// body and secret.
TEST_F(CmpTest, PasswordMacIsFixedAndBindsTheMessage) {
  request_.kind = T_CMP_KIND_ISSUE;
  set_codes("REF1", "secret");
  // Builds the whole message anew from the same inputs. Two results can be equal because this
  // header has neither a time nor a nonce, as HeaderForms checks. The protection comes last, since
  // it covers the header and body as they are at that moment.
  auto make = [&] {
    asn1::PKIMessage msg;
    EXPECT_EQ(TI_CmpMakeGenmHeader(&cm_, &request_, &msg.header), 0);
    auto& infos = msg.body.value.emplace<asn1::PKIBody::kGenm>(1);
    infos[0].infoType = asn1::Oid(asn1::oids::kItCaProtEncCert);
    EXPECT_EQ(TI_CmpMakePbmProtection(&cm_, "secret", &msg), 0);
    return msg;
  };
  const asn1::PKIMessage a = make();
  const asn1::PKIMessage b = make();
  ASSERT_TRUE(a.protection.has_value());
  EXPECT_EQ(a.protection->bytes.size(), 8u);
  EXPECT_EQ(a.protection, b.protection);
  EXPECT_EQ(TI_CmpVerifyPbmProtection(&cm_, "secret", a), 0);
  // The secrets differ only in the case of one letter, so the comparison has to be exact.
  EXPECT_EQ(TI_CmpVerifyPbmProtection(&cm_, "Secret", a), T_ERR_CMP_MAC_MISMATCH);
  // The copy keeps the MAC made for REF1 while its header now says REF2, so the MAC no longer
  // fits.
  asn1::PKIMessage changed = a;
  changed.header.senderKID = asn1::KeyIdentifier{'R', 'E', 'F', '2'};
  EXPECT_EQ(TI_CmpVerifyPbmProtection(&cm_, "secret", changed), T_ERR_CMP_MAC_MISMATCH);
  // A message without protection gives the same error as a wrong MAC; it must not pass as having
  // nothing to check.
  asn1::PKIMessage bare = a;
  bare.protection.reset();
  EXPECT_EQ(TI_CmpVerifyPbmProtection(&cm_, "secret", bare), T_ERR_CMP_MAC_MISMATCH);
}

TEST_F(CmpTest, HeaderForms) {
  request_.kind = T_CMP_KIND_ISSUE;
  set_codes("REF77", "code");
  asn1::PKIHeader genm;
  ASSERT_EQ(TI_CmpMakeGenmHeader(&cm_, &request_, &genm), 0);
  EXPECT_FALSE(genm.messageTime.has_value());
  EXPECT_FALSE(genm.senderNonce.has_value());
  EXPECT_EQ(genm.senderKID, (asn1::KeyIdentifier{'R', 'E', 'F', '7', '7'}));
  asn1::PKIHeader ir;
  // This call also stores the nonce it makes in result_, where it stays for the check of the reply
  // and for the confirmation.
  ASSERT_EQ(TI_CmpMakeHeader(&cm_, &request_, &result_, &ir), 0);
  ASSERT_TRUE(ir.senderNonce.has_value());
  EXPECT_EQ(ir.senderNonce->size(), 128u);
  EXPECT_EQ(*ir.senderNonce, bytes(result_.senderNonce));
  EXPECT_TRUE(ir.messageTime.has_value());
  EXPECT_FALSE(ir.protectionAlg.has_value());
  // The confirmation never carries the authorisation code.
  asn1::PKIHeader conf;
  // Takes the nonce from result_ instead of making a new one, so it must come after
  // TI_CmpMakeHeader.
  ASSERT_EQ(TI_CmpMakeConfHeader(&cm_, &request_, &result_, &conf), 0);
  EXPECT_EQ(conf.senderKID, genm.senderKID);
  EXPECT_EQ(conf.senderNonce, ir.senderNonce);
}

// The blocks start out null, so a pair that was never generated can be passed to build() and wiped
// like any other.
struct Keys {
  CSSM_DATA pub{}, priv{}, params{};
};

// Holds the signing and key-management pairs that build() hands over. A test generates only the
// pairs its policy calls for and leaves the other empty.
class CmpRequestTest : public CmpTest {
 protected:
  // The fixture owns the key blocks, private keys included, so they are wiped here while the
  // toolkit context is still there.
  void TearDown() override {
    for (Keys* k : {&sign_, &km_})
      for (CSSM_DATA* d : {&k->pub, &k->priv, &k->params}) tk::cmp::wipe_block(ctx_.get(), d);
    CmpTest::TearDown();
  }
  void generate(Keys* k, int alg, int size) {
    ASSERT_EQ(T_GenerateKeyPair(ctx_.get(), alg, size, &k->pub, &k->priv, &k->params), 0);
  }
  void set_ca_enc_cert() {
    ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &session_.caEncCert, pki_bytes("certs/yessign-cmp.der")));
  }
  int build(asn1::PKIBody* body) {
    return TI_CmpMakeCertReqMsg(&cm_, &sign_.priv, &sign_.pub, &sign_.params, &km_.priv, &km_.pub,
                                &km_.params, &request_, &session_, body);
  }
  // Handles updates and first issues only. For a recovery body std::get throws, which is why the
  // recovery test reads kKrr itself.
  static const asn1::CertReqMessages& requests(const asn1::PKIBody& body) {
    if (body.value.index() == asn1::PKIBody::kKur) return std::get<asn1::PKIBody::kKur>(body.value);
    return std::get<asn1::PKIBody::kIr>(body.value);
  }
  Keys sign_, km_;
};

TEST_F(CmpRequestTest, EcKeysOfBothRequestsNameThePolicyCurve) {
  request_.kind = T_CMP_KIND_ISSUE;
  // The policy and generate() must agree: ecdsa_with_sha1 is algorithm 15, and size 7 selects a
  // curve, not a number of bits.
  parse_key_policy("algorithm=ecdsa_with_sha1$key_size=7$km_key_gen=user", &session_);
  set_ca_enc_cert();
  generate(&sign_, 15, 7);
  generate(&km_, 15, 7);
  asn1::PKIBody body;
  ASSERT_EQ(build(&body), 0);
  const auto& reqs = requests(body);
  ASSERT_EQ(reqs.size(), 2u);
  const asn1::Oid secp160r1(asn1::oid_literal("1.3.132.0.8"));
  Bytes curve;
  // The parameters are kept as raw DER, so the expected curve OID is encoded too and the octets
  // are compared.
  ASSERT_TRUE(asn1::encode(secp160r1, curve, true));
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& key = *reqs[i].certReq.certTemplate.publicKey;
    EXPECT_EQ(key.algorithm.algorithm, asn1::Oid(asn1::oid_literal("1.2.840.10045.2.1")));
    ASSERT_TRUE(key.algorithm.parameters.has_value());
    EXPECT_EQ(key.algorithm.parameters->encoding, curve);
    // The request ids follow the position: 0 for the signing key, 1 for the key-management key.
    EXPECT_EQ(reqs[i].certReq.certReqId.to_int64(), static_cast<int64_t>(i));
    EXPECT_EQ(reqs[i].pop->value.index(), asn1::ProofOfPossession::kSignature);
  }
  EXPECT_EQ(reqs[1].certReq.certTemplate.publicKey->subjectPublicKey.bytes, bytes(km_.pub));
}

// When the CA makes the key-management key, the client has no public key to name and no private
// key to prove. The second request instead gives the signing public key as the one the CA can
// encrypt the new key to.
TEST_F(CmpRequestTest, CaGeneratedKeyAsksOnlyForTheProtocolKey) {
  request_.kind = T_CMP_KIND_ISSUE;
  parse_key_policy("algorithm=sha1WithRSAEncryption$key_size=1024$km_key_gen=ca", &session_);
  set_ca_enc_cert();
  generate(&sign_, 2, 1024);
  asn1::PKIBody body;
  ASSERT_EQ(build(&body), 0);
  const auto& reqs = requests(body);
  ASSERT_EQ(reqs.size(), 2u);
  const asn1::CertReqMsg& km = reqs[1];
  EXPECT_FALSE(km.certReq.certTemplate.publicKey.has_value());
  EXPECT_FALSE(km.pop.has_value());
  ASSERT_TRUE(km.certReq.controls.has_value());
  ASSERT_EQ(km.certReq.controls->size(), 1u);
  const auto& c = km.certReq.controls->front();
  EXPECT_EQ(c.type, asn1::Oid(asn1::oids::kProtocolEncrKey));
  const auto key = asn1::decode<asn1::ProtocolEncrKey>(c.value.encoding, "ProtocolEncrKey");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->subjectPublicKey.bytes, bytes(sign_.pub));
}

// With no km_key_gen in the policy a single request is made, without controls or registration
// data. No CA encryption certificate is installed either, and the build succeeds without it.
TEST_F(CmpRequestTest, NoKeyManagementRequestWithoutKeyGeneration) {
  request_.kind = T_CMP_KIND_RECOVERY;
  parse_key_policy("algorithm=sha1WithRSAEncryption$key_size=1024", &session_);
  generate(&sign_, 2, 1024);
  asn1::PKIBody body;
  ASSERT_EQ(build(&body), 0);
  ASSERT_EQ(body.value.index(), asn1::PKIBody::kKrr);
  const auto& reqs = std::get<asn1::PKIBody::kKrr>(body.value);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_FALSE(reqs[0].regInfo.has_value());
  EXPECT_FALSE(reqs[0].certReq.controls.has_value());
}

// An update that keeps its keys and archives the key-management key with the CA. It needs the
// names and serials of the old certificates as well as the CA encryption certificate.
class CertUpdateTest : public CmpRequestTest {
 protected:
  void SetUp() override {
    CmpRequestTest::SetUp();
    request_.kind = T_CMP_KIND_UPDATE;
    request_.update.mode = T_CMP_UPDATE_CERT;
    T_CMP_USER_CERTS& cur = request_.update.current;
    tk::cmp::copy_text(cur.issuerDn, "cn=yessignCA Test Class 1,ou=AccreditedCA,o=yessign,c=KR");
    tk::cmp::copy_text(cur.subjectDn, "cn=user01,ou=test,o=yessign,c=KR");
    sign_serial_ = "0a1B";
    km_serial_ = "27";
    // The record only points into the string members, so these must stay unchanged and outlive its
    // use. The length leaves out the terminating null.
    cur.signSerial = sign_serial_.data();
    cur.signSerialLength = static_cast<uint16_t>(sign_serial_.size());
    cur.kmSerial = km_serial_.data();
    cur.kmSerialLength = static_cast<uint16_t>(km_serial_.size());
    parse_key_policy("algorithm=sha1WithRSAEncryption$key_size=1024$km_key_gen=user$"
                     "km_key_backup=ca",
                     &session_);
    set_ca_enc_cert();
    generate(&sign_, 2, 1024);
    generate(&km_, 2, 1024);
  }
  void TearDown() override {
    // The serials belong to the strings, so the pointers are cleared before the base class frees
    // the request record.
    request_.update.current.signSerial = nullptr;
    request_.update.current.kmSerial = nullptr;
    CmpRequestTest::TearDown();
  }
  // Relies on the old certificate's id being the first control. A failed decode gives the single
  // octet ff, which matches none of the serials expected here.
  Bytes old_serial(const asn1::CertReqMsg& msg) {
    const auto id = asn1::decode<asn1::OldCertId>(msg.certReq.controls->front().value.encoding,
                                                  "OldCertId");
    return id ? Bytes(id->serialNumber.bytes) : Bytes{0xff};
  }
  std::string sign_serial_, km_serial_;
};

TEST_F(CertUpdateTest, ArchivesAndProvesTheCurrentKeyManagementKey) {
  asn1::PKIBody body;
  ASSERT_EQ(build(&body), 0);
  const auto& reqs = requests(body);
  ASSERT_EQ(reqs.size(), 2u);
  // The serial text is read as hex in either case: "0a1B" becomes the octets 0a 1b.
  EXPECT_EQ(old_serial(reqs[0]), (Bytes{0x0a, 0x1b}));
  const auto& controls = *reqs[1].certReq.controls;
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].type, asn1::Oid(asn1::oids::kOldCertId));
  EXPECT_EQ(controls[1].type, asn1::Oid(asn1::oids::kPkiArchiveOptions));
  const auto archive =
      asn1::decode<asn1::PKIArchiveOptions>(controls[1].value.encoding, "PKIArchiveOptions");
  ASSERT_TRUE(archive);
  const auto& value = std::get<asn1::EncryptedValue>(
      std::get<asn1::EncryptedKey>(archive->value).value);
  // The archived key is encrypted under a symmetric key, which travels with it in encrypted form;
  // the algorithm field is left out.
  EXPECT_TRUE(value.encSymmKey.has_value());
  EXPECT_FALSE(value.symmAlg.has_value());
  EXPECT_TRUE(reqs[1].pop.has_value());
}

// The set-up is that of the test before except for the check. A refused CA certificate fails the
// whole build; the request is not made with the archive left out.
TEST_F(CertUpdateTest, ArchiveWaitsForAValidatedCaCertificate) {
  tk::cmp::set_ca_cert_check(refuse_ca_cert);
  asn1::PKIBody body;
  EXPECT_EQ(build(&body), T_ERR_CMP_ID_CERT);
}

// The same two texts give different octets depending on the CA settings. By default they are hex,
// so "27" is 27. With COMMON_ISACTIVEDS set they are decimal, so "27" is 1b, written in four
// octets for caVersion 1 and in one for caVersion 2.
TEST_F(CertUpdateTest, OldCertificateSerials) {
  struct Case {
    int activeDs, caVersion;
    Bytes sign, km;
  };
  const Case cases[] = {
      {0, 1, {0x0a, 0x1b}, {0x27}},
      {1, 1, {0, 0, 0, 0}, {0, 0, 0, 0x1b}},  // "0a1B" reads as decimal 0
      {1, 2, {0x00}, {0x1b}},
  };
  for (const Case& c : cases) {
    // Labels the case with both numbers, for example 12 for activeDs 1 and caVersion 2.
    SCOPED_TRACE(c.activeDs * 10 + c.caVersion);
    cm_.config.COMMON_ISACTIVEDS = c.activeDs;
    cm_.caServer.caVersion = c.caVersion;
    asn1::PKIBody body;
    ASSERT_EQ(build(&body), 0);
    const auto& reqs = requests(body);
    EXPECT_EQ(old_serial(reqs[0]), c.sign);
    EXPECT_EQ(old_serial(reqs[1]), c.km);
  }
}

// The identification is added to a body that is already built, so build() comes first. The three
// calls on the same body go from no certificate to a refused one to an accepted one.
TEST_F(CmpRequestTest, EncryptedIdentificationNeedsAValidatedCertificate) {
  request_.kind = T_CMP_KIND_ISSUE;
  parse_key_policy("algorithm=sha1WithRSAEncryption$key_size=1024", &session_);
  generate(&sign_, 2, 1024);
  asn1::PKIBody body;
  ASSERT_EQ(build(&body), 0);
  EXPECT_EQ(TI_CmpAddEncryptedVid(&cm_, &request_, &session_, &body), T_ERR_CMP_NO_ID_CERT);
  const Bytes id_cert = pki_bytes("certs/yessign-cmp.der");
  ASSERT_TRUE(tk::cmp::set_block(ctx_.get(), &session_.caIdCert, id_cert));
  tk::cmp::set_ca_cert_check(refuse_ca_cert);
  EXPECT_EQ(TI_CmpAddEncryptedVid(&cm_, &request_, &session_, &body), T_ERR_CMP_ID_CERT);
  // The refusal comes before any random value is stored in the request.
  EXPECT_EQ(request_.vidRandom.Data, nullptr);
  tk::cmp::set_ca_cert_check(accept_ca_cert);
  ASSERT_EQ(TI_CmpAddEncryptedVid(&cm_, &request_, &session_, &body), 0);
  EXPECT_EQ(request_.vidRandom.Length, 20u);
  const auto& sign = requests(body)[0];
  ASSERT_TRUE(sign.regInfo.has_value());
  // A single entry also shows that the two failed calls before left nothing behind in the body.
  ASSERT_EQ(sign.regInfo->size(), 1u);
  const auto vid =
      asn1::decode<asn1::EncryptedVID>(sign.regInfo->front().value.encoding, "EncryptedVID");
  ASSERT_TRUE(vid);
  const auto cert = asn1::decode<asn1::Certificate>(id_cert, "Certificate");
  // Issuer and serial number tell the CA which of its certificates the data was encrypted for, so
  // both must be those of caIdCert.
  EXPECT_EQ(vid->issuerAndSerialNumber.serialNumber, cert->tbsCertificate.serialNumber);
  EXPECT_EQ(vid->issuerAndSerialNumber.issuer, cert->tbsCertificate.issuer);
  EXPECT_EQ(vid->encryptedVID.size(), 256u);  // RSA-2048
}

}  // namespace
}  // namespace cmp_test

namespace cmp_test {
namespace {

// The root is found in a DER list of certificates and returned as a block of its own. The root
// stands second here, so taking the first entry would not do.
TEST_F(CmpTest, RootOfACaList) {
  const Bytes ca = pki_bytes("certs/yessign-ca.der");
  const Bytes root = pki_bytes("certs/npki-root.der");
  Bytes content = ca;
  content.insert(content.end(), root.begin(), root.end());
  Bytes list = {0x30, 0x82, static_cast<uint8_t>(content.size() >> 8),
                static_cast<uint8_t>(content.size())};
  list.insert(list.end(), content.begin(), content.end());
  CSSM_DATA out{};
  const CSSM_DATA in = view(list);
  ASSERT_EQ(T_GetRootCertFromCaPubs(ctx_.get(), &in, &out), 0);
  EXPECT_EQ(bytes(out), root);
  // Releases the first result before the variable is used again; the second call would otherwise
  // be checked against a block left from the first.
  tk::cmp::wipe_block(ctx_.get(), &out);
  // Only the SEQUENCE header, with the length of one certificate. The CA certificate is appended
  // next, which makes a well-formed list without a root.
  const Bytes only_ca = {0x30, 0x82, static_cast<uint8_t>(ca.size() >> 8),
                         static_cast<uint8_t>(ca.size())};
  Bytes no_root = only_ca;
  no_root.insert(no_root.end(), ca.begin(), ca.end());
  const CSSM_DATA in2 = view(no_root);
  // Finding no root is an error, and the output stays empty; the CA certificate is not returned in
  // its place.
  EXPECT_EQ(T_GetRootCertFromCaPubs(ctx_.get(), &in2, &out), -1);
  EXPECT_EQ(out.Data, nullptr);
}

}  // namespace
}  // namespace cmp_test
