// The root CA certificate from its three sources, the fingerprint
// question, and the root and CA stores of the hard disk, on a started
// toolkit whose hard disk is a temporary folder. Roots: the test PKI's RSA
// root and self-signed KCDSA roots (tests/data/validate/roots).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "manifest.h"
#include "root_trust_fixture.h"
#include "storage/media/user_question.h"

namespace {

using namespace root_test;

// What the question seam was asked, and its answer.
struct Asked {
  int count = 0;
  std::string text, caption;
  unsigned flags = 0;
  int answer = 7;
};
// Kept at file level because the seam takes a plain function pointer, which carries no state of
// its own. SetUp replaces it with a fresh value, so counts do not run on from one test to the
// next, and the default answer 7 is one that gives -1.
Asked asked;
int answer_question(const char* text, const char* caption, unsigned flags) {
  ++asked.count;
  asked.text = text;
  asked.caption = caption;
  asked.flags = flags;
  return asked.answer;
}

// Adds the question seam to RootStoreTest, which supplies the toolkit, the temporary hard disk and
// the national root's DN. The question is then answered by code and its wording can be compared.
class RootTrust : public RootStoreTest {
 protected:
  void SetUp() override {
    RootStoreTest::SetUp();
    asked = Asked{};
    TI_SetQuestionHandler(&answer_question);
  }
  void TearDown() override {
    // The handler is set without a context and would outlive the fixture, so it is taken out
    // before the base class shuts down.
    TI_SetQuestionHandler(nullptr);
    RootStoreTest::TearDown();
  }
};

TEST_F(RootTrust, TheLocalStoreHandsOutTheRootOfTheKeyAlgorithm) {
  const Bytes rsa = pki_cert("npki-root"), kcdsa = own_root("kcdsa-root");
  // Listing order follows the file names: each root first and last once;
  // a forged twin of each comes before it and is passed over.
  const struct {
    const char* rsaName;
    const char* kcdsaName;
  } layouts[] = {{"a.der", "b.der"}, {"b.der", "a.der"}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.rsaName);
    for (const std::string& f : files_in(root_folder()))
      plat::remove_file(root_folder() + "\\" + f);
    put(root_folder() + "\\" + l.rsaName, rsa);
    put(root_folder() + "\\" + l.kcdsaName, kcdsa);
    // '0' sorts before the letters. In the first layout the names run 0a.der (forged RSA), 0b.der
    // (forged KCDSA), a.der (RSA), b.der (KCDSA), so a search that looked at the algorithm alone
    // would return a forged twin.
    put(root_folder() + "\\0" + l.rsaName, forged(rsa));
    put(root_folder() + "\\0" + l.kcdsaName, forged(kcdsa));
    int rc = -9;
    EXPECT_EQ(get_root(kRsa, T_ROOT_FROM_STORE, &rc), rsa);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(get_root(kKcdsa, T_ROOT_FROM_STORE, &rc), kcdsa);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(get_root(kEc, T_ROOT_FROM_STORE, &rc).empty());
    EXPECT_EQ(rc, -1);
  }
}

// A missing context gives 70000 and another bad argument 70001, while a search that finds nothing
// gives -1, so callers can tell misuse from absence.
TEST_F(RootTrust, ContextsAndArguments) {
  CSSM_DATA out{};
  EXPECT_EQ(T_GetRootCert(nullptr, kRsa, 1, &out), 70000);
  EXPECT_EQ(T_GetRootCert(ctx(), kRsa, 1, nullptr), 70001);
  T_VERIFY_CONTEXT* vc = ctx()->verifyCtx;
  // The verify context is put back before the next search, and TearDown needs it to close the LDAP
  // connections. The toolkit context is still there, so the error code can also be stored in
  // lastError.
  ctx()->verifyCtx = nullptr;
  EXPECT_EQ(T_GetRootCert(ctx(), kRsa, 1, &out), 70000);
  EXPECT_EQ(ctx()->lastError, 70000);
  ctx()->verifyCtx = vc;
  int rc = 0;
  EXPECT_TRUE(get_root(kRsa, T_ROOT_FROM_STORE, &rc).empty()) << "an empty store";
  EXPECT_EQ(rc, -1);
  T_MEDIA_INFO rec{};
  EXPECT_EQ(T_GetRootCertOfCa(ctx(), kRsa, 1, nullptr, &out), 70001);
  EXPECT_EQ(T_GetRootCertOfCa(nullptr, kRsa, 1, &rec, &out), 70000);
  CSSM_DATA none{};
  EXPECT_EQ(TI_FindRootCertByKeyAlg(ctx()->certMgrCtx, kRsa, nullptr, &none), 70001);
  T_CERT_NODE node{};
  EXPECT_EQ(TI_FindRootCertByKeyAlg(ctx()->certMgrCtx, -1, &node, &none), 70001);
  EXPECT_EQ(TI_FindCaCertByDn(ctx()->certMgrCtx, nullptr, &node, &none), 70001);
  EXPECT_EQ(none.Data, nullptr);
}

// The bundle lies in the Windows folder, outside the temporary disk. TearDown removes it even when
// a failed assertion ends the test early.
TEST_F(RootTrust, TheBundleInTheWindowsFolderGivesItsSelfSignedMember) {
  const Bytes root = pki_cert("npki-root"), ca = pki_cert("yessign-ca");
  // The position in the bundle does not matter, the self-signature does: with a CA before the root
  // the second member is returned, and a bundle without a valid self-signed member gives -1.
  const struct {
    const char* name;
    std::vector<Bytes> members;
    int rc;
  } cases[] = {
      {"root after a CA", {ca, root}, 0},
      {"no self-signed member", {ca, pki_cert("travo-ca")}, -1},
      {"only a forged root", {ca, forged(root)}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(bundle_path(), bundle_of(c.members));
    int rc = -9;
    const Bytes got = get_root(kRsa, T_ROOT_FROM_BUNDLE, &rc);
    EXPECT_EQ(rc, c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(got, root);
    }
  }
  // The last case's bundle has to go first: left in place, it would also give -1, but for the
  // forged root and not for the absent file.
  plat::remove_file(bundle_path());
  int rc = 0;
  EXPECT_TRUE(get_root(kRsa, T_ROOT_FROM_BUNDLE, &rc).empty());
  EXPECT_EQ(rc, -1) << "no bundle";
}

TEST_F(RootTrust, TheDirectoryEntryOfTheRootCa) {
  TK_SKIP_WITHOUT_DIRECTORY();
  root_ca_at_directory(kRsaRootDn);
  int rc = -9;
  EXPECT_EQ(get_root(kRsa, T_ROOT_FROM_DIRECTORY, &rc), pki_cert("npki-root"));
  EXPECT_EQ(rc, 0);
  // The record's own entry, with host and port of the root CA record.
  T_MEDIA_INFO rec{};
  // The DN travels in userFolder. copy() writes no terminator, so the record is zeroed first and
  // one byte is held back.
  std::string(kRsaRootDn).copy(rec.userFolder, sizeof rec.userFolder - 1);
  CSSM_DATA out{};
  EXPECT_EQ(T_GetRootCertOfCa(ctx(), kRsa, 4, &rec, &out), 0);
  EXPECT_EQ(take(out), pki_cert("npki-root"));
  // A CA's entry holds no self-signed certificate.
  const std::string caDn = peers_test::manifest()["certificates"]["yessign-ca"]["dn"].text();
  root_ca_at_directory(caDn.c_str());
  EXPECT_TRUE(get_root(kRsa, T_ROOT_FROM_DIRECTORY, &rc).empty());
  EXPECT_EQ(rc, -1);
  // A root CA record without a port.
  root_ca_at_directory(kRsaRootDn);
  // The helper has just set the port again, so it can be cleared only after that call. Host and DN
  // stay valid, and the port alone causes the -1.
  ctx()->certMgrCtx->caInfo->rootCa->dsPort = 0;
  EXPECT_TRUE(get_root(kRsa, T_ROOT_FROM_DIRECTORY, &rc).empty());
  EXPECT_EQ(rc, -1);
}

#ifndef _WIN32
// Entries under "DC=" names are read with a named bind: the customer's
// identity for DNs that name it, else the default one. The directory lets
// anyone read, so only a bind with the wrong identity can fail the fetch.
TEST_F(RootTrust, EntriesUnderDcNamesAreReadWithTheirIdentity) {
  TK_SKIP_WITHOUT_DIRECTORY();
  const std::string url = tk_test::test_directory_url();
  tk_test::TempDir folder;
  const std::string file = folder.file("dc.ldif");
  const std::string cert = folder.file("root.der");
  ASSERT_EQ(plat::write_file(cert, pki_cert("npki-root")), plat::FileStatus::ok);
  std::string text;
  for (const char* dc : {"alpha", "moriel"})
    text += std::string("dn: dc=") + dc + ",c=KR\nchangetype: add\nobjectClass: domain\ndc: " + dc +
            "\n\ndn: cn=Root CA,dc=" + dc +
            ",c=KR\nchangetype: add\nobjectClass: organizationalRole\nobjectClass: pkiCA\n"
            "cn: Root CA\ncACertificate;binary:< file://" +
            cert + "\n\n";
  ASSERT_EQ(plat::write_file(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
            plat::FileStatus::ok);
  const auto r = peers_test::run({"ldapmodify", "-x", "-c", "-H", url, "-D", "cn=admin,c=KR", "-w",
                                  "test-only-admin", "-f", file});
  // The directory may still hold the entries of an earlier run. With -c ldapmodify goes on after
  // that error, and the message is accepted as success.
  ASSERT_TRUE(r.status == 0 || r.output.find("Already exists") != std::string::npos) << r.output;

  T_DIR_BIND_INFO& bind = ctx()->certMgrCtx->dirBind;
  // Each case lets one identity decide. For alpha it is the default one: a valid customer identity
  // changes nothing and the result is -1. For moriel it is the customer's: a valid one gives 0, a
  // wrong password -1, even though the default then names the administrator.
  const struct {
    const char* dn;
    const char* defaultBind;
    const char* customerDn;
    const char* customerPassword;
    int rc;
  } cases[] = {
      // The default identity is bind name and password at once.
      {"cn=Root CA,dc=alpha,c=KR", "cn=admin,c=KR", "", "", -1},
      {"cn=Root CA,dc=alpha,c=KR", "dirkomat", "cn=admin,c=KR", "test-only-admin", -1},
      {"cn=Root CA,dc=moriel,c=KR", "dirkomat", "cn=admin,c=KR", "test-only-admin", 0},
      {"cn=Root CA,dc=moriel,c=KR", "cn=admin,c=KR", "cn=admin,c=KR", "wrong", -1},
      // Without "DC=" the read is anonymous, whatever the identities.
      {kRsaRootDn, "dirkomat", "cn=nobody", "wrong", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dn) + " / " + c.defaultBind + " / " + c.customerPassword);
    std::snprintf(bind.defaultBind, sizeof bind.defaultBind, "%s", c.defaultBind);
    std::snprintf(bind.customerBindDn, sizeof bind.customerBindDn, "%s", c.customerDn);
    std::snprintf(bind.customerPassword, sizeof bind.customerPassword, "%s", c.customerPassword);
    root_ca_at_directory(c.dn);
    // Closing the connections makes the next fetch bind anew. A connection bound in the previous
    // case could otherwise serve this one and hide a refused identity.
    T_CloseLdapConnections(ctx()->verifyCtx);
    int rc = -9;
    const Bytes got = get_root(kRsa, T_ROOT_FROM_DIRECTORY, &rc);
    EXPECT_EQ(rc, c.rc) << ctx()->lastError;
    if (c.rc == 0) {
      EXPECT_EQ(got, pki_cert("npki-root"));
    }
  }
}
#endif

// A record that names its own folder and file is read from there, with no copy in the root store.
// The certificate must still be self-signed: ca.der exists and gives -1.
TEST_F(RootTrust, TheRecordsOwnFile) {
  const Bytes root = pki_cert("npki-root");
  put(drive_.path("elsewhere\\root.der"), root);
  put(drive_.path("elsewhere\\ca.der"), pki_cert("yessign-ca"));
  const struct {
    const char* file;
    int rc;
  } cases[] = {
      {"root.der", 0}, {"ca.der", -1}, {"missing.der", -1}, {"..\\elsewhere\\root.der", -1}};
  // The last name leads to the same root.der that the first case returns, so its -1 comes from the
  // path parts in the name and not from a missing file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    T_MEDIA_INFO rec = tk_test::file_record(drive_.path("elsewhere"), 0, "", c.file, 1);
    CSSM_DATA out{};
    EXPECT_EQ(T_GetRootCertOfCa(ctx(), kRsa, 1, &rec, &out), c.rc);
    EXPECT_EQ(take(out), c.rc == 0 ? root : Bytes());
  }
}

// The root store is where the root listing reads, whatever the root CA's
// organisation (the shipped configuration's is not the layout's "KISA").
TEST_F(RootTrust, ASavedRootIsFoundWhateverTheRootCasOrganisation) {
  T_CA_RECORD* rootCa = ctx()->certMgrCtx->caInfo->rootCa;
  ASSERT_EQ(TI_ReplaceText(ctx(), &rootCa->caDn, "cn=Travo Test Root CA,o=Travo,c=KR"), 0);
  const Bytes root = pki_cert("npki-root");
  const CSSM_DATA d = view(root);
  ASSERT_EQ(T_SaveRootCert(ctx(), &d), 0);
  int rc = -9;
  EXPECT_EQ(get_root(kRsa, T_ROOT_FROM_STORE, &rc), root);
  EXPECT_EQ(rc, 0);
  const std::string keySerial = key_serial_name(ctx(), root, "2037336547694815805");
  // The first copy follows the organisation in the root CA's DN, the second goes to the folder the
  // root listing reads. The search above succeeds through the second.
  EXPECT_EQ(files_in(diskPath_ + "\\Travo"), std::vector<std::string>{keySerial});
  EXPECT_EQ(files_in(root_folder()), std::vector<std::string>{keySerial}) << "the second copy";
}

// One copy is named by key id and serial. The other takes the CN for a KCDSA root whose CN can be
// a file name, else the same key-and-serial name. In one folder equal names fall together: the RSA
// root leaves one file, the first KCDSA root two, the one with the unusable CN one.
TEST_F(RootTrust, SavingARootWritesItTwice) {
  const struct {
    const char* name;
    Bytes cert;
    std::string decimalSerial;
    std::string storedName;  // empty: the key-and-serial name
  } cases[] = {
      {"RSA", pki_cert("npki-root"), "2037336547694815805", ""},
      {"KCDSA", own_root("kcdsa-root"), "323251098433", "Test KCDSA RootCA.der"},
      {"KCDSA, CN no file name", own_root("kcdsa-root-bad-cn"), "323251098434", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& f : files_in(root_folder()))
      plat::remove_file(root_folder() + "\\" + f);
    const CSSM_DATA d = view(c.cert);
    ASSERT_EQ(T_SaveRootCert(ctx(), &d), 0);
    const std::string keySerial = key_serial_name(ctx(), c.cert, c.decimalSerial);
    std::vector<std::string> expected{keySerial};
    if (!c.storedName.empty()) expected.push_back(c.storedName);
    std::sort(expected.begin(), expected.end());
    // With the default folder names both copies are in the folder KISA.
    EXPECT_EQ(files_in(root_folder()), expected);
    for (const std::string& f : expected)
      EXPECT_EQ(tk_test::file_bytes(root_folder() + "\\" + f), c.cert);
  }
  // The stored roots are what the store hands out.
  int rc = -9;
  // Each round began by emptying the folder, so only the last case's file is left and a KCDSA
  // search can find no other root.
  EXPECT_EQ(get_root(kKcdsa, T_ROOT_FROM_STORE, &rc), own_root("kcdsa-root-bad-cn"));
}

TEST_F(RootTrust, OnlySelfSignedRootsAreSavedAndWriteFailuresAreReported) {
  const Bytes ca = pki_cert("yessign-ca"), root = pki_cert("npki-root");
  const CSSM_DATA caData = view(ca), empty{};
  // 50008 covers both ways of not being self-signed: a certificate issued by another CA, and one
  // that names itself as issuer but whose signature fails. Neither attempt leaves a file.
  EXPECT_EQ(T_SaveRootCert(ctx(), &caData), 50008);
  const Bytes twin = forged(root);
  const CSSM_DATA twinData = view(twin);
  EXPECT_EQ(T_SaveRootCert(ctx(), &twinData), 50008);
  EXPECT_TRUE(files_in(root_folder()).empty());
  EXPECT_EQ(T_SaveRootCert(ctx(), &empty), 70000);
  EXPECT_EQ(T_SaveRootCert(ctx(), nullptr), 70000);
  EXPECT_EQ(T_SaveCaCert(ctx(), &empty), 70000);
  // The root-CA folder is a file: neither copy can be written.
  put(root_folder(), Bytes{1});
  const CSSM_DATA rootData = view(root);
  EXPECT_NE(T_SaveRootCert(ctx(), &rootData), 0);
  EXPECT_NE(ctx()->lastError, 0);
}

// The CA store is written in the folder of the subject's organisation, one
// folder below the hard disk's path, where the CA listing reads.
TEST_F(RootTrust, CaCertificatesAreStoredAndFoundByDnWithoutRegardToCase) {
  const Bytes ca = pki_cert("yessign-ca");
  const CSSM_DATA d = view(ca);
  ASSERT_EQ(T_SaveCaCert(ctx(), &d), 0);
  const std::string caFolder = diskPath_ + "\\yessign";
  const std::vector<std::string> stored = files_in(caFolder);
  // A CA certificate is stored once, under key id and serial; the second copy is made for roots.
  ASSERT_EQ(stored, std::vector<std::string>{key_serial_name(ctx(), ca, "3582865439846134887")});
  EXPECT_EQ(tk_test::file_bytes(caFolder + "\\" + stored[0]), ca);

  const std::string dn = peers_test::manifest()["certificates"]["yessign-ca"]["dn"].text();
  for (const std::string& asked_dn : {dn, upper(dn)}) {
    CSSM_DATA out{};
    EXPECT_EQ(T_GetCaCertByName(ctx(), asked_dn.c_str(), T_CLASS_CA, &out), 0) << asked_dn;
    EXPECT_EQ(take(out), ca);
  }
  CSSM_DATA out{};
  EXPECT_EQ(T_GetCaCertByName(ctx(), dn.c_str(), T_CLASS_ROOT, &out), -1) << "not a root";
  // The organisation is the stored CA's, so a certificate in the right folder is not enough for a
  // match: the whole DN has to agree.
  EXPECT_EQ(T_GetCaCertByName(ctx(), "cn=Other CA,o=yessign,c=KR", T_CLASS_CA, &out), -1);
  EXPECT_EQ(T_GetCaCertByName(ctx(), nullptr, T_CLASS_CA, &out), 70001);
  // Roots are looked up the same way.
  const Bytes root = pki_cert("npki-root");
  const CSSM_DATA r = view(root);
  ASSERT_EQ(T_SaveRootCert(ctx(), &r), 0);
  EXPECT_EQ(T_GetCaCertByName(
                ctx(), "CN=TEST ROOTCA 1,OU=KOREA CERTIFICATION AUTHORITY CENTRAL,O=KISA,C=KR",
                T_CLASS_ROOT, &out),
            0);
  EXPECT_EQ(take(out), root);
}

#ifndef _WIN32
// The government CA folder is "C:\GPKI", the mapped drive natively (under
// Wine the prefix's own, left alone).
TEST_F(RootTrust, GovernmentCaCertificatesGoBelowTheGpkiFolder) {
  const Bytes ca = pki_cert("gpki-ca");
  const CSSM_DATA d = view(ca);
  ASSERT_EQ(T_SaveCaCert(ctx(), &d), 0);
  const std::string dn = peers_test::manifest()["certificates"]["gpki-ca"]["dn"].text();
  std::vector<std::string> found;
  // Folders still to visit. The copy is looked for by content through the whole tree, so the test
  // does not depend on the subfolder chosen.
  std::vector<std::string> pending{"C:\\GPKI"};
  while (!pending.empty()) {
    const std::string folder = pending.back();
    pending.pop_back();
    std::vector<plat::DirEntry> entries;
    if (!plat::list_dir(folder, entries)) continue;
    for (const auto& e : entries) {
      if (e.is_dir)
        pending.push_back(folder + "\\" + e.name);
      else if (tk_test::file_bytes(folder + "\\" + e.name) == ca)
        found.push_back(folder + "\\" + e.name);
    }
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("_"), std::string::npos) << found[0];
}
#endif

TEST_F(RootTrust, DeletesTakeTheFirstMatchingRootOnly) {
  const Bytes rsa = pki_cert("npki-root"), kcdsa = own_root("kcdsa-root");
  for (const Bytes* b : {&rsa, &kcdsa}) {
    const CSSM_DATA d = view(*b);
    ASSERT_EQ(T_SaveRootCert(ctx(), &d), 0);
  }
  const std::vector<std::string> all = files_in(root_folder());
  // Three files for two roots: the RSA root's copies share one name, the KCDSA root's carry two.
  ASSERT_EQ(all.size(), 3u);
  T_DeleteRootCert(ctx(), kEc);
  EXPECT_EQ(files_in(root_folder()), all) << "no stored root has that key algorithm";
  // T_GetCaCertByName finds a DN in any case. This delete does not, so the upper-case DN removes
  // nothing.
  T_DeleteRootCertOfCa(ctx(), upper(kKcdsaRootDn).c_str(), kKcdsa);
  EXPECT_EQ(files_in(root_folder()), all) << "the DN is compared exactly";
  T_DeleteRootCertOfCa(ctx(), kKcdsaRootDn, kRsa);
  EXPECT_EQ(files_in(root_folder()), all) << "the DN's root is no RSA root";
  T_DeleteRootCertOfCa(ctx(), kKcdsaRootDn, kKcdsa);
  // One of the two KCDSA files goes and its twin stays, 3 to 2. A caller that wants both copies
  // gone has to call again.
  EXPECT_EQ(files_in(root_folder()).size(), 2u);
  int rc = -9;
  get_root(kRsa, T_ROOT_FROM_STORE, &rc);
  EXPECT_EQ(rc, 0) << "the RSA root stays";
  T_DeleteRootCert(ctx(), kRsa);
  get_root(kRsa, T_ROOT_FROM_STORE, &rc);
  EXPECT_EQ(rc, -1);
  T_DeleteRootCert(nullptr, kRsa);
  T_DeleteRootCertOfCa(ctx(), nullptr, kRsa);
}

TEST_F(RootTrust, TheFingerprintQuestion) {
  const Bytes root = pki_cert("npki-root");
  const CSSM_DATA d = view(root), empty{};
  EXPECT_EQ(T_ShowBoxCheckValidRootCert(ctx(), &empty), 70015);
  EXPECT_EQ(T_ShowBoxCheckValidRootCert(ctx(), nullptr), 70015);
  EXPECT_EQ(T_ShowBoxCheckValidRootCert(nullptr, &d), 70000);
  EXPECT_EQ(asked.count, 0) << "nothing to ask about";
  // Well-formed DER, a SEQUENCE with one INTEGER, yet no certificate: it is not empty, so it gets
  // 50049 in place of 70015, still without a question.
  const Bytes junk{0x30, 0x03, 0x02, 0x01, 0x00};
  const CSSM_DATA junkData = view(junk);
  EXPECT_EQ(T_ShowBoxCheckValidRootCert(ctx(), &junkData), 50049);
  EXPECT_EQ(asked.count, 0);

  // 6, 7 and 2 are the Windows message-box results for Yes, No and Cancel; only Yes gives 0.
  // lastError follows each result, so the first round also shows that a Yes clears the 50049 left
  // by the junk.
  for (const auto& [answer, rc] : {std::pair{6, 0}, std::pair{7, -1}, std::pair{2, -1}}) {
    asked.answer = answer;
    EXPECT_EQ(T_ShowBoxCheckValidRootCert(ctx(), &d), rc) << answer;
    EXPECT_EQ(ctx()->lastError, rc);
  }
  EXPECT_EQ(asked.count, 3);
  EXPECT_EQ(asked.flags, 0x4u | 0x20u | 0x2000u) << "Yes and No, question icon, task-modal";
  EXPECT_EQ(asked.caption, cp949("최상위인증기관 인증서 신뢰성 확인"));
  // SHA-1 of the DER (sha1sum of the fixture), upper case in groups of four.
  EXPECT_NE(asked.text.find("B5F7 BFFF 6AA6 5C29 A6AC F7A5 0018 5436 72CF AE93 "),
            std::string::npos)
      << asked.text;
  EXPECT_EQ(asked.text.front(), '\n');
  EXPECT_NE(asked.text.find("https://rootca.example/fingerprints"), std::string::npos);
  EXPECT_EQ(asked.text.back(), '\n');

  // Without an installed handler nobody answers Yes.
  TI_SetQuestionHandler(nullptr);
  EXPECT_EQ(T_ShowBoxCheckValidRootCert(ctx(), &d), -1);
}

}  // namespace
