// The rules that keep forged and out-of-scope paths out: every certificate
// under the key of the one above it (forged chains on the test PKI), name
// constraints form by form, signatures over broken digests, and CRLs of a
// CA handed in several at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/asn1/codec.h"
#include "services/validate/cert_chain.h"
#include "services/validate/name_constraints.h"
#include "services/validate/path_engine.h"
#include "services/validate/policy_tree.h"
#include "services/validate/validate_front.h"
#include "support/test_paths.h"
#include "validate_fixture.h"

namespace validate_test {
namespace {

using asn1::GeneralName;

// A chain from certificates given bottom up, each with the CRL bytes given.
class ChainTest : public ValidateTest {
 protected:
  // What the tests hang on the contexts is released before the base TearDown, while both can still
  // be used. The pointers are set to null so that later cleanup does not meet freed nodes.
  void TearDown() override {
    T_ClearValidationItems(ctx_.get());
    T_FreeCertChainNodes(ctx_.get(), vc_.trustedRoot);
    vc_.trustedRoot = nullptr;
    T_FreePolicyTree(&vc_, vc_.policy.validPolicyTree);
    vc_.policy.validPolicyTree = nullptr;
    ValidateTest::TearDown();
  }
  void trust(const Bytes& root) {
    const CSSM_DATA data = view(root);
    // A failure here returns from this helper only; the calling test goes on.
    ASSERT_EQ(T_SetTrustedRootCert(ctx_.get(), "root", nullptr, &data, nullptr, 0, ""), 0);
  }
  int validate(const std::vector<Bytes>& certs, bool withPolicy,
               const std::vector<Bytes>& crls = {}) {
    // The first node is allocated here and the entries are added through it. The order is that of
    // certs: the certificate to check first, the root last.
    auto* chain =
        static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx_.get(), 1, sizeof(T_CERT_CHAIN_NODE)));
    for (std::size_t i = 0; i < certs.size(); ++i) {
      const CSSM_DATA data = view(certs[i]);
      EXPECT_EQ(T_AddCertChainEntry(ctx_.get(), "node", nullptr, &data, nullptr, 0, chain), 0);
      // crls runs parallel to certs: crls[0] belongs to certs[0]. A shorter list or an empty
      // element leaves that node without a CRL.
      if (i < crls.size() && !crls[i].empty()) {
        // The entry just added is at the end of the list, and the CRL has to go on that node.
        T_CERT_CHAIN_NODE* last = chain;
        while (last->next != nullptr) last = last->next;
        const CSSM_DATA crl = view(crls[i]);
        // The node gets a copy and does not point into the caller's bytes.
        last->crl = TI_CopyDataRecord(ctx_.get(), &crl);
      }
    }
    const int rc = withPolicy ? T_ValidateCertPathWithPolicy(ctx_.get(), chain, T_USAGE_SIGNING)
                              : T_ValidateCertPath(ctx_.get(), chain, T_USAGE_SIGNING);
    // Freed after the result is saved and on success and failure alike, so each call of validate
    // starts with a new chain.
    T_FreeCertChainNodes(ctx_.get(), chain);
    return rc;
  }
};

// A self-signed certificate is not trusted by being the next one down from
// the trusted root: it has to verify under the root's key like any other.
TEST_F(ChainTest, ForgedChainsUnderTheTrustedRootFail) {
  // With these options a chain without CRLs can pass, which the genuine path below relies on. The
  // delta CRL tests pass 0 as the last option and supply CRLs.
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 2, 2), 0);
  trust(cert_bytes("npki-root"));
  const Bytes root = cert_bytes("npki-root");
  const Bytes stranger = cert_bytes("gpki-root");  // self-signed, unrelated
  const Bytes underStranger = cert_bytes("gpki-ca");
  for (const bool policy : {false, true}) {
    SCOPED_TRACE(policy ? "policy entry" : "basic entry");
    EXPECT_EQ(validate({stranger, root}, policy), 50008);
    // gpki-ca does verify under the stranger, but the stranger does not verify under the root, so
    // one good link does not carry the path.
    EXPECT_EQ(validate({underStranger, stranger, root}, policy), 50008);
    EXPECT_EQ(validate({cert_bytes("yessign-ca"), root}, policy), 0) << "the genuine path";
    // With no root above it the result is 50049, not the signature error 50008.
    EXPECT_EQ(validate({stranger}, policy), 50049) << "alone it is no root either";
  }
}

TEST_F(ChainTest, SignaturesOverMd5AreRefused) {
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 0, 2, 2), 0);
  const auto read = [](const char* name) {
    return peers_test::read_file(tk_test::data_path(std::string("validate/weak_digest/") + name));
  };
  const Bytes root = read("root.der");
  trust(root);
  for (const bool policy : {false, true}) {
    SCOPED_TRACE(policy ? "policy entry" : "basic entry");
    // The control: the same root and options accept the SHA-256 certificate, so the refusal that
    // follows is due to MD5. It has the same code as a signature that does not verify.
    EXPECT_EQ(validate({read("ca-sha256.der"), root}, policy), 0);
    EXPECT_EQ(validate({read("ca-md5.der"), root}, policy), 50008);
  }
}

// ---- Name constraints, one form at a time.

asn1::Any printable(const std::string& text) {
  asn1::Any a;
  // 0x13 is the tag of PrintableString. The length is written as one byte, so the text must stay
  // below 128 characters, where DER needs no longer form.
  a.encoding = {0x13, static_cast<uint8_t>(text.size())};
  a.encoding.insert(a.encoding.end(), text.begin(), text.end());
  return a;
}

asn1::Any ia5(const std::string& text) {
  asn1::Any a = printable(text);
  // IA5String, tag 0x16, has the same layout, so changing the tag is enough.
  a.encoding.mutable_data()[0] = 0x16;
  return a;
}

// "c=KR,o=Org,cn=Name" as a Name, one attribute per RDN.
asn1::Name dn(const std::string& text) {
  asn1::Name name;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    // The last part has no comma after it. For c=KR,o=Org the first part ends at 4 and the next
    // begins at 5; that one ends at 10, and 11 lies past the text and stops the loop.
    if (end == std::string::npos) end = text.size();
    // Nothing is trimmed: the blank in o=ORG ,cn=Someone stays in the value, as its table row
    // needs.
    const std::string part = text.substr(at, end - at);
    const std::string type = part.substr(0, part.find('='));
    const std::string value = part.substr(part.find('=') + 1);
    // A type not listed becomes a common name, so a misspelt one does not fail.
    const char* oid = type == "c"      ? "2.5.4.6"
                      : type == "o"    ? "2.5.4.10"
                      : type == "ou"   ? "2.5.4.11"
                      : type == "mail" ? "1.2.840.113549.1.9.1"
                                       : "2.5.4.3";
    // An e-mail address is an IA5String because PrintableString has no at sign.
    asn1::AttributeTypeAndValue atv{*asn1::Oid::from_text(oid),
                                    type == "mail" ? ia5(value) : printable(value)};
    name.rdnSequence.push_back({atv});
    at = end + 1;
  }
  return name;
}

// The alternatives are chosen by index, since DNS name, mail and URI hold the same IA5String type.
// A form not listed here leaves the default alternative in place without an error.
GeneralName general(const std::string& form, const std::string& value) {
  GeneralName g;
  if (form == "dns") g.value.emplace<GeneralName::kDnsName>(asn1::IA5String{value});
  if (form == "mail") g.value.emplace<GeneralName::kRfc822Name>(asn1::IA5String{value});
  if (form == "uri") g.value.emplace<GeneralName::kUri>(asn1::IA5String{value});
  if (form == "dn") g.value.emplace<GeneralName::kDirectoryName>(dn(value));
  if (form == "ip") {
    asn1::OctetString bytes;
    for (std::size_t i = 0; i < value.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoi(value.substr(i, 2), nullptr, 16)));
    g.value.emplace<GeneralName::kIpAddress>(bytes);
  }
  // The text must be a valid OID, because the result is dereferenced unchecked.
  if (form == "oid") g.value.emplace<GeneralName::kRegisteredId>(*asn1::Oid::from_text(value));
  return g;
}

asn1::Extension extension(const asn1::OidLiteral& id, const std::vector<uint8_t>& value,
                          bool critical) {
  asn1::Extension e;
  e.extnID = asn1::Oid(id);
  // Left absent when false, as DER does not encode a default value.
  if (critical) e.critical = asn1::Boolean(true);
  e.extnValue = value;
  return e;
}

asn1::Extension name_constraints(const std::string& form, const std::string& base, bool excluded,
                                 bool critical = true) {
  asn1::NameConstraints nc;
  // A single subtree with neither minimum nor maximum. It goes into one of the two lists and the
  // other stays absent, so each extension either permits or excludes.
  asn1::GeneralSubtrees trees{
      asn1::GeneralSubtree{general(form, base), std::nullopt, std::nullopt}};
  (excluded ? nc.excludedSubtrees : nc.permittedSubtrees) = trees;
  std::vector<uint8_t> der;
  EXPECT_TRUE(asn1::encode(nc, der));
  return extension(asn1::oids::kNameConstraints, der, critical);
}

// A certificate with a subject, or with an empty subject and one
// subjectAltName of the form.
asn1::Certificate named(const std::string& form, const std::string& value) {
  asn1::Certificate c;
  if (form == "subject") {
    // The subject is the only thing set, so the constraint check has no alternative name to look
    // at.
    c.tbsCertificate.subject = dn(value);
    return c;
  }
  std::vector<uint8_t> der;
  EXPECT_TRUE(asn1::encode(asn1::GeneralNames{general(form, value)}, der));
  c.tbsCertificate.extensions =
      asn1::Extensions{extension(asn1::oids::kSubjectAltName, der, false)};
  return c;
}

class NameConstraintTable : public ValidateTest {};

TEST_F(NameConstraintTable, EachFormPermittedAndExcluded) {
  struct Case {
    const char* form;  // of the constraint; "subject" names are checked against "dn"
    const char* base;
    const char* nameForm;
    const char* name;
    bool within;
  };
  const Case cases[] = {
      {"dns", "example.com", "dns", "example.com", true},
      {"dns", "example.com", "dns", "www.Example.COM", true},
      {"dns", "example.com", "dns", "not-example.com", false},
      {"dns", "example.com", "dns", "example.com.attacker.net", false},
      {"dns", ".example.com", "dns", "example.com", false},
      {"dns", ".example.com", "dns", "a.example.com", true},
      {"mail", "user@example.com", "mail", "user@EXAMPLE.com", true},
      {"mail", "user@example.com", "mail", "other@example.com", false},
      {"mail", "example.com", "mail", "anyone@example.com", true},
      {"mail", "example.com", "mail", "anyone@sub.example.com", false},
      {"mail", ".example.com", "mail", "anyone@sub.example.com", true},
      {"mail", ".example.com", "mail", "anyone@example.com", false},
      {"mail", "example.com", "subject", "c=KR,o=Org,mail=someone@example.com", true},
      {"mail", "example.com", "subject", "c=KR,o=Org,mail=someone@example.org", false},
      {"uri", "example.com", "uri", "https://example.com:8443/path", true},
      {"uri", "example.com", "uri", "https://user@www.example.com/", false},
      {"uri", ".example.com", "uri", "ldap://dir.example.com/cn=x", true},
      {"uri", "example.com", "uri", "urn:example.com", false},
      {"ip", "c0a80000ffff0000", "ip", "c0a80a01", true},
      {"ip", "c0a80000ffff0000", "ip", "c0a90a01", false},
      {"ip", "c0a80000ffff0000", "ip", "20010db8000000000000000000000001", false},
      {"ip", "20010db8000000000000000000000000ffffffff000000000000000000000000", "ip",
       "20010db8000000000000000000000001", true},
      {"dn", "c=KR,o=Org", "subject", "c=KR,o=Org,cn=Someone", true},
      {"dn", "c=KR,o=Org", "subject", "c=KR,o=ORG ,cn=Someone", true},
      {"dn", "c=KR,o=Org", "subject", "c=KR,o=Organisation,cn=Someone", false},
      {"dn", "c=KR,o=Org", "subject", "c=KR,cn=Org", false},
      {"dn", "c=KR,o=Org", "dn", "c=KR,o=Org,ou=Unit", true},
      {"dn", "c=KR,o=Org", "dn", "c=US,o=Org", false},
  };
  for (const Case& c : cases) {
    const asn1::Certificate cert = named(c.nameForm, c.name);
    for (const bool excluded : {false, true}) {
      SCOPED_TRACE(std::string(c.form) + " " + c.base +
                   (excluded ? " excluded, " : " permitted, ") + c.name);
      // Constraints add up in the context, so those of the previous round must go first.
      TI_ClearNameConstraints(ctx_.get(), &vc_.policy.nameConstraints);
      const asn1::Extension ext = name_constraints(c.form, c.base, excluded);
      ASSERT_EQ(TI_ProcessNameConstraints(&vc_, &ext), 0);
      const bool passes = c.within != excluded;
      EXPECT_EQ(TI_CheckNameConstraints(&vc_, &cert), passes ? 0 : 50020);
    }
  }
}

// The check of one certificate against the lists gathered so far.
int check(T_VERIFY_CONTEXT* vctx, const std::string& form, const std::string& name) {
  const asn1::Certificate cert = named(form, name);
  return TI_CheckNameConstraints(vctx, &cert);
}

TEST_F(NameConstraintTable, ConstraintsOfTheWholePathAddUp) {
  // Two CAs permit nested DNS subtrees: the narrower one holds.
  const asn1::Extension outer = name_constraints("dns", "example.com", false);
  // Nothing is cleared between the calls in this test: each one stands for a further CA on the
  // same path. A name must lie in the permitted subtrees of both, so other.example.com, which the
  // outer one alone allows, is refused.
  const asn1::Extension inner = name_constraints("dns", "sub.example.com", false);
  ASSERT_EQ(TI_ProcessNameConstraints(&vc_, &outer), 0);
  ASSERT_EQ(TI_ProcessNameConstraints(&vc_, &inner), 0);
  EXPECT_EQ(check(&vc_, "dns", "a.sub.example.com"), 0);
  EXPECT_EQ(check(&vc_, "dns", "other.example.com"), 50020);
  // Disjoint subtrees leave nothing of the form permitted.
  const asn1::Extension elsewhere = name_constraints("dns", "example.org", false);
  ASSERT_EQ(TI_ProcessNameConstraints(&vc_, &elsewhere), 0);
  // The same name passed before the third constraint was added. An empty intersection therefore
  // means that no DNS name is permitted, not that the form is unconstrained.
  EXPECT_EQ(check(&vc_, "dns", "a.sub.example.com"), 50020);
  // A form no constraint names stays free; an exclusion of a later CA adds.
  EXPECT_EQ(check(&vc_, "mail", "x@example.net"), 0);
  const asn1::Extension noMail = name_constraints("mail", "example.net", true);
  ASSERT_EQ(TI_ProcessNameConstraints(&vc_, &noMail), 0);
  // Exclusions join those already there, so the address accepted a moment ago is now refused.
  EXPECT_EQ(check(&vc_, "mail", "x@example.net"), 50020);
}

TEST_F(NameConstraintTable, FormsThatCannotBeCheckedRefuseACriticalConstraint) {
  // A registered ID cannot be evaluated, so a critical constraint on it fails the path with 50022,
  // while the same one marked not critical is passed over with 0.
  const asn1::Extension critical = name_constraints("oid", "1.2.3.4", false, true);
  EXPECT_EQ(TI_ProcessNameConstraints(&vc_, &critical), 50022);
  const asn1::Extension plain = name_constraints("oid", "1.2.3.4", false, false);
  EXPECT_EQ(TI_ProcessNameConstraints(&vc_, &plain), 0);
  // Four bytes are an IPv4 address alone; a constraint needs eight, address and mask. The
  // extension is critical by the helper's default.
  const asn1::Extension badAddress = name_constraints("ip", "c0a80001", false);
  EXPECT_EQ(TI_ProcessNameConstraints(&vc_, &badAddress), 50022) << "an address without mask";
}

// ---- Extensions a path cannot rely on.

TEST(PathExtensions, UnknownCriticalAndRepeatedExtensionsAreRefused) {
  const asn1::OidLiteral privateExt = asn1::oid_literal("2.16.840.1.101.2.1.12.2");
  const std::vector<uint8_t> empty{0x30, 0x00};
  // A SEQUENCE with the BOOLEAN TRUE, which sets cA. The two-byte empty SEQUENCE above is a valid
  // BasicConstraints too, with cA at its default of false.
  const std::vector<uint8_t> caTrue{0x30, 0x03, 0x01, 0x01, 0xFF};
  const struct {
    const char* what;
    std::vector<asn1::Extension> extensions;
    int code;
  } cases[] = {
      {"unknown, not critical", {extension(privateExt, empty, false)}, 0},
      {"unknown, critical", {extension(privateExt, empty, true)}, 50050},
      {"known, critical", {extension(asn1::oids::kBasicConstraints, caTrue, true)}, 0},
      {"the same twice",
       {extension(asn1::oids::kBasicConstraints, caTrue, true),
        extension(asn1::oids::kBasicConstraints, empty, false)},
       50002},
  };
  // The repeated extension differs in value and criticality between its two copies, so 50002
  // depends on the OID alone. The unknown one is refused with 50050 only when it is marked
  // critical.
  for (const auto& c : cases) {
    asn1::Certificate cert;
    cert.tbsCertificate.extensions = asn1::Extensions(c.extensions.begin(), c.extensions.end());
    EXPECT_EQ(TI_CheckPathExtensions(cert), c.code) << c.what;
  }
}

// ---- Several CRLs of one CA: a complete CRL and its delta, in the node or
// beside the chain.

std::string pkits() {
#ifdef TK_PYCA_VECTORS
  // The directory is fixed when the tests are built. Without the macro the result is empty, and
  // the tests that need the data skip themselves.
  return tk_test::native_path(TK_PYCA_VECTORS "/x509/PKITS_data/");
#else
  return {};
#endif
}

TEST_F(ChainTest, ADeltaCrlServesBesideItsCompleteCrl) {
  if (pkits().empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 1, 2, 0), 0);
  const auto read = [](const std::string& name) { return peers_test::read_file(pkits() + name); };
  const Bytes anchor = read("certs/TrustAnchorRootCertificate.crt");
  trust(anchor);
  const Bytes ca = read("certs/deltaCRLCA1Cert.crt");
  const Bytes rootCrl = read("crls/TrustAnchorRootCRL.crl");
  const Bytes full = read("crls/deltaCRLCA1CRL.crl");
  const Bytes delta = read("crls/deltaCRLCA1deltaCRL.crl");
  // Serial 3 is revoked (key compromise) in the delta CRL only; serial 4 is
  // on hold in the complete CRL and taken off in the delta.
  const Bytes revokedLater = read("certs/InvaliddeltaCRLTest4EE.crt");
  const Bytes released = read("certs/ValiddeltaCRLTest5EE.crt");
  // A node has one CRL record, so several CRLs are passed in it as encodings laid end to end, and
  // the validation has to read past the first one.
  Bytes both = full;
  both.insert(both.end(), delta.begin(), delta.end());
  for (const bool policy : {false, true}) {
    SCOPED_TRACE(policy ? "policy entry" : "basic entry");
    // The first CRL is the one of the CA that issued the user certificate, the second the root's
    // for that CA; the anchor itself has none.
    EXPECT_EQ(validate({revokedLater, ca, anchor}, policy, {full, rootCrl}), 0)
        << "the complete CRL alone does not list it yet";
    EXPECT_EQ(validate({revokedLater, ca, anchor}, policy, {both, rootCrl}), 50052);
    // The code is that of certificateHold. With the delta in the record the hold is lifted, and
    // the same path passes in the next line.
    EXPECT_EQ(validate({released, ca, anchor}, policy, {full, rootCrl}), 50051);
    EXPECT_EQ(validate({released, ca, anchor}, policy, {both, rootCrl}), 0);
    const CSSM_DATA beside = view(delta);
    // Now the delta comes from the context and not from the node, and both certificates must get
    // the same results as with the joined record.
    ASSERT_EQ(T_AddValidationCrl(ctx_.get(), &beside), 0);
    EXPECT_EQ(validate({revokedLater, ca, anchor}, policy, {full, rootCrl}), 50052);
    EXPECT_EQ(validate({released, ca, anchor}, policy, {full, rootCrl}), 0);
    // Without this the delta would still be in the context for the next check and for the second
    // round of the loop, where the complete CRL alone is expected to give 0.
    T_ClearValidationItems(ctx_.get());
    EXPECT_EQ(validate({released, ca, anchor}, policy, {delta, rootCrl}), 50009)
        << "a delta CRL is no complete CRL";
  }
}

TEST_F(ChainTest, CrlsCutByReasonsMustCoverEveryReason) {
  if (pkits().empty()) GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  ASSERT_EQ(T_SetValidationOptions(ctx_.get(), 1, 1, 2, 0), 0);
  const auto read = [](const std::string& name) { return peers_test::read_file(pkits() + name); };
  const Bytes anchor = read("certs/TrustAnchorRootCertificate.crt");
  trust(anchor);
  const Bytes ca = read("certs/onlySomeReasonsCA3Cert.crt");
  const Bytes ee = read("certs/ValidonlySomeReasonsTest18EE.crt");
  const Bytes rootCrl = read("crls/TrustAnchorRootCRL.crl");
  const Bytes compromise = read("crls/onlySomeReasonsCA3compromiseCRL.crl");
  const Bytes other = read("crls/onlySomeReasonsCA3otherreasonsCRL.crl");
  Bytes both = compromise;
  both.insert(both.end(), other.begin(), other.end());
  EXPECT_EQ(validate({ee, ca, anchor}, true, {both, rootCrl}), 0);
  // Neither list names the certificate, since both together give 0. One alone leaves some reasons
  // unanswered, and that is reported as 50029 and not taken as good. This test uses the policy
  // entry only.
  EXPECT_EQ(validate({ee, ca, anchor}, true, {compromise, rootCrl}), 50029);
  EXPECT_EQ(validate({ee, ca, anchor}, true, {other, rootCrl}), 50029);
}

}  // namespace
}  // namespace validate_test
