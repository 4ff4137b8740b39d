// The plain logic behind the certificate choice: expiry notices, the
// starting medium, which set an operation opens and when it asks for the
// password, and the rows of the selection list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/errors.h"
#include "control/select/cert_rows.h"
#include "control/select/default_medium.h"
#include "control/select/dialog_ids.h"
#include "control/select/dialog_seam.h"
#include "control/select/expiry_notice.h"
#include "control/select/open_plan.h"
#include "control/select/password_forms.h"
#include "control/select/row_names.h"
#include "control_fixture.h"
#include "support/toolkit_context.h"

namespace {

using tk_test::cp949;

// Tables of inputs and expected results for the decisions behind the certificate choice, made
// without opening a window. The tests follow the order of a choice: expiry, starting medium,
// source of the set, password prompt, list rows, and the record a chosen row turns into. NodeList
// plays the medium's linked certificate list, from which AxBuildCertRows makes the rows that the
// later functions sort, compare and convert. Most cases need no context, while those that use the
// name tables open one. The password and PIN texts close the file.
TEST(ExpiryNotice, CountsTheDaysLeftInTheLastThirtyDays) {
  const time_t end = 1900000000;
  // Days are rounded up: one day and one second left counts as 2, a single second as 1. The end
  // itself still counts as expiring with 0 days, and one second later the certificate has expired.
  // The window is inclusive, so exactly AX_EXPIRY_WINDOW seconds left already gives a notice of 30
  // days.
  struct Case {
    time_t now;
    AxExpiry state;
    int days;
  } cases[] = {
      {end - AX_EXPIRY_WINDOW - 1, AxExpiry::valid, 0},
      {end - AX_EXPIRY_WINDOW, AxExpiry::expiring, 30},
      {end - AX_EXPIRY_WINDOW + 1, AxExpiry::expiring, 30},
      {end - AX_SECONDS_PER_DAY - 1, AxExpiry::expiring, 2},
      {end - AX_SECONDS_PER_DAY, AxExpiry::expiring, 1},
      {end - 1, AxExpiry::expiring, 1},
      {end, AxExpiry::expiring, 0},
      {end + 1, AxExpiry::expired, 0},
  };
  for (const Case& c : cases) {
    const AxExpiryNotice n = AxCheckExpiry(c.now, end);
    EXPECT_EQ(n.state, c.state) << end - c.now;
    // The day count is compared only in the expiring state; the zeros of the other rows are
    // fillers.
    if (c.state == AxExpiry::expiring) {
      EXPECT_EQ(n.daysLeft, c.days) << end - c.now;
    }
  }
}

TEST(ExpiryNotice, TextsNameTheDaysAndTheValidity) {
  const std::string soon = AxExpiryText({AxExpiry::expiring, 7}, "2025-01-01", "2026-01-01");
  // rfind with position 0 matches only at the start, so this is a prefix test and the notice may
  // go on after these lines.
  EXPECT_EQ(soon.rfind(cp949("귀하의 인증서 만료일이 7일 남았습니다.\n선택한 인증서의 유효기간은 "
                             "2025-01-01 ~ 2026-01-01 까지 입니다."),
                       0),
            0u);
  const std::string gone = AxExpiryText({AxExpiry::expired, 0}, "2023-01-01", "2024-01-01");
  EXPECT_EQ(gone.rfind(cp949("귀하의 인증서가 만료되었습니다.\n선택한 인증서의 유효기간은 "
                             "2023-01-01 ~ 2024-01-01 까지 입니다."),
                       0),
            0u);
  // A default notice has nothing to announce, and the dates passed along do not change that.
  EXPECT_TRUE(AxExpiryText({}, "a", "b").empty());
}

TEST(DefaultMedium, NamesAButtonWithoutRegardToCaseAndFallsBackToTheHardDisk) {
  // A known name keeps the spelling it was configured with, while an unknown or empty one is
  // replaced by "HARDDISK" in the configuration itself. "HARDDISKS" falls back too, so the whole
  // name has to match and not just its beginning.
  struct Case {
    const char* configured;
    int button;
    const char* stored;
  } cases[] = {
      {"usbtoken", IDC_MEDIA_USBTOKEN, "usbtoken"},
      {"HARDDISK", IDC_MEDIA_HARDDISK, "HARDDISK"},
      {"RemovableDisk", IDC_MEDIA_REMOVABLE, "RemovableDisk"},
      {"SMARTCARD", IDC_MEDIA_SMARTCARD, "SMARTCARD"},
      {"mscsp", IDC_MEDIA_MSCSP, "mscsp"},
      {"CryptoKI", IDC_MEDIA_CRYPTOKI, "CryptoKI"},
      {"FLOPPY", IDC_MEDIA_HARDDISK, "HARDDISK"},
      {"", IDC_MEDIA_HARDDISK, "HARDDISK"},
      {"HARDDISKS", IDC_MEDIA_HARDDISK, "HARDDISK"},
  };
  for (const Case& c : cases) {
    T_CONFIG_COMMON config{};
    std::memset(config.SUBJECT_DEFAULT_MEDIA, 'x', sizeof config.SUBJECT_DEFAULT_MEDIA);
    std::strncpy(config.SUBJECT_DEFAULT_MEDIA, c.configured,
                 sizeof config.SUBJECT_DEFAULT_MEDIA - 1);
    // strncpy writes only the first size - 1 bytes; the last one would otherwise keep its 'x'.
    config.SUBJECT_DEFAULT_MEDIA[sizeof config.SUBJECT_DEFAULT_MEDIA - 1] = '\0';
    // This call may rewrite the configuration, so the stored name is checked after it.
    EXPECT_EQ(AxDefaultMedium(&config).buttonId, c.button) << c.configured;
    EXPECT_STREQ(config.SUBJECT_DEFAULT_MEDIA, c.stored) << c.configured;
  }
}

// The record starts zeroed and the copies stop one byte short, so both texts stay terminated even
// when they are cut.
T_MEDIA_INFO holding(const char* dn, const char* password) {
  T_MEDIA_INFO mi{};
  std::strncpy(mi.userFolder, dn, sizeof mi.userFolder - 1);
  std::strncpy(mi.password, password, sizeof mi.password - 1);
  return mi;
}

TEST(OpenPlan, PicksTheSourceOfTheSet) {
  const char* kDn = "cn=Hong,ou=x,o=yessign,c=KR";
  // Without a DN the user chooses, whatever set is held. The held set serves only for the full DN:
  // "c=K" against "c=KR" leads to a lookup. A held set without a password still counts as current,
  // because the prompt is decided separately. The DN also names a folder, so "..", a slash or a
  // backslash is refused, while the single dot of "a.b" is harmless.
  struct Case {
    const char* dn;
    T_MEDIA_INFO current;
    AxSetSource source;
  } cases[] = {
      {nullptr, holding(kDn, "pw"), AxSetSource::choose},
      {"", holding(kDn, "pw"), AxSetSource::choose},
      {kDn, holding(kDn, "pw"), AxSetSource::current},
      {kDn, holding(kDn, ""), AxSetSource::current},
      {"cn=Kim,ou=x,o=yessign,c=KR", holding(kDn, "pw"), AxSetSource::lookup},
      {"cn=Hong,ou=x,o=yessign,c=K", holding(kDn, "pw"), AxSetSource::lookup},
      {kDn, holding("", ""), AxSetSource::lookup},
      {"cn=a.b,o=yessign,c=KR", holding("", ""), AxSetSource::lookup},
      {"cn=..,o=yessign,c=KR", holding("", ""), AxSetSource::refuse},
      {"cn=a\\b,o=yessign,c=KR", holding("", ""), AxSetSource::refuse},
      {"cn=a/b,o=yessign,c=KR", holding("", ""), AxSetSource::refuse},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AxPlanSource(c.dn, c.current), c.source) << (c.dn != nullptr ? c.dn : "<null>");
}

TEST(OpenPlan, ATraversingDnIsRefusedEvenWhenItIsTheCurrentSet) {
  const char* kDn = "cn=..\\..\\Windows,o=yessign,c=KR";
  // The held DN is identical, so comparing with the current set before testing for traversal would
  // let this one through.
  EXPECT_EQ(AxPlanSource(kDn, holding(kDn, "pw")), AxSetSource::refuse);
}

TEST(OpenPlan, AsksForThePasswordOnlyWhenNoneIsGivenOrTheSetWasLookedUp) {
  // A password given as argument settles the matter. A held password counts for the current or
  // freshly chosen set but not after a lookup: the same "held" gives no prompt with current and a
  // prompt with lookup, since it belongs to the set held before.
  struct Case {
    const char* argument;
    const char* held;
    AxSetSource source;
    bool prompt;
  } cases[] = {
      {"given", "", AxSetSource::lookup, false}, {"given", "held", AxSetSource::current, false},
      {"", "held", AxSetSource::current, false}, {nullptr, "held", AxSetSource::choose, false},
      {"", "", AxSetSource::current, true},      {"", "held", AxSetSource::lookup, true},
      {nullptr, "", AxSetSource::choose, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AxNeedsPasswordPrompt(c.argument, holding("cn=x", c.held), c.source), c.prompt)
        << (c.argument != nullptr ? c.argument : "<null>") << "/" << c.held;
}

// Certificate nodes as a medium's list holds them.
class NodeList {
 public:
  T_CERT_NODE* add(const std::string& name, const std::string& dn, const std::string& folder,
                   const std::string& policy, const std::string& validTo,
                   const std::string& caOrg = "yessign", int storeClass = 1) {
    // Each node sits in its own heap block, so the pointers handed out and the next links survive
    // when the vector grows.
    auto& n = nodes_.emplace_back(std::make_unique<Owned>());
    // The node's pointers lead into these strings. The vector has to be complete before the first
    // data() is taken and must not change afterwards.
    n->texts = {name, dn, folder, caOrg, folder + "/signCert.der"};
    n->node.name = n->texts[0].data();
    n->node.subjectDn = n->texts[1].data();
    n->node.folder = n->texts[2].data();
    n->node.caOrg = n->texts[3].data();
    n->node.fileName = n->texts[4].data();
    // string::copy writes no terminator; the zeroed node supplies it as long as the last byte is
    // left alone.
    policy.copy(n->node.policyOids, sizeof n->node.policyOids - 1);
    validTo.copy(n->node.validTo, sizeof n->node.validTo - 1);
    n->node.storeClass = storeClass;
    // Links the previous node to the new one, so the list runs in the order of the add() calls.
    // The first node has no predecessor.
    if (nodes_.size() > 1) nodes_[nodes_.size() - 2]->node.next = &n->node;
    return &n->node;
  }
  // The list is borrowed: it is valid only while this object lives.
  const T_CERT_NODE* head() const { return nodes_.empty() ? nullptr : &nodes_[0]->node; }

 private:
  struct Owned {
    T_CERT_NODE node{};
    std::vector<std::string> texts;
  };
  std::vector<std::unique_ptr<Owned>> nodes_;
};

const char kPersonal[] = "1.2.410.200004.5.2.1.2";
// A fixed present in the layout of the nodes' validTo, so the expiry results do not depend on the
// day the tests run.
const char kNow[] = "2026-06-01 12:00:00";

std::vector<std::string> subjects(const std::vector<AxCertRow>& rows) {
  std::vector<std::string> out;
  for (const AxCertRow& r : rows) out.push_back(r.subject);
  return out;
}

TEST(CertRows, OfferOnlyThePersonalPoliciesAndEachSetOnce) {
  NodeList list;
  list.add("kept-yessign", "cn=a", "C:\\NPKI\\a", kPersonal, "2027-01-01 00:00:00");
  list.add("kept-gpki", "cn=b", "C:\\GPKI\\b", "1.2.410.200012.1.1.3", "2027-01-01 00:00:00");
  list.add("kept-second", "cn=c", "C:\\NPKI\\c", "1.2.410.200004.2.1,1.2.410.200005.1.1.5",
           "2027-01-01 00:00:00");
  list.add("server-policy", "cn=d", "C:\\NPKI\\d", "1.2.410.200004.5.2.1.7.1", "2027-01-01");
  list.add("no-policy", "cn=e", "C:\\NPKI\\e", "", "2027-01-01 00:00:00");
  // The same DN in the same folder as the first entry, so it is dropped. The next entry has that
  // DN on another drive and stays: a set is identified by DN and folder together.
  list.add("same-set", "cn=a", "C:\\NPKI\\a", kPersonal, "2027-01-01 00:00:00");
  list.add("other-medium", "cn=a", "E:\\NPKI\\a", kPersonal, "2027-01-01 00:00:00");
  // Works without a context, because the empty naming calls on no tables.
  const auto rows = AxBuildCertRows(nullptr, list.head(), T_CLASS_OWN, kNow, {});
  EXPECT_EQ(subjects(rows),
            (std::vector<std::string>{"kept-yessign", "kept-gpki", "kept-second", "other-medium"}));
}

TEST(CertRows, MarkExpiredSetsAndShowTheKindOnlyForOwnLists) {
  NodeList list;
  list.add("expired", "cn=a", "a", kPersonal, "2026-06-01 11:59:59");
  list.add("last-second", "cn=b", "b", kPersonal, "2026-06-01 12:00:00");
  list.add("valid", "cn=c", "c", kPersonal, "2030-01-01 00:00:00");
  const auto own = AxBuildCertRows(nullptr, list.head(), T_CLASS_OWN, kNow, {});
  ASSERT_EQ(own.size(), 3u);
  EXPECT_TRUE(own[0].expired);
  // Valid up to and including its last second: an end equal to the present is not expired, an end
  // one second earlier is.
  EXPECT_FALSE(own[1].expired);
  EXPECT_FALSE(own[2].expired);
  // With no naming functions the row falls back to the raw policy OID and the node's own
  // organisation.
  EXPECT_EQ(own[0].kind, kPersonal);
  EXPECT_EQ(own[0].issuer, "yessign");
  EXPECT_EQ(own[0].path, "a");
  EXPECT_EQ(AxBuildCertRows(nullptr, list.head(), T_CLASS_ANY, kNow, {})[0].kind, kPersonal);
  // Lists of other people's certificates leave the kind empty, although the node carries the same
  // policy.
  EXPECT_EQ(AxBuildCertRows(nullptr, list.head(), T_CLASS_OTHER, kNow, {})[0].kind, "");
}

TEST(CertRows, UseTheNamesOfThePolicyAndCaTables) {
  NodeList list;
  list.add("a", "cn=a", "a", kPersonal, "2030-01-01 00:00:00", "YESSIGN");
  AxRowNaming naming;
  // The functions get the whole node, so a name can depend on any of its fields. Whatever they
  // return goes into the row unchanged.
  naming.policyType = [](T_CONTEXT*, const T_CERT_NODE& n) {
    return std::string("type of ") + n.policyOids;
  };
  naming.issuerName = [](T_CONTEXT*, const T_CERT_NODE& n) { return std::string("CA ") + n.caOrg; };
  const auto rows = AxBuildCertRows(nullptr, list.head(), T_CLASS_OWN, kNow, naming);
  EXPECT_EQ(rows[0].kind, std::string("type of ") + kPersonal);
  EXPECT_EQ(rows[0].issuer, "CA YESSIGN");
}

// The names the choice and the manager take from the policy and CA tables.
TEST(CertRows, TableNamesForAccreditedAndGovernmentSets) {
  const tk_test::ContextPtr ctx = tk_test::open_context();
  NodeList list;
  list.add("a", "cn=a,o=yessign,c=KR", "a", kPersonal, "2030-01-01 00:00:00");
  list.add("b", "cn=b,o=SignKorea,c=KR", "b", "1.2.410.200005.1.1.1", "2030-01-01 00:00:00",
           "SIGNKOREA");
  list.add("c", "cn=c,ou=people,o=Government of Korea,c=KR", "c", "1.2.410.200012.1.1.3",
           "2030-01-01 00:00:00", "Government of Korea");
  // Same policy and organisation as the entry before, but with an agency as its ou. That agency
  // becomes the issuer, where the entry before gets the issuer of its policy.
  list.add("d", "cn=d,ou=" + cp949("대검찰청") + ",o=Government of Korea,c=KR", "d",
           "1.2.410.200012.1.1.3", "2030-01-01 00:00:00", "Government of Korea");
  list.add("e", "cn=e,o=Other,c=KR", "e", "1.2.410.200012.1.1.5", "2030-01-01 00:00:00", "Other");
  const auto rows = AxBuildCertRows(ctx.get(), list.head(), T_CLASS_OWN, kNow, AxTableRowNaming());
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].kind, cp949("범용개인"));
  EXPECT_EQ(rows[0].issuer, cp949("금융결제원"));
  EXPECT_EQ(rows[1].kind, cp949("금융개인"));
  EXPECT_EQ(rows[1].issuer, cp949("한국증권전산")) << "the CA names ignore case";
  EXPECT_EQ(rows[2].issuer, cp949("한국무역정보통신")) << "a government set: its policy's issuer";
  EXPECT_EQ(rows[3].issuer, cp949("대검찰청"));
  EXPECT_EQ(rows[4].issuer, "Other") << "an unknown CA keeps its organisation";
  char org[256] = {};
  // The way back, from the displayed issuer to the organisation. A name the table does not know
  // comes back as it was given.
  AxTableIssuerOrg(ctx.get(), cp949("금융결제원").c_str(), org);
  EXPECT_STREQ(org, "yessign");
  AxTableIssuerOrg(ctx.get(), "Other", org);
  EXPECT_STREQ(org, "Other");
}

TEST(CertRows, SortByColumnEitherWay) {
  auto ctx = tk_test::new_context();
  NodeList list;
  // Expiry texts whose text order differs from their time order.
  list.add("b", "cn=b", "1", kPersonal, "2027-10-01 00:00:00", "KICA");
  // As text "2027-10" sorts before "2027-9", since '1' is less than '9'. As dates September comes
  // first, which is why ascending expiry expects c, b, a.
  list.add("c", "cn=c", "2", kPersonal, "2027-9-01 00:00:00", "CrossCert");
  list.add("a", "cn=a", "3", kPersonal, "2028-01-01 00:00:00", "yessign");
  auto rows = AxBuildCertRows(ctx.get(), list.head(), T_CLASS_OWN, kNow, {});
  struct Case {
    int column;
    bool ascending;
    std::vector<std::string> order;
  } cases[] = {
      {AX_COL_SUBJECT, true, {"a", "b", "c"}}, {AX_COL_SUBJECT, false, {"c", "b", "a"}},
      {AX_COL_ISSUER, true, {"c", "b", "a"}},  {AX_COL_EXPIRY, true, {"c", "b", "a"}},
      {AX_COL_EXPIRY, false, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    // Sorts the same rows again and again, so each case starts from the order the previous one
    // left.
    AxSortRows(ctx.get(), rows, c.column, c.ascending);
    EXPECT_EQ(subjects(rows), c.order) << c.column << c.ascending;
  }
  // The last case left a, b, c, whose paths are 3, 1, 2. Sorting by path would give b, c, a, so an
  // unchanged order shows that the column is ignored.
  const auto before = subjects(rows);
  AxSortRows(ctx.get(), rows, AX_COL_PATH, true);
  EXPECT_EQ(subjects(rows), before) << "the path column does not order";
}

TEST(CertRows, TextColumnsCompareTheirFirstThirtyCharacters) {
  const std::string stem(30, 'n');
  AxCertRow a, b;
  // The two subjects differ only in their 31st character, so they compare as equal. Below, the
  // difference moves to the 30th, where 'n' against 'm' puts the first row behind.
  a.subject = stem + "b";
  b.subject = stem + "a";
  EXPECT_EQ(AxCompareRows(nullptr, a, b, AX_COL_SUBJECT), 0);
  b.subject = stem.substr(0, 29) + "m";
  EXPECT_GT(AxCompareRows(nullptr, a, b, AX_COL_SUBJECT), 0);
}

TEST(CertRows, FirstOrderIsSubjectThenIssuer) {
  NodeList list;
  list.add("kim", "cn=kim2", "1", kPersonal, "2030-01-01 00:00:00", "yessign");
  list.add("lee", "cn=lee", "2", kPersonal, "2030-01-01 00:00:00", "KICA");
  list.add("kim", "cn=kim1", "3", kPersonal, "2030-01-01 00:00:00", "CrossCert");
  auto rows = AxBuildCertRows(nullptr, list.head(), T_CLASS_OWN, kNow, {});
  AxSortRowsBySubject(nullptr, rows);
  ASSERT_EQ(rows.size(), 3u);
  // Two rows share the subject "kim", so the path tells them apart. CrossCert comes before
  // yessign, which puts the entry added last in front.
  EXPECT_EQ(rows[0].path, "3");
  EXPECT_EQ(rows[1].path, "1");
  EXPECT_EQ(rows[2].path, "2");
}

TEST(CertRows, ARowGivesTheRecordOfItsMedium) {
  auto ctx = tk_test::new_context();
  NodeList list;
  // 3 + 450 = 453 characters, more than a record's root path takes. The result depends on the
  // medium: a file medium refuses the row, a provider cuts the path.
  const std::string longFolder = "C:\\" + std::string(450, 'f');
  list.add("hong", "cn=hong,ou=x,o=yessign,c=KR", "C:\\NPKI\\yessign\\USER", kPersonal,
           "2030-01-01 00:00:00", "yessign", 1);
  list.add("gov", "cn=gov,ou=people,o=GOVERNMENT OF KOREA,c=KR", "C:\\GPKI\\Certificate\\class2",
           "1.2.410.200012.1.1.3", "2030-01-01 00:00:00", "Government of Korea", 5);
  list.add("long", "cn=long,o=yessign,c=KR", longFolder, kPersonal, "2030-01-01 00:00:00");
  const auto rows = AxBuildCertRows(ctx.get(), list.head(), T_CLASS_OWN, kNow, {});
  ASSERT_EQ(rows.size(), 3u);

  T_MEDIA_NODE disk{};
  disk.kind = T_MEDIA_FILE;
  disk.pathCategory = 0;
  disk.pathType = T_SCHEME_NPKI;
  disk.devicePort = 'E';
  std::strcpy(disk.devicePin, "driver");
  // A copy of the disk that differs only in its kind, so a different record can only come from the
  // kind of medium.
  T_MEDIA_NODE registry = disk;
  registry.kind = T_MEDIA_REGISTRY;
  registry.pathCategory = 0;
  T_MEDIA_NODE provider = disk;
  provider.kind = T_MEDIA_CSP;

  T_MEDIA_INFO mi{};
  int storeClass = 0;
  ASSERT_EQ(AxRowToRecord(ctx.get(), rows[0], disk, &mi, &storeClass), 0);
  EXPECT_EQ(mi.mediaKind, T_MEDIA_FILE);
  // The node says 0, yet a file medium's record gets 1. The registry case below keeps the 0.
  EXPECT_EQ(mi.pathCategory, 1);
  EXPECT_EQ(mi.folderScheme, T_SCHEME_NPKI);
  EXPECT_EQ(mi.devicePort, 'E');
  EXPECT_STREQ(mi.pin, "driver");
  EXPECT_STREQ(mi.userFolder, "cn=hong,ou=x,o=yessign,c=KR");
  EXPECT_STREQ(mi.rootPath, "C:\\NPKI\\yessign\\USER");
  EXPECT_STREQ(mi.fileName, "");
  EXPECT_EQ(storeClass, 1);

  ASSERT_EQ(AxRowToRecord(ctx.get(), rows[0], registry, &mi, &storeClass), 0);
  EXPECT_EQ(mi.pathCategory, 0) << "the registry keeps its own path category";

  ASSERT_EQ(AxRowToRecord(ctx.get(), rows[1], disk, &mi, &storeClass), 0);
  // The medium is marked as NPKI, but the government set turns the record to the GPKI scheme and
  // brings its certificate's file name along. The NPKI record above left that name empty.
  EXPECT_EQ(mi.folderScheme, T_SCHEME_GPKI);
  EXPECT_STREQ(mi.fileName, "C:\\GPKI\\Certificate\\class2/signCert.der");
  EXPECT_EQ(storeClass, 5);

  // Filled beforehand, so that a partial write ahead of the refusal would show.
  T_MEDIA_INFO untouched = holding("cn=before", "pw");
  EXPECT_EQ(AxRowToRecord(ctx.get(), rows[2], disk, &untouched, &storeClass), AXERR_INVALID_INPUT);
  EXPECT_STREQ(untouched.userFolder, "cn=before") << "a refused row leaves the record alone";
  ASSERT_EQ(AxRowToRecord(ctx.get(), rows[2], provider, &mi, &storeClass), 0);
  // Cut to what the field holds with its terminator, without an error.
  EXPECT_EQ(std::string(mi.rootPath), longFolder.substr(0, sizeof mi.rootPath - 1));
}

}  // namespace

namespace {

TEST(PasswordForms, EveryEditTakesWhatItsBufferHolds) {
  // Used for its field sizes alone: each limit is a buffer's size less the terminator, so it
  // follows when a field of the record changes.
  const T_MEDIA_INFO mi{};
  struct Case {
    int mode;
    const char* prompt;
    bool pin;
    std::size_t limit;
  } cases[] = {
      {AX_PW_SMARTCARD_PIN, "스마트카드 PIN 번호를 입력하십시오.", true, sizeof mi.pin - 1},
      {AX_PW_USBKEY_PIN, "USB 키의 PIN 번호를 입력하십시오.", true, sizeof mi.pin - 1},
      {AX_PW_DECRYPT, "복호화 비밀번호를 입력하십시오.", false, sizeof mi.password - 1},
      {AX_PW_CERT, "인증서 비밀번호를 입력하십시오.", false, sizeof mi.password - 1},
      {AX_PW_TOKEN, "보안토큰 비밀번호를 입력하십시오.", true, sizeof mi.pin - 1},
      {9, nullptr, false, sizeof mi.password - 1},
  };
  for (const Case& c : cases) {
    const AxPromptLayout layout = AxPromptLayoutFor(c.mode);
    EXPECT_EQ(layout.pinEdit, c.pin) << c.mode;
    EXPECT_EQ(layout.limit, c.limit) << c.mode;
    // Mode 9 is unknown and has no prompt. This has to be tested first, because a std::string must
    // not be built from a null pointer.
    if (c.prompt == nullptr) {
      EXPECT_EQ(layout.prompt, nullptr);
    } else {
      EXPECT_EQ(std::string(layout.prompt), cp949(c.prompt)) << c.mode;
    }
    // Exactly the PIN modes bring a title of their own; the password modes leave it null.
    EXPECT_EQ(layout.title != nullptr, c.pin) << c.mode;
  }
  EXPECT_EQ(AxChangeEditLimit(false), sizeof(AxChangePasswordRun::newPassword) - 1);
  EXPECT_LE(AxChangeEditLimit(true), AxPromptLayoutFor(AX_PW_TOKEN).limit)
      << "a new PIN fits the PIN edit it is put back into";
}

TEST(PasswordForms, RuleTextFollowsTheSwitchAndLevel) {
  // With the switch off the level is ignored: level 2 shows the minimum length alone. With it on,
  // level 1 adds the mix of digits and letters and level 3 also the ban on repeats. A PIN gets a
  // fixed text, whatever the other values are.
  struct Case {
    bool pin;
    int ruleSwitch, level, min;
    const char* text;
  } cases[] = {
      {false, 0, 2, 8, "인증서 비밀번호를 입력하십시오.\n(8자리 이상)"},
      {false, 1, 0, 10, "인증서 비밀번호를 입력하십시오.\n(10자리 이상)"},
      {false, 1, 1, 8, "인증서 비밀번호를 입력하십시오.\n(8자리 이상, 1자리 이상 숫자/문자 포함)"},
      {false, 1, 3, 9,
       "인증서 비밀번호를 입력하십시오.\n(9자리 이상, 1자리 이상 숫자/문자 포함\n동일숫자/문자 2회 "
       "이상 반복 허용 안함)"},
      {true, 1, 3, 9, "변경할 보안토큰 비밀번호를 입력하시오"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AxChangeRuleText(c.pin, c.ruleSwitch, c.level, c.min), cp949(c.text)) << c.text;
}

TEST(PasswordForms, NewPasswordChecks) {
  // The checks run in a fixed order: missing input, then length, then equality. "abcdefgh"
  // repeated as "abcdefg" therefore gets the length warning and not the mismatch. The minimum of 8
  // does not apply to a PIN, so "5678" passes, but its repetition still has to match.
  struct Case {
    const char *old, *fresh, *again;
    bool pin;
    const char* warning;  // empty: accepted
  } cases[] = {
      {"", "abcdefgh", "abcdefgh", false, "암호를 입력 하십시오."},
      {"old", "", "abcdefgh", false, "암호를 입력 하십시오."},
      {"old", "abcdefgh", nullptr, false, "암호를 입력 하십시오."},
      {"old", "abcdefg", "abcdefg", false, "8자 이상 암호를 입력 하십시오."},
      {"old", "abcdefgh", "abcdefg", false, "8자 이상 암호를 입력 하십시오."},
      {"old", "abcdefgh", "abcdefgi", false,
       "새 암호가 확인되지 않습니다.\n암호를 다시 정확히 "
       "입력하십시오."},
      {"old", "abcdefgh", "abcdefgh", false, ""},
      {"1234", "5678", "5678", true, ""},
      {"1234", "5678", "5679", true,
       "새 암호가 확인되지 않습니다.\n암호를 다시 정확히 입력하십시오."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AxCheckNewPassword(c.old, c.fresh, c.again, c.pin, 8), cp949(c.warning))
        << (c.fresh != nullptr ? c.fresh : "") << "/" << (c.again != nullptr ? c.again : "");
}

TEST(PasswordForms, PinChangeWithoutADeviceSaysWhatIsMissing) {
  auto ctx = tk_test::new_context();
  int port = 0;
  // No device is attached, so the change has to stop with a message for the user that fits the
  // kind of device asked for.
  AxPinChangeResult r = AxChangeDevicePin(ctx.get(), AX_PW_USBKEY_PIN, &port, "1", "2");
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(
      r.message,
      cp949("USB 키가 올바로 인식되지 않았습니다.\nUSB 포트와 Key를 다시 한 번 점검하십시오."));
  r = AxChangeDevicePin(ctx.get(), AX_PW_SMARTCARD_PIN, &port, "1", "2");
  EXPECT_FALSE(r.changed);
  // The expected message is looked up through the control's own error texts, so the test holds
  // whatever their wording is.
  AxControl c;
  c.lastError = AXERR_SMARTCARD_NOT_READY;
  EXPECT_EQ(r.message, AxGetErrorContent(&c));
  // For a token the failure is worded as a wrong old PIN, not as a missing device.
  r = AxChangeDevicePin(ctx.get(), AX_PW_TOKEN, &port, "1", "2");
  EXPECT_EQ(r.message, cp949("이전 PIN 번호가 일치하지 않습니다. PIN 번호를 확인하여 주십시오."));
}

}  // namespace
