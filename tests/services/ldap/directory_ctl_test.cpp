// Trust lists fetched from the test directory: a message signed by the
// trusted root is handed out raw; one signed by another key (also under
// the root's own name), or naming a signer it does not carry, is not. The messages are made by the
// OpenSSL command line and added by the directory's manager (native only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command.h"
#include "directory_fixture.h"
#include "plat/file.h"
#include "services/ldap/ldap_codes.h"

namespace {

using ldap_test::Bytes;
using ldap_test::DirectoryTest;

// publish() deletes and adds only this leaf entry, so its parent o=KISA,c=KR has to be in the
// directory already.
constexpr const char* kEntry = "cn=Trust List,o=KISA,c=KR";

// A test makes messages with sign(), stores them with publish(), picks the root with trust() and
// then calls fetch(). The entry and the trusted root are independent, so one published entry can
// be fetched under several roots.
class DirectoryCtl : public DirectoryTest {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_PEERS();
    DirectoryTest::SetUp();
  }
  void TearDown() override {
    // trustedRoot points at root_, a member of this class that is destroyed before the base's vc_,
    // so the link is cut before the base teardown uses vc_.
    vc_.trustedRoot = nullptr;
    DirectoryTest::TearDown();
  }

  // A failed ASSERT returns from this helper only; the caller carries on with the failure
  // recorded.
  static void write(const std::string& path, const std::string& text) {
    ASSERT_EQ(plat::write_file(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
              plat::FileStatus::ok);
  }

  // A signed message over some text, by the named fixture key, DER.
  std::string sign(const std::string& signer, const std::vector<std::string>& extra = {}) {
    // The signer certificate is converted to PEM for the cms command, while the key is read
    // straight from its DER file, which is why only the key gets a -keyform. Files are named after
    // the signer, so two signers in one test do not overwrite each other.
    const std::string pem = folder_.file(signer + ".pem");
    auto r = peers_test::run({"openssl", "x509", "-inform", "DER", "-in",
                              tk_test::pki_path("certs/" + signer + ".der"), "-out", pem});
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns a string.
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string text = folder_.file("content.txt");
    write(text, "trust");
    const std::string out = folder_.file(signer + ".ctl");
    // -nodetach puts the text inside the message, so the directory value is complete in itself,
    // and -binary keeps openssl from translating the text's line ends before signing.
    std::vector<std::string> argv{
        "openssl",  "cms",      "-sign", "-nodetach", "-binary",
        "-outform", "DER",      "-in",   text,        "-signer",
        pem,        "-keyform", "DER",   "-inkey",    tk_test::pki_path("keys/" + signer + ".p8"),
        "-out",     out};
    argv.insert(argv.end(), extra.begin(), extra.end());
    r = peers_test::run(argv);
    EXPECT_EQ(r.status, 0) << r.output;
    return out;
  }

  // Puts the files as the entry's trust-list values (the entry is made once).
  void publish(const std::vector<std::string>& files) {
    const std::string ldif = folder_.file("ctl.ldif");
    // The changetype line makes ldapmodify add a new entry rather than alter one, so the entry
    // must not exist when this is applied.
    std::string text = "dn: " + std::string(kEntry) +
                       "\nchangetype: add\nobjectClass: applicationProcess\n"
                       "objectClass: tkTrustListHolder\ncn: Trust List\n";
    for (const std::string& f : files) text += "certificateTrustList:< file://" + f + "\n";
    write(ldif, text);
    const std::string url = tk_test::test_directory_url();
    // The result is ignored on purpose: on a fresh directory there is nothing to delete. Where an
    // earlier test left the entry, the add below would fail without this step.
    peers_test::run({"ldapdelete", "-x", "-H", url, "-D", ldap_test::kAdminDn, "-w",
                     ldap_test::kAdminPassword, kEntry});
    const auto r = peers_test::run({"ldapmodify", "-x", "-H", url, "-D", ldap_test::kAdminDn, "-w",
                                    ldap_test::kAdminPassword, "-f", ldif});
    ASSERT_EQ(r.status, 0) << r.output;
  }

  // Builds the chain vc_.trustedRoot, root_, root_data_, root_bytes_. Each link is a plain pointer
  // into this fixture, so a second call replaces the bytes and points root_data_ at the new
  // buffer.
  void trust(const std::string& name) {
    root_bytes_ = ldap_test::cert_file(name);
    root_data_ = CSSM_DATA{static_cast<uint32_t>(root_bytes_.size()), root_bytes_.data()};
    root_.cert = &root_data_;
    vc_.trustedRoot = &root_;
  }

  // On success the toolkit block is copied and freed by take(). On failure *out keeps its former
  // content, so callers look at the code first.
  int fetch(Bytes* out) {
    CSSM_DATA data{};
    const int rc = T_GetCtlFromDirectory(&vc_, host().c_str(), port(), kEntry, &data);
    if (rc == 0) *out = ldap_test::take(&data);
    return rc;
  }

  tk_test::TempDir folder_;
  Bytes root_bytes_;
  CSSM_DATA root_data_{};
  T_CERT_CHAIN_NODE root_{};
};

TEST_F(DirectoryCtl, TheRootsListIsHandedOutRaw) {
  const std::string by_other = sign("gpki-root");
  const std::string by_root = sign("npki-root");
  // The foreign message is listed first so that a fetch which gave up at the first unsuitable
  // value would fail.
  publish({by_other, by_root});
  trust("npki-root");
  Bytes got;
  ASSERT_EQ(fetch(&got), 0) << "the second value is the root's";
  EXPECT_EQ(got, peers_test::read_file(by_root));
  // The entry is unchanged, so the refusal comes from the new root alone: neither of the two
  // messages was signed by yessign-ca.
  trust("yessign-ca");
  EXPECT_EQ(fetch(&got), T_ERR_CERT_INPUT) << "signed by someone other than the trusted root";
}

TEST_F(DirectoryCtl, ASignerThatOnlyCarriesTheRootsNameIsRefused) {
  // A key of its own in a certificate with the root's subject DN.
  const std::string key = folder_.file("impostor.key"), pem = folder_.file("impostor.pem");
  // The subject has to equal npki-root's DN, otherwise the test would only repeat the
  // foreign-signer case. -nodes leaves the key unencrypted, so the signing command below does not
  // stop for a passphrase.
  auto r =
      peers_test::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                       "-out", pem, "-days", "30", "-subj",
                       "/C=KR/O=KISA/OU=Korea Certification Authority Central/CN=Test RootCA 1"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string text = folder_.file("content.txt"), out = folder_.file("impostor.ctl");
  write(text, "trust");
  r = peers_test::run({"openssl", "cms", "-sign", "-nodetach", "-binary", "-outform", "DER", "-in",
                       text, "-signer", pem, "-inkey", key, "-out", out});
  ASSERT_EQ(r.status, 0) << r.output;
  publish({out});
  trust("npki-root");
  Bytes got;
  // The code is the same as for a signer with another name, so a matching DN gains nothing without
  // the root's key.
  EXPECT_EQ(fetch(&got), T_ERR_CERT_INPUT);
}

// -nocerts leaves the signer's certificate out of the message. The signer is the trusted root,
// whose certificate vc_ holds, and still the fetch fails: the certificate has to come with the
// message.
TEST_F(DirectoryCtl, ASignerMissingFromTheMessageIsRefused) {
  publish({sign("npki-root", {"-nocerts"})});
  trust("npki-root");
  Bytes got;
  EXPECT_EQ(fetch(&got), T_ERR_CTL_NO_SIGNER);
}

TEST_F(DirectoryCtl, EntriesWithoutATrustList) {
  Bytes got;
  CSSM_DATA data{};
  // An existing entry without the attribute and a missing entry give different codes. No root is
  // trusted in this test, so both are decided before a signer matters.
  EXPECT_EQ(T_GetCtlFromDirectory(&vc_, host().c_str(), port(), "o=KISA,c=KR", &data),
            T_ERR_DIR_NO_CTL_ATTR);
  EXPECT_EQ(T_GetCtlFromDirectory(&vc_, host().c_str(), port(), "cn=none,o=KISA,c=KR", &data),
            T_ERR_DIR_NO_CTL);
  EXPECT_EQ(T_GetCtlFromDirectory(nullptr, host().c_str(), port(), kEntry, &data), -1);
}

}  // namespace
