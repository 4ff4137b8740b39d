// The certificate manager apart from its window, over the test PKI's key
// folders on the mapped hard disk: tabs and their layouts, the filters,
// sorting, the buttons' states, the status line, and the records the
// buttons hand to their operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/library_start.h"
#include "control/media/cert_manager.h"
#include "control/media/manager_services.h"
#include "control/media/media_ids.h"
#include "control/media/removable_drives.h"
#include "control/operations.h"
#include "control/select/dialog_ids.h"
#include "control_fixture.h"
#include "env/alloc.h"
#include "media_scripts.h"
#include "pki_drive.h"
#include "storage/keys/media_keys.h"
#include "storage/media/media_vid.h"

namespace {

using tk_test::cp949;

// The distinguished name is also the name of the set's folder, so tests compare it with a record's
// userFolder and look for it in the path column.
const std::string kUser01 =
    "cn=TestUser01()0061234567890101,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
// This user's certificate has expired and has no key-management certificate beside it. The expiry
// sort and the usage filter rely on both.
const std::string kUser07 =
    "cn=TestUser07()0061234567890107,ou=TestBank,ou=personal4IB,o=yessign,c=KR";
// Opens user01's signing key once it is put into a record.
const char kPassword01[] = "Npki#Test01";

// What the operations were handed, and what they answer.
struct Calls {
  // Operation names in the order they ran; an empty list proves that a button stopped before its
  // operation.
  std::vector<std::string> ops;
  // A copy of the record, so it can be examined after the operation has returned. It keeps its
  // value until the next operation that gets a record.
  T_MEDIA_INFO last{};
  // Stays -1 until convert_op runs, which tells "not called" from the flag values 0 and 1.
  int chosen = -1;
  int usage = 0, storeClass = 0, keyItem = 0;
  // A value other than 0 makes the operations fail with `message` as their text.
  int answer = 0;
  std::string message;
  bool rootInStore = false;
} calls;

int answer(const char* op, T_MEDIA_INFO* rec, char* msg) {
  calls.ops.emplace_back(op);
  if (rec != nullptr) calls.last = *rec;
  if (calls.answer != 0) calls.message.copy(msg, AX_OP_MESSAGE_SIZE - 1);
  return calls.answer;
}
int copy_op(T_CONTEXT*, T_MEDIA_INFO* rec, int usage, int cls, char* msg) {
  calls.usage = usage;
  calls.storeClass = cls;
  return answer("copy", rec, msg);
}
int password_op(T_CONTEXT*, T_MEDIA_INFO* rec, int keyItem, int cls, char* msg) {
  calls.keyItem = keyItem;
  calls.storeClass = cls;
  return answer("password", rec, msg);
}
int delete_op(T_CONTEXT*, T_MEDIA_INFO* rec, int usage, int cls, int, char* msg) {
  calls.usage = usage;
  calls.storeClass = cls;
  return answer("delete", rec, msg);
}
// `chosen` tells the operation whether the record stands for a row the user clicked or is empty.
int convert_op(T_CONTEXT*, T_MEDIA_INFO* rec, int, int, int chosen, char* msg) {
  calls.chosen = chosen;
  return answer("convert", rec, msg);
}
int view_op(T_CONTEXT*, T_MEDIA_INFO* rec, int, int) { return answer("view", rec, nullptr); }
// Does not log itself in calls.ops, so a query of the store never disturbs the lists of operations
// the tests compare.
bool root_in_store(T_CONTEXT*) { return calls.rootInStore; }
int root_check(T_CONTEXT*) { return answer("root", nullptr, nullptr); }
int root_file_check(T_CONTEXT*, T_MEDIA_INFO* rec) { return answer("rootfile", rec, nullptr); }

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    TK_SKIP_WITHOUT_DRIVE_MAP();
    // user07 is given first while the tests expect user01 in row 0, so the order of installation
    // does not decide the order of rows.
    tk_test::install_yessign_sets(drive_, {kUser07, kUser01});
    ASSERT_EQ(AxMOVRAInit(), 0);
    // `calls` is global; without the reset a test would see the operations and answers of the one
    // before.
    calls = Calls{};
    // Starting from the defaults keeps a working function in every service that is not replaced
    // below.
    AxManagerServices s = AxDefaultManagerServices();
    s.copyCertset = copy_op;
    s.changeCertPassword = password_op;
    s.deleteCert = delete_op;
    s.convertCertset = convert_op;
    s.viewAndVerify = view_op;
    s.rootCertInStore = root_in_store;
    s.checkRootCa = root_check;
    s.checkRootCaFile = root_file_check;
    AxSetManagerServices(s);
    // Reports an empty probe for every drive letter, so removable drives on the test machine
    // cannot add rows.
    AxSetDriveProber({[](char) { return AxDriveProbe{}; }, nullptr});
  }
  void TearDown() override {
    // The services and the prober are set for the whole process, so tests outside this fixture
    // need the defaults back.
    AxSetManagerServices(AxDefaultManagerServices());
    AxSetDriveProber(AxDefaultDriveProber());
  }
  std::vector<std::string> titles(const AxCertManager& m) const {
    std::vector<std::string> out;
    for (const AxListColumn& c : m.columns()) out.push_back(c.title);
    return out;
  }
  // Subjects in row order, so a comparison checks the sorting as well as the contents.
  std::vector<std::string> subjects(const AxCertManager& m) const {
    std::vector<std::string> out;
    for (const AxCertRow& r : m.rows()) out.push_back(r.subject);
    return out;
  }

  tk_test::ControlDrive drive_;
  ui::ScriptedUi ui_;
  tk_test::ScriptedMediaDialogs dialogs_;
};

TEST_F(Manager, OpensOnTheHardDiskWithTheOwnCertificatesOfEveryCa) {
  AxCertManager m(AxToolkitContext());
  ASSERT_TRUE(m.start());
  EXPECT_EQ(m.tab(), 0);
  EXPECT_EQ(m.storeClass(), T_CLASS_OWN);
  EXPECT_EQ(titles(m), (std::vector<std::string>{cp949("구분"), cp949("사용자"), cp949("발급자"),
                                                   cp949("만료 날짜"), cp949("인증서 경로")}));
  // The yessign media list names the folder twice: each set is shown once.
  EXPECT_EQ(subjects(m), (std::vector<std::string>{"TestUser01()0061234567890101",
                                                     "TestUser07()0061234567890107"}));
  // Row 0 is user01 and row 1 user07, whose certificate is past its expiry date.
  EXPECT_FALSE(m.rows()[0].expired);
  EXPECT_TRUE(m.rows()[1].expired);
  EXPECT_EQ(m.selectedRow(), 0);
  const AxManagerButtons& b = m.buttons();
  EXPECT_TRUE(b.copy && b.password && b.del && b.convert && b.view);
  EXPECT_TRUE(b.passwordShown && b.caFilterShown);
  EXPECT_FALSE(b.rootCheckShown);
  EXPECT_EQ(m.usageEntries(),
            (std::vector<std::string>{cp949("서명용"), cp949("암호화용(키관리용)")}));
  ASSERT_GE(m.caEntries().size(), 2u);
  EXPECT_EQ(m.caEntries().back(), cp949("전체"));
  // The entry for all CAs comes last in the filter, so its index is the size less one.
  EXPECT_EQ(m.caIndex(), static_cast<int>(m.caEntries().size()) - 1);
  EXPECT_NE(std::find(m.caEntries().begin(), m.caEntries().end(), "yessign" + cp949("[공인]")),
            m.caEntries().end());
  EXPECT_EQ(m.status(), "");
  // A row has one text per column. In this five-column layout index 1 is the subject and index 4
  // the path, which contains the set's folder name.
  const std::vector<std::string> texts = m.rowTexts(0);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[1], "TestUser01()0061234567890101");
  EXPECT_NE(texts[4].find(kUser01), std::string::npos);
}

TEST_F(Manager, TabsSwitchClassLayoutAndButtons) {
  AxCertManager m(AxToolkitContext());
  ASSERT_TRUE(m.start());
  struct Case {
    int tab, storeClass;
    std::size_t columns, usages;
    bool password, root, caFilter;
  } cases[] = {
      {2, T_CLASS_CA, 4, 1, false, false, false},   {3, T_CLASS_ROOT, 4, 1, false, true, false},
      {4, T_CLASS_ROOT, 4, 1, false, false, false}, {1, T_CLASS_OTHER, 4, 2, false, false, false},
      {0, T_CLASS_OWN, 5, 2, true, false, true},
  };
  for (const Case& c : cases) {
    m.changeTab(c.tab);
    EXPECT_EQ(m.tab(), c.tab);
    EXPECT_EQ(m.storeClass(), c.storeClass) << c.tab;
    EXPECT_EQ(m.columns().size(), c.columns) << c.tab;
    EXPECT_EQ(m.usageEntries().size(), c.usages) << c.tab;
    EXPECT_EQ(m.buttons().passwordShown, c.password) << c.tab;
    EXPECT_EQ(m.buttons().rootCheckShown, c.root) << c.tab;
    EXPECT_EQ(m.buttons().caFilterShown, c.caFilter) << c.tab;
    EXPECT_TRUE(m.rowChosenByClick()) << c.tab;
    // An empty list sets the buttons in its own way, so copy and convert are checked only where
    // the tab has rows.
    if (c.tab != 0 && !m.rows().empty()) {
      EXPECT_FALSE(m.buttons().copy) << c.tab;
      EXPECT_FALSE(m.buttons().convert) << c.tab;
    }
  }
  EXPECT_EQ(titles(m)[0], cp949("구분"));
  // Back on tab 0 the filter shows every CA again.
  EXPECT_TRUE(m.allCas());
  EXPECT_EQ(m.caIndex(), static_cast<int>(m.caEntries().size()) - 1);
  EXPECT_EQ(m.rows().size(), 2u);
  // This layout lacks the first column of tab 0, so the subject moves from column 1 to column 0.
  m.changeTab(1);
  EXPECT_EQ(titles(m), (std::vector<std::string>{cp949("사용자"), cp949("발급자"),
                                                   cp949("만료 날짜"), cp949("인증서 경로")}));
  EXPECT_EQ(m.columns()[0].width, 140);
  // Other people's certificates are those without a key beside them.
  EXPECT_TRUE(m.rows().empty());
  EXPECT_EQ(m.selectedRow(), -1);
  EXPECT_FALSE(m.buttons().del);
}

TEST_F(Manager, TheCaFilterNarrowsTheListAndAllRestoresIt) {
  AxCertManager m(AxToolkitContext());
  ASSERT_TRUE(m.start());
  // A reference to the manager's own list, so the size used below for the last index is the
  // current one.
  const auto& entries = m.caEntries();
  const auto yessign = std::find(entries.begin(), entries.end(), "yessign" + cp949("[공인]"));
  ASSERT_NE(yessign, entries.end());
  m.changeCaFilter(static_cast<int>(yessign - entries.begin()));
  EXPECT_FALSE(m.allCas());
  ASSERT_NE(m.chosenCa(), nullptr);
  EXPECT_STREQ(m.chosenCa()->caName, "yessign");
  EXPECT_EQ(m.rows().size(), 2u);
  EXPECT_EQ(m.status(), "");
  m.changeCaFilter(0);  // the shipped test CA holds none of them
  // Entry 0 could itself be yessign, and then an empty list would be the wrong expectation.
  if (std::string(m.chosenCa()->caName) != "yessign") {
    EXPECT_TRUE(m.rows().empty());
  }
  m.changeCaFilter(static_cast<int>(entries.size()) - 1);
  EXPECT_TRUE(m.allCas());
  EXPECT_EQ(m.rows().size(), 2u);
  // The key-management usage lists the km certificates: user07 has none.
  m.changeUsage(1);
  // The usage is a code and not the index of the entry: entry 1 gives 4, while the usage at
  // opening reaches the copy operation as 3.
  EXPECT_EQ(m.usage(), 4);
  EXPECT_EQ(subjects(m), std::vector<std::string>{"TestUser01()0061234567890101"});
}

TEST_F(Manager, HeaderClicksFlipTheirColumnPerLayout) {
  AxCertManager m(AxToolkitContext());
  ASSERT_TRUE(m.start());
  // The list opens in this order already, so it is the second click that shows the flip.
  m.sortColumn(1);  // subject, ascending
  EXPECT_EQ(m.rows()[0].subject, "TestUser01()0061234567890101");
  m.sortColumn(1);  // descending
  EXPECT_EQ(m.rows()[0].subject, "TestUser07()0061234567890107");
  // A first click on another column starts ascending again, although the subject column was left
  // descending. user07's earlier expiry date therefore comes first.
  m.sortColumn(3);  // expiry, as times, ascending: the expired one first
  EXPECT_TRUE(m.rows()[0].expired);
  m.sortColumn(3);
  EXPECT_FALSE(m.rows()[0].expired);
}

TEST_F(Manager, RowClicksDriveTheButtonsAndTheRecordReachesTheKey) {
  AxCertManager m(AxToolkitContext());
  ASSERT_TRUE(m.start());
  // Row -1 is a click beside the rows and takes the selection away.
  m.clickRow(-1);
  EXPECT_EQ(m.selectedRow(), -1);
  EXPECT_FALSE(m.buttons().del || m.buttons().view || m.buttons().copy || m.buttons().password);
  // Convert stays enabled because an import needs no selected certificate.
  EXPECT_TRUE(m.buttons().convert);
  EXPECT_FALSE(m.rowChosenByClick());
  T_MEDIA_INFO rec{};
  EXPECT_EQ(AxGetSelectedCertRecord(&m, &rec), -1);
  // Pressed although its button is off: the handler checks the selection itself and must stop
  // before the operation is called.
  m.pressButton(IDC_MGR_COPY);
  EXPECT_EQ(m.status(), cp949("선택된 인증서가 없습니다. 인증서를 선택하여 주십시오."));
  EXPECT_TRUE(calls.ops.empty());

  m.clickRow(0);
  EXPECT_TRUE(m.buttons().del && m.buttons().copy && m.rowChosenByClick());
  EXPECT_EQ(m.status(), "");
  ASSERT_EQ(AxGetSelectedCertRecord(&m, &rec), 0);
  EXPECT_EQ(std::string(rec.userFolder), kUser01);
  EXPECT_EQ(rec.mediaKind, T_MEDIA_FILE);
  // The record comes without a password, so the caller adds it before the key can be opened.
  std::strcpy(rec.password, kPassword01);
  CSSM_DATA key{};
  EXPECT_EQ(T_LoadPrivateKey(AxToolkitContext(), &rec, T_ITEM_SIGN_KEY, T_CLASS_OWN, &key), 0);
  // The loaded key is a toolkit block that belongs to the caller.
  T_Free(nullptr, key.Data);
  TI_ReleaseMediaVidRandom(AxToolkitContext(), &rec);
}

TEST_F(Manager, ButtonsHandTheRecordToTheirOperationsAndReportInTheStatusLine) {
  AxCertManager m(AxToolkitContext());
  ASSERT_TRUE(m.start());
  m.clickRow(0);
  m.pressButton(IDC_MGR_COPY);
  EXPECT_EQ(m.status(), cp949("인증서 백업/복구를 완료했습니다."));
  EXPECT_EQ(std::string(calls.last.userFolder), kUser01);
  EXPECT_EQ(calls.usage, 3);
  EXPECT_EQ(calls.storeClass, T_CLASS_OWN);

  m.pressButton(IDC_MGR_PASSWORD);
  EXPECT_EQ(m.status(), cp949("비밀번호 변경을 완료했습니다."));
  EXPECT_EQ(calls.keyItem, T_ITEM_SIGN_KEY);

  // For a result other than 0 the status line shows the operation's own text instead of the
  // success text, and the list keeps its two rows.
  calls.answer = 40010;
  calls.message = "the operation's own text";
  m.pressButton(IDC_MGR_DELETE);
  EXPECT_EQ(m.status(), "the operation's own text");
  EXPECT_EQ(m.rows().size(), 2u);
  // -1 is a failure with its message (the old password was wrong) or a
  // cancel, which says nothing and leaves the status line empty.
  calls.answer = -1;
  calls.message = "the old password is wrong";
  m.pressButton(IDC_MGR_PASSWORD);
  EXPECT_EQ(m.status(), "the old password is wrong");
  // The answer is still -1, now without a message, so the text of the previous failure must
  // disappear.
  calls.message.clear();
  m.pressButton(IDC_MGR_PASSWORD);
  EXPECT_EQ(m.status(), "");

  calls.answer = 0;
  m.clickRow(1);
  m.pressButton(IDC_MGR_DELETE);
  EXPECT_EQ(m.status(), cp949("인증서(비밀키)가 삭제되었습니다."));
  EXPECT_EQ(std::string(calls.last.userFolder), kUser07);
  // A successful deletion reloads the list and drops both the click and the selection. The convert
  // step below depends on starting without them.
  EXPECT_FALSE(m.rowChosenByClick());
  EXPECT_EQ(m.selectedRow(), -1);  // refreshed

  // Import/export without a row chosen by click: an empty record, flag 0.
  m.pressButton(IDC_MGR_CONVERT);
  EXPECT_EQ(calls.chosen, 0);
  // The last record was user07's, so an empty folder here shows that a new, blank record was
  // handed over.
  EXPECT_STREQ(calls.last.userFolder, "");
  EXPECT_EQ(m.status(), cp949("인증서 형식 변환을 완료했습니다."));
  m.clickRow(0);
  m.pressButton(IDC_MGR_CONVERT);
  EXPECT_EQ(calls.chosen, 1);
  EXPECT_EQ(std::string(calls.last.userFolder), kUser01);

  // View/verify runs under the wait window and writes nothing.
  m.clickRow(0);
  m.pressButton(IDC_MGR_VIEW);
  EXPECT_EQ(calls.ops.back(), "view");
  // `waits` covers the whole test, so a count of one also shows that the earlier buttons opened no
  // wait window.
  EXPECT_EQ(ui_.waits.size(), 1u);
  EXPECT_EQ(ui_.open_waits, 0);
  EXPECT_EQ(m.status(), "");
  // A double click views too.
  m.doubleClickRow(1);
  EXPECT_EQ(calls.ops.back(), "view");
  EXPECT_EQ(std::string(calls.last.userFolder), kUser07);
  EXPECT_FALSE(m.rowChosenByClick());
}

TEST_F(Manager, TheRootCheckFollowsTheLocalStore) {
  AxCertManager m(AxToolkitContext());
  ASSERT_TRUE(m.start());
  m.changeTab(3);
  // With no root in the local store the check needs no record, so it runs through checkRootCa.
  m.pressButton(IDC_MGR_ROOT_CHECK);
  EXPECT_EQ(calls.ops, std::vector<std::string>{"root"});
  // Once the root is in the store, the check depends on the selected row. With none selected it
  // ends in the status text, and the list of operations stays at one.
  calls.rootInStore = true;
  m.clickRow(-1);
  m.pressButton(IDC_MGR_ROOT_CHECK);
  EXPECT_EQ(m.status(), cp949("선택된 인증서가 없습니다. 인증서를 선택하여 주십시오."));
  EXPECT_EQ(calls.ops.size(), 1u);
}

TEST_F(Manager, AMediumWithoutCertificatesShowsAnEmptyList) {
  AxCertManager m(AxToolkitContext());
  ASSERT_TRUE(m.start());
  // No removable drive: nothing is listed, no row is selected.
  m.pressMedium(IDC_MEDIA_REMOVABLE);
  EXPECT_EQ(m.mediumSubKind(), 1);
  EXPECT_TRUE(m.rows().empty());
  EXPECT_EQ(m.selectedRow(), -1);
  EXPECT_FALSE(m.buttons().del);
  EXPECT_EQ(m.status(), "");
  // The security token keeps its own button states whatever happens.
  m.pressMedium(IDC_MEDIA_CRYPTOKI);
  // Delete and view are on here, unlike on the empty removable medium above, where delete is off.
  EXPECT_FALSE(m.buttons().copy || m.buttons().convert || m.buttons().password);
  EXPECT_TRUE(m.buttons().del && m.buttons().view);
  m.pressMedium(IDC_MEDIA_HARDDISK);
  EXPECT_EQ(m.rows().size(), 2u);
}

// Stands outside the fixture because its first call must come before AxMOVRAInit, which the
// fixture's SetUp already runs.
TEST(CertManagement, RunsTheManagerAndClearsTheLastError) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  tk_test::ControlDrive drive;
  ui::ScriptedUi ui;
  tk_test::ScriptedMediaDialogs dialogs;
  AxControl c;
  // A leftover code that both outcomes must replace: the failure with -2, the success with 0.
  c.lastError = 77;
  EXPECT_EQ(AxCertManagement(&c), -1);  // no toolkit yet
  EXPECT_EQ(c.lastError, -2);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, cp949("경 고"));
  ASSERT_EQ(AxMOVRAInit(), 0);
  EXPECT_EQ(AxCertManagement(&c), AX_END_OK);
  // One run in total, so the refused first call never opened the manager.
  EXPECT_EQ(dialogs.managerRuns, 1);
  EXPECT_EQ(c.lastError, 0);

  AxCertManager withoutContext(nullptr);
  EXPECT_FALSE(withoutContext.start());
  // The refused call above already left a box, so the newest one is the one to compare.
  EXPECT_EQ(ui.boxes.back().text,
            cp949("현재 프로그램이 초기화되지 않았습니다. 환경설정 파일 오류이거나 프로그램 설치 "
                  "오류일 수 있습니다."));
}

}  // namespace
