// The root-CA trust checks of the control with a scripted confirmation
// dialog and scripted message boxes, on a started toolkit whose hard disk
// is a temporary folder (tests/services/validate/root_trust_fixture.h).
#include "control/roottrust/root_trust.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/text/base64.h"
#include "services/validate/root_trust_fixture.h"
#include "ui/scripted_ui.h"

namespace {

using namespace root_test;

// Answers from a queue ("no" when it is empty) and records what it showed.
class ScriptedRootDialog final : public AxRootTrustDialog {
 public:
  // The checks under test reach the dialog through one installed pointer. The destructor clears
  // it, so that no later check calls into a destroyed object.
  ScriptedRootDialog() { AxInstallRootTrustDialog(this); }
  ~ScriptedRootDialog() override { AxInstallRootTrustDialog(nullptr); }
  int run(const AxRootTrustView& view) override {
    // Recorded before the answer is looked up, so a run that is refused for want of an answer
    // still counts as shown.
    shown.push_back(view);
    if (answers.empty()) return AX_ROOT_NO;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<int> answers;
  std::vector<AxRootTrustView> shown;
};

// Twenty bytes as ten groups of four hex digits, each group followed by a blank. The blank after
// the last group is part of the expected text.
const std::string kRootFingerprint = "B5F7 BFFF 6AA6 5C29 A6AC F7A5 0018 5436 72CF AE93 ";
// Differs from kRsaRootDn, the subject of the certificate used here. A record with this name is
// the one whose reinstall reads the installed file.
const char kNationalRootDn[] = "cn=CertRSA01,ou=ROOTCA,o=KISA,c=KR";

class RootTrustOps : public RootStoreTest {
 protected:
  // An ASSERT in a helper ends the helper and not the test, so a failed store lets the calling
  // test run on. The data handed over only refers to the bytes of cert, which must outlive the
  // call.
  void store_root(const Bytes& cert) {
    const CSSM_DATA d = view(cert);
    ASSERT_EQ(T_SaveRootCert(ctx(), &d), 0);
  }
  // Drops the result code: the tests compare the bytes and expect an empty value when no root is
  // stored.
  Bytes stored_root() {
    int rc = 0;
    return get_root(kRsa, T_ROOT_FROM_STORE, &rc);
  }
  std::vector<std::string> box_texts() const {
    std::vector<std::string> texts;
    for (const auto& b : ui_.boxes) texts.push_back(b.text);
    return texts;
  }
  // The root CA's directory entry cannot be reached.
  void no_directory() { ctx()->certMgrCtx->caInfo->rootCa->dsPort = 0; }

  ui::ScriptedUi ui_;
  // GoogleTest builds a new fixture for each test, so every test starts with this dialog
  // installed, its queue empty and nothing shown.
  ScriptedRootDialog dialog_;
  // Box texts are compared byte for byte, so the expected texts are converted to the code page in
  // which the control produces them.
  const std::string reinstall_ = cp949("최상위인증기관 인증서를 다시 설치하시겠습니까?");
  const std::string notFound_ = cp949("신뢰된 루트 인증기관의 인증서가 없습니다.");
};

TEST_F(RootTrustOps, TheDialogShowsTheCertificateAndItsDerFingerprint) {
  const Bytes root = pki_cert("npki-root");
  // The Base64 text of the same certificate shows the same fingerprint.
  const CSSM_DATA der = view(root);
  CSSM_DATA encoded{};
  ASSERT_EQ(T_Base64Encode(ctx(), &der, &encoded), 0);
  const Bytes text = take(encoded);
  for (const Bytes* form : {&root, &text}) {
    const CSSM_DATA d = view(*form);
    // Two answers for two calls on each form of the certificate: 2 x 2 gives the four recorded
    // views. The first call must return 0 and the second -1.
    dialog_.answers = {AX_ROOT_YES, AX_ROOT_NO};
    EXPECT_EQ(AxConfirmRootCa(ctx(), &d), 0);
    EXPECT_EQ(AxConfirmRootCa(ctx(), &d), -1);
  }
  ASSERT_EQ(dialog_.shown.size(), 4u);
  for (const AxRootTrustView& v : dialog_.shown) {
    EXPECT_EQ(std::string(v.fingerprint), kRootFingerprint);
    EXPECT_EQ(std::string(v.subject), kRsaRootDn);
    EXPECT_EQ(std::string(v.issuer), kRsaRootDn);
    EXPECT_EQ(std::string(v.serial), "1C4612CBBD452A3D");
    EXPECT_NE(std::string(v.notBefore), "");
    EXPECT_NE(std::string(v.notAfter), "");
  }
  // Nothing to show: no dialog.
  const CSSM_DATA empty{};
  // A well-formed DER sequence holding the integer 0, but no certificate. It gives the decoder's
  // error 50002, while missing data or a missing context gives -1; none of them may open the
  // dialog.
  const Bytes junk{0x30, 0x03, 0x02, 0x01, 0x00};
  const CSSM_DATA junkData = view(junk);
  EXPECT_EQ(AxConfirmRootCa(ctx(), &empty), -1);
  EXPECT_EQ(AxConfirmRootCa(nullptr, &junkData), -1);
  EXPECT_EQ(AxConfirmRootCa(ctx(), &junkData), 50002);
  EXPECT_EQ(dialog_.shown.size(), 4u);
  // Without an installed dialog the answer is "no".
  AxInstallRootTrustDialog(nullptr);
  const CSSM_DATA d = view(root);
  EXPECT_EQ(AxConfirmRootCa(ctx(), &d), -1);
  // Puts back what the fixture's constructor installed.
  AxInstallRootTrustDialog(&dialog_);
}

TEST_F(RootTrustOps, TheInstructionNamesThePageAndTheComparison) {
  const std::string text = AxRootTrustInstruction();
  EXPECT_EQ(text.substr(0, 2), "\r\n");
  EXPECT_NE(text.find(cp949("최상위인증기관의 인증서 신뢰여부를 확인합니다.")), std::string::npos);
  EXPECT_NE(text.find(std::string("(") + AxRootCaWebPage() + ")"), std::string::npos);
  // Searching from offset 2 skips the opening CR LF. The next LF must lie one byte after the next
  // CR; a bare LF ahead of it would make the two positions differ.
  EXPECT_EQ(text.find('\n', 2), text.find("\r\n", 2) + 1) << "every line ends in CR LF";
}

TEST_F(RootTrustOps, AConfirmedStoredRootEndsTheCheckWithoutAQuestion) {
  store_root(pki_cert("npki-root"));
  dialog_.answers = {AX_ROOT_YES};
  EXPECT_EQ(AxCheckRootCa(ctx()), 0);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(dialog_.shown.size(), 1u);
  EXPECT_TRUE(AxRootCertInStore(ctx()));
}

TEST_F(RootTrustOps, RefusingAndDecliningTheReinstallChangesNothing) {
  store_root(pki_cert("npki-root"));
  const std::vector<std::string> before = files_in(root_folder());
  dialog_.answers = {AX_ROOT_NO};
  ui_.answers = {ui::kIdNo};
  // Keeping a root that was not confirmed is no error: after "no" to the dialog and "no" to the
  // reinstall, the check still returns 0.
  EXPECT_EQ(AxCheckRootCa(ctx()), 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{reinstall_});
  // Masked, so that further flags on the box do not matter as long as both of these are set.
  EXPECT_EQ(ui_.boxes[0].flags & (ui::kYesNo | ui::kIconQuestion), ui::kYesNo | ui::kIconQuestion);
  EXPECT_EQ(files_in(root_folder()), before);
}

// The stored root goes only once its successor is had and confirmed: a
// reinstall that finds nothing leaves it.
TEST_F(RootTrustOps, AReinstallWithoutADirectoryKeepsTheStoredRoot) {
  store_root(pki_cert("npki-root"));
  const std::vector<std::string> before = files_in(root_folder());
  no_directory();
  dialog_.answers = {AX_ROOT_NO};
  // Answers the reinstall question. The not-found message comes second and finds the queue empty,
  // so it gets the default answer.
  ui_.answers = {ui::kIdYes};
  EXPECT_EQ(AxCheckRootCa(ctx()), -1);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{reinstall_, notFound_}));
  EXPECT_EQ(ui_.boxes[1].caption, cp949("인증서 관리"));
  EXPECT_EQ(files_in(root_folder()), before);
}

TEST_F(RootTrustOps, TheReinstallStoresOnlyTheCertificateShown) {
  TK_SKIP_WITHOUT_DIRECTORY();
  root_ca_at_directory(kRsaRootDn);
  const struct {
    const char* name;
    int answer;
    int rc;
    bool stored;
  } cases[] = {{"yes", AX_ROOT_YES, 0, true}, {"no", AX_ROOT_NO, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lives through the whole loop, so the records of the previous case have to go
    // before the boxes are compared.
    ui_.boxes.clear();
    dialog_.shown.clear();
    ui_.answers = {ui::kIdOk, ui::kIdYes};  // the not-found message, the reinstall
    dialog_.answers = {c.answer};
    EXPECT_EQ(AxCheckRootCa(ctx()), c.rc);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{notFound_, reinstall_}));
    ASSERT_EQ(dialog_.shown.size(), 1u);
    EXPECT_EQ(std::string(dialog_.shown[0].fingerprint), kRootFingerprint);
    // The bytes are compared, not just the presence of a root: what was shown with this
    // fingerprint must be what is stored, and a "no" must store nothing.
    EXPECT_EQ(stored_root(), c.stored ? pki_cert("npki-root") : Bytes());
    // Empties the store for the next case, which expects the not-found message first. After a "no"
    // there is nothing to delete, so the result is not checked.
    T_DeleteRootCert(ctx(), kRsa);
  }
}

// The national root's own record takes the file that the installer put
// below "Program Files\NPKI\KISA" on the system drive (the mapped C:).
TEST_F(RootTrustOps, TheNationalRootsRecordReinstallsFromItsFileNeverTheDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "drive C: is the Wine prefix's own";
#endif
  // With the directory out of reach, a successful reinstall can only have come from the file.
  no_directory();
  const std::string file = "C:\\Program Files\\NPKI\\KISA\\KISA.der";
  put(file, pki_cert("npki-root"));
  // The record names a file that this test does not create, so the check begins with the not-found
  // message and then offers the reinstall.
  T_MEDIA_INFO rec = tk_test::file_record(diskPath_ + "\\KISA", 0, kNationalRootDn, "none.der", 1);
  const struct {
    const char* name;
    int answer;
    int rc;
  } cases[] = {{"yes", AX_ROOT_YES, 0}, {"no", AX_ROOT_NO, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.boxes.clear();
    ui_.answers = {ui::kIdOk, ui::kIdYes};
    dialog_.answers = {c.answer};
    EXPECT_EQ(AxCheckRootCaFile(ctx(), &rec), c.rc);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{notFound_, reinstall_}));
    EXPECT_EQ(stored_root(), c.rc == 0 ? pki_cert("npki-root") : Bytes());
    T_DeleteRootCert(ctx(), kRsa);
  }
  // Another CA's record goes to the directory, which cannot be reached.
  rec = tk_test::file_record(diskPath_ + "\\KISA", 0, kRsaRootDn, "none.der", 1);
  ui_.boxes.clear();
  ui_.answers = {ui::kIdOk, ui::kIdYes};
  dialog_.shown.clear();
  // Three boxes: nothing stored, the reinstall accepted, then nothing found in the directory.
  // KISA.der is still in place, so the -1 also shows that the file serves the national root's name
  // alone.
  EXPECT_EQ(AxCheckRootCaFile(ctx(), &rec), -1);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{notFound_, reinstall_, notFound_}));
  EXPECT_TRUE(dialog_.shown.empty());
  // The file lies on the mapped drive and not in the store, so deleting the root does not remove
  // it.
  plat::remove_file(file);
}

TEST_F(RootTrustOps, TheRecordsStoredRootConfirmedEndsTheCheck) {
  store_root(pki_cert("npki-root"));
  const std::vector<std::string> files = files_in(root_folder());
  // The store picks the file name, so the test reads it from the folder. This check also guards
  // files[0] below.
  ASSERT_EQ(files.size(), 1u);
  const T_MEDIA_INFO rec = tk_test::file_record(root_folder(), 0, kRsaRootDn, files[0], 1);
  dialog_.answers = {AX_ROOT_YES};
  EXPECT_EQ(AxCheckRootCaFile(ctx(), &rec), 0);
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(AxCheckRootCaFile(ctx(), nullptr), -1);
  EXPECT_EQ(AxCheckRootCa(nullptr), -1);
}

TEST_F(RootTrustOps, ALongPathsTopIsStoredOnlyWhenTheUserConfirmsIt) {
  const Bytes root = pki_cert("npki-root"), ca = pki_cert("yessign-ca");
  const CSSM_DATA rootData = view(root), caData = view(ca);
  EXPECT_EQ(AxConfirmRootOfLongPath(ctx(), &caData), -1) << "no self-signed root";
  EXPECT_TRUE(dialog_.shown.empty());
  dialog_.answers = {AX_ROOT_NO};
  // A refusal returns -1 and must leave the store empty; the confirmed call below is the one that
  // writes.
  EXPECT_EQ(AxConfirmRootOfLongPath(ctx(), &rootData), -1);
  EXPECT_FALSE(AxRootCertInStore(ctx()));
  dialog_.answers = {AX_ROOT_YES};
  EXPECT_EQ(AxConfirmRootOfLongPath(ctx(), &rootData), AX_ROOT_CONFIRMED);
  EXPECT_EQ(stored_root(), root);
  // The answer queue is empty by now, so a further question would come back as "no". The distinct
  // result shows that the store was consulted first.
  EXPECT_EQ(AxConfirmRootOfLongPath(ctx(), &rootData), AX_ROOT_ALREADY_STORED);
  EXPECT_EQ(dialog_.shown.size(), 2u) << "a stored root is not asked about";
}

}  // namespace
