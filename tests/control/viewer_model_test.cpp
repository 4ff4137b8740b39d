// The viewer's texts apart from its window: verdicts, the prepared
// authority and policy texts, the rows of the details tab and the links
// that may be opened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/verify/viewer_model.h"
#include "control_fixture.h"
#include "support/toolkit_context.h"

namespace {

using tk_test::cp949;

// string::copy adds no terminator, so zeroing the field first is what ends the text. At most N - 1
// characters are copied; a longer text is cut without an error.
template <std::size_t N>
void put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  text.copy(field, N - 1);
}

// The first list of codes adds the revocation label and date; the second returns the message alone
// although the same date is passed. 50050 and 50101 border on listed codes, so a range widened by
// one fails here.
TEST(ViewerModel, FailureVerdictTexts) {
  const std::string revoked = cp949(" \r\n\r\n인증서 폐지(효력정지)일시 : ");
  for (int code : {50010, 50051, 50052, 50053, 50054, 50095, 50096, 50097, 50098, 50099, 50100,
                   50104, 50105}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(AxFailureVerdictText(code, "msg", "2025-06-01 10:00:00"),
              "msg" + revoked + "2025-06-01 10:00:00");
  }
  for (int code : {50007, 50049, 50050, 50101, 0}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(AxFailureVerdictText(code, "msg", "2025-06-01 10:00:00"), "msg");
  }
  // Null message and null date count as empty, which leaves just the label.
  EXPECT_EQ(AxFailureVerdictText(50052, nullptr, nullptr), revoked);
}

// A valid verdict shows a fixed sentence whatever text comes with it. An invalid one shows its
// text or, when that is empty, the same fallback as an unset verdict.
TEST(ViewerModel, ShownVerdict) {
  const std::string valid = cp949("올바른 인증서 입니다.");
  const std::string unknown = cp949("정보가 부족하므로 이 인증서를 확인할 수 없습니다.");
  EXPECT_EQ(AxShownVerdictText(AX_VERDICT_VALID, "ignored"), valid);
  EXPECT_EQ(AxShownVerdictText(AX_VERDICT_INVALID, "why"), "why");
  EXPECT_EQ(AxShownVerdictText(AX_VERDICT_INVALID, ""), unknown);
  EXPECT_EQ(AxShownVerdictText(AX_VERDICT_UNSET, ""), unknown);
}

// An empty side drops its label and the separator too. With both empty the two texts become the
// word none, unlike the policy texts, which stay empty.
TEST(ViewerModel, AuthorityInformationTexts) {
  const std::string issuersLabel = cp949("인증기관 발급자") + " : ";
  const std::string ocspLabel = cp949("온라인 인증서 상태 프로토콜") + " : ";
  const struct {
    const char* issuers;
    const char* ocsp;
    std::string summary;
    std::string detail;
  } cases[] = {
      {"URL=ldap://a", "URL=http://o", "URL=ldap://a,URL=http://o",
       issuersLabel + "URL=ldap://a\r\n\r\n" + ocspLabel + "URL=http://o"},
      {"", "URL=http://o", "URL=http://o", ocspLabel + "URL=http://o"},
      {"URL=ldap://a", "", "URL=ldap://a", issuersLabel + "URL=ldap://a"},
      {"", "", "none", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    T_CERT_TEXT_INFO info{};
    put(info.caIssuersUrl, c.issuers);
    put(info.ocspUrl, c.ocsp);
    const AxViewerTexts t = AxPrepareViewerTexts(info);
    EXPECT_EQ(t.aiaSummary, c.summary);
    EXPECT_EQ(t.aiaDetail, c.detail);
  }
}

TEST(ViewerModel, AuthorityKeyAndPolicyTexts) {
  T_CERT_TEXT_INFO info{};
  put(info.authorityKeyId, "0a0b");
  put(info.authorityCertIssuer, "cn=root,c=KR,");
  put(info.authorityCertSerial, "01");
  put(info.policyIds, "1.2.410.200004.5.2.1.2");
  put(info.cpsUris, "http://cps.test/a,http://cps.test/b");
  put(info.userNotices, "notice");
  AxViewerTexts t = AxPrepareViewerTexts(info);
  // The issuer's own trailing comma is kept, so the serial number follows as ,/01.
  EXPECT_EQ(t.akiSummary, "0a0b/cn=root,c=KR,/01");
  EXPECT_EQ(t.akiDetail, cp949("기관 키 식별자") + " = 0a0b\r\n" + cp949("인증기관 인증서 발급자") +
                             " = cn=root,c=KR,\r\n" + cp949("인증기관 인증서 시리얼넘버") +
                             " = 01");
  EXPECT_EQ(t.policySummary,
            "1.2.410.200004.5.2.1.2/CPS=http://cps.test/a,http://cps.test/b/NOTICE=notice");
  EXPECT_EQ(t.policyDetail, cp949("인증서 정책") + " = 1.2.410.200004.5.2.1.2\r\nCPS = " +
                                "http://cps.test/a,http://cps.test/b\r\n" + cp949("사용자 알림") +
                                " = notice");
  EXPECT_EQ(AxFirstCpsUri(info), "http://cps.test/a");
  // Only the parts that are there.
  info = T_CERT_TEXT_INFO{};
  put(info.authorityCertSerial, "01");
  t = AxPrepareViewerTexts(info);
  // Each separator belongs to the part after it: the serial number brings its slash even with
  // nothing before it, and the empty issuer brings none, so the result is /01 and not //01.
  EXPECT_EQ(t.akiSummary, "/01");
  EXPECT_EQ(t.akiDetail, "\r\n" + cp949("인증기관 인증서 시리얼넘버") + " = 01");
  EXPECT_EQ(t.policySummary, "");
  EXPECT_EQ(t.policyDetail, "");
  EXPECT_EQ(AxFirstCpsUri(info), "");
}

TEST(ViewerModel, OnlyWebAddressesAreOpened) {
  const struct {
    const char* uri;
    bool opened;
  } cases[] = {
      {"http://www.rootca.test/cps.html", true},
      {"HTTPS://www.rootca.test/cps", true},
      {"http://", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"\\\\server\\share\\cps.exe", false},
      {"C:\\Windows\\notepad.exe", false},
      {"javascript:alert(1)", false},
      {"ftp://ftp.test/cps", false},
      {"http://a.test/x\" -arg", false},
      {"http://a.test/x y", false},
      {"http://a.test/\r\ncalc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(AxIsWebUri(c.uri), c.opened);
  }
}

// A key usage of one blank counts as empty and gives no row. The unset authority access keeps its
// row, because its prepared text is none, so six filled fields give seven rows.
TEST(ViewerModel, DetailRowsInOrderWithoutEmptyValues) {
  T_CERT_TEXT_INFO info{};
  put(info.version, "Version 3");
  put(info.serialNumber, "30D4");
  put(info.issuer, "cn=ca,c=KR");
  put(info.subject, "cn=me,c=KR");
  put(info.keyUsage, " ");
  put(info.policyIds, "1.2.3");
  put(info.signature, "abcd");
  const AxViewerTexts texts = AxPrepareViewerTexts(info);
  const auto rows = AxViewerDetailRows(info, texts);
  const std::vector<std::string> fields = {
      cp949("버전 "),       cp949("일련 번호"),      cp949("발급자"), cp949("주체"),
      cp949("인증서 정책"), cp949("기관 정보 접근"), cp949("서명")};
  // Stops the test on a mismatch, since the loop indexes fields by the row count.
  ASSERT_EQ(rows.size(), fields.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].field, fields[i]);
  EXPECT_EQ(rows[1].value, "30D4");
  EXPECT_EQ(rows[1].detail, "30D4");
  EXPECT_EQ(rows[4].value, "1.2.3");
  EXPECT_EQ(rows[4].detail, texts.policyDetail);
  EXPECT_EQ(rows[5].value, "none");
  EXPECT_EQ(rows[5].detail, "none");
}

// The time after the space is dropped, and null gives empty text. The short name is the cn value;
// a name without cn comes back whole.
TEST(ViewerModel, NamesAndDates) {
  EXPECT_EQ(AxDatePart("2025-03-01 00:00:00"), "2025-03-01");
  EXPECT_EQ(AxDatePart("2025-03-01"), "2025-03-01");
  EXPECT_EQ(AxDatePart(nullptr), "");
  const tk_test::ContextPtr ctx = tk_test::open_context();
  EXPECT_EQ(AxShortName(ctx.get(), "cn=Kim,ou=x,o=yessign,c=KR"), "Kim");
  EXPECT_EQ(AxShortName(ctx.get(), "ou=x,o=yessign,c=KR"), "ou=x,o=yessign,c=KR");
}

}  // namespace
