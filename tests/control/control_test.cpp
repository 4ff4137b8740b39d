// The control's error texts, message boxes, wait window, Base64 workers,
// policy text and the stand-ins of the operations not written yet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/errors.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/policy.h"
#include "control_fixture.h"
#include "env/messages.h"
#include "storage/token/token_handling.h"

namespace {

using tk_test::cp949;

// Calls the control's workers directly on an AxControl while a scripted UI records message boxes
// and wait windows and supplies the answers. Tests that need the toolkit first make a ControlDrive
// and then call AxMOVRAInit, which needs the configuration on that drive; the drive's destructor
// stops the toolkit, so the next test starts without one. Workers report failure through a null or
// false result or through lastError. Expected Korean texts pass through cp949() because the
// control answers in that code page.
const std::string kUnknown = "알 수 없는 에러가 발생했습니다.";
const std::string kSmartcard =
    "스마트카드가 올바로 인식되지 않았습니다.\n\n스마트카드 리더기나 PC/SC 지원 USB키의 PC/SC "
    "드라이버가 정상적으로 설치되었는지\n다시 한번 확인하십시오. 스마트카드 리더기일 경우에는 "
    "스마트카드가 올바로 꽂혀\n있는지도 확인하십시오.";

// Puts the code into the object first, because the lookup takes it from there. A null answer
// becomes "<null>", since a std::string must not be built from a null pointer.
std::string content_of(AxControl& c, int code) {
  c.lastError = code;
  const char* text = AxGetErrorContent(&c);
  return text != nullptr ? text : "<null>";
}

TEST(ControlErrors, OwnCodesReadTheirTextsInCodePage949) {
  const struct {
    int code;
    std::string text;
  } cases[] = {
      {-1, "사용자가 선택을 취소하였습니다."},
      {-2,
       "현재 프로그램이 초기화되지 않았습니다. 환경설정 파일 오류이거나 프로그램 설치 오류일 수 "
       "있습니다."},
      {110001, "입력값이 없거나, 올바르지 않습니다."},
      {110002, kSmartcard},
      {110003, kSmartcard},
      {110004, "USB 키가 올바로 인식되지 않았습니다.\nUSB 포트와 Key를 다시 한 번 점검하십시오."},
      {110005, "이동식디스크(FDD/USB)가 준비되어 있지 않습니다."},
      {110007, "사용자가 인증서 선택을 취소하였습니다."},
      {110008, "사용자가 주민등록번호 선택을 취소하였습니다."},
      {110009, "PKI Type 정보가 올바르지 않습니다."},
      {110010, "개인키 암호 알고리즘 정보가 올바르지 않습니다."},
      {110011, "패스워드 입력 3회 오류.\n처음부터 다시해 주십시오."},
      {110012, "입력한 DN이 저장된 DN과 다릅니다."},
      {110013, "저장된 Password가 없습니다."},
      {110019, "해쉬값이 일치하지 않습니다."},
      // Codes without a text of their own.
      {0, kUnknown},
      {110006, kUnknown},
      {110014, kUnknown},
      {110018, kUnknown},
      {110020, kUnknown},
      {130001, kUnknown},
      {-3, kUnknown},
  };
  AxControl c;
  for (const auto& k : cases) EXPECT_EQ(content_of(c, k.code), cp949(k.text)) << k.code;
}

TEST(ControlErrors, CustomTextAndToolkitCodes) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  AxControl c;
  EXPECT_EQ(content_of(c, AXERR_CUSTOM), cp949(kUnknown)) << "no custom text yet";
  // Fills everything but the last byte, which stays zero and ends the text; hence the 1023
  // characters expected next.
  std::memset(c.customErrorText, 'x', sizeof c.customErrorText - 1);
  EXPECT_EQ(content_of(c, AXERR_CUSTOM), std::string(1023, 'x'));

  EXPECT_EQ(content_of(c, 20000), "<null>") << "toolkit codes need the context";
  tk_test::ControlDrive drive;
  ui::ScriptedUi ui;
  ASSERT_EQ(AxMOVRAInit(), 0);
  T_CONTEXT* ctx = AxToolkitContext();
  ctx->lastError = 20003;
  EXPECT_EQ(content_of(c, 20003), T_GetErrorMessage(ctx, 20003));
  EXPECT_EQ(content_of(c, 20003), cp949("파일이 존재하지 않습니다."));
}

TEST(ControlMessages, BoxesAreTopMostAndTaskModal) {
  ui::ScriptedUi ui;
  ui.answers = {ui::kIdCancel};
  EXPECT_EQ(AxMessageBox("text", "caption", ui::kIconExclamation), ui::kIdCancel);
  EXPECT_EQ(AxMessageBox(nullptr, "caption", 0), -1);
  ASSERT_EQ(ui.boxes.size(), 1u) << "a null text shows nothing";
  EXPECT_EQ(ui.boxes[0].text, "text");
  EXPECT_EQ(ui.boxes[0].caption, "caption");
  // 0x30 is the icon the caller passed; 0x42000 is added to it and combines top-most (0x40000)
  // with task-modal (0x2000).
  EXPECT_EQ(ui.boxes[0].flags, 0x30u | 0x42000u);
}

TEST(ControlMessages, WaitWindow) {
  ui::ScriptedUi ui;
  AxControl c;
  EXPECT_EQ(AxCloseWaitDlg(&c), 1) << "nothing open";
  EXPECT_EQ(AxShowWaitDlg(&c, "saving"), 0);
  EXPECT_EQ(AxShowWaitDlg(&c, "again"), 0);
  EXPECT_EQ(ui.open_waits, 1) << "one window at a time";
  EXPECT_EQ(AxCloseWaitDlg(&c), 1);
  EXPECT_EQ(ui.open_waits, 0);
  // Both texts were shown although only one window was ever open at a time.
  EXPECT_EQ(ui.waits, (std::vector<std::string>{"saving", "again"}));

  ui.refuse_wait_windows = true;
  EXPECT_EQ(AxShowWaitDlg(&c, "x"), 0);
  // A refused window is not reported: the result is still 0, and only the null pointer tells.
  EXPECT_EQ(c.waitDlg, nullptr);
  {
    AxControl owner;
    ui.refuse_wait_windows = false;
    AxShowWaitDlg(&owner, "closed with its object");
    EXPECT_EQ(ui.open_waits, 1);
  }
  EXPECT_EQ(ui.open_waits, 0);
}

// Owns a text handed out by a worker and frees it through the toolkit's allocator. A temporary
// lives until the end of its statement, so str() returns a copy.
struct Text {
  char* p;
  explicit Text(char* text) : p(text) {}
  ~Text() { T_Free(nullptr, p); }
  std::string str() const { return p != nullptr ? p : "<null>"; }
};

TEST(ControlBase64, WorkersWithoutContext) {
  AxControl c;
  EXPECT_EQ(Text(AxBase64EncodeText(&c, "abc")).str(), "<null>");
  // -2 is the code whose text above says that the program is not initialised.
  EXPECT_EQ(c.lastError, -2);
  c.lastError = 0;
  EXPECT_EQ(Text(AxBase64DecodeText(&c, "YWJj")).str(), "<null>");
  EXPECT_EQ(c.lastError, -2);
}

TEST(ControlBase64, EncodeAndDecode) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  tk_test::ControlDrive drive;
  ui::ScriptedUi ui;
  ASSERT_EQ(AxMOVRAInit(), 0);
  AxControl c;
  // A leftover value shows that success resets the code and does not just leave it alone.
  c.lastError = 7;
  EXPECT_EQ(Text(AxBase64EncodeText(&c, "abc")).str(), "YWJj");
  EXPECT_EQ(c.lastError, 0);
  EXPECT_EQ(Text(AxBase64EncodeText(&c, "")).str(), "");
  const std::string korean = cp949("한글");
  // The inner Text lives until the whole statement ends, so its pointer is still valid while it is
  // being decoded.
  EXPECT_EQ(Text(AxBase64DecodeText(&c, Text(AxBase64EncodeText(&c, korean.c_str())).p)).str(),
            korean);
  // "ab\0cd": the text ends at the zero byte.
  EXPECT_EQ(Text(AxBase64DecodeText(&c, "YWIAY2Q=")).str(), "ab");
  EXPECT_EQ(Text(AxBase64DecodeText(&c, nullptr)).str(), "");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(ControlPolicy, Text) {
  AxControl c;
  EXPECT_FALSE(AxSetPolicyText(&c, nullptr));
  EXPECT_TRUE(AxSetPolicyText(&c, "1.2.410.200004.5.2.1.2"));
  EXPECT_FALSE(AxSetPolicyText(&c, ""));
  EXPECT_STREQ(c.policyText, "1.2.410.200004.5.2.1.2") << "an empty text keeps the earlier one";
  const std::string longer(2000, 'p');
  EXPECT_TRUE(AxSetPolicyText(&c, longer.c_str()));
  // The field holds 1024 bytes, so of 2000 characters 1023 are kept and the last byte ends the
  // text.
  EXPECT_EQ(std::string(c.policyText), longer.substr(0, 1023));
  EXPECT_TRUE(AxSetPolicyText(&c, "short"));
  EXPECT_STREQ(c.policyText, "short") << "nothing of the longer text stays";
}

TEST(ControlStart, WithoutAToolkitAnOperationSaysSoOnce) {
  TK_SKIP_WITHOUT_DRIVE_MAP();
  ui::ScriptedUi ui;
  AxControl c;
  EXPECT_EQ(AxGenDigestedData(&c, "x", 1), nullptr);
  EXPECT_EQ(c.lastError, -2);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, cp949("라이브러리를 초기화 할 수 없습니다. 환경설정 파일 오류이거나 "
                                    "프로그램 설치 오류일 수 있습니다."));
  EXPECT_EQ(ui.boxes[0].caption, cp949("경 고"));

  // Made only now, so that the call above ran without a toolkit.
  tk_test::ControlDrive drive;
  ASSERT_EQ(AxMOVRAInit(), 0);
  EXPECT_EQ(AxVerifyCtl("C:\\x.ctl"), 20001) << "the file-read code, after the person's yes";
  // The first box is the warning from above, which leaves the question about the file at index 1.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_NE(ui.boxes[1].text.find("C:\\x.ctl"), std::string::npos);
}

// The kept token fields are 16 blank-padded characters without a zero; the
// counters right behind them must never show up in a page's text.
TEST(ControlToken, TextsStayInsideTheirFields) {
  AxControl c;
  // The two fields are cut differently. A serial skips leading blanks and ends at the next one, so
  // "12345 6789" gives "12345"; a model loses only its trailing blanks, so " Model  X" keeps those
  // in front and inside.
  const struct {
    const char* serial;
    const char* model;
    std::string wantSerial;
    std::string wantModel;
  } cases[] = {
      {"1234567890ABCDEF", "SecureKey M-2000", "1234567890ABCDEF", "SecureKey M-2000"},
      {"12345 6789      ", "Key             ", "12345", "Key"},
      {"   00A1         ", " Model  X       ", "00A1", " Model  X"},
      {"                ", "                ", "", ""},
  };
  for (const auto& t : cases) {
    // The token state is not part of the AxControl: writing through this reference changes what
    // both getters read.
    T_TOKEN_STATE& state = TI_TokenState();
    std::memcpy(state.tokenInfo.serialNumber, t.serial, 16);
    std::memcpy(state.tokenInfo.model, t.model, 16);
    state.tokenInfo.flags = 0x41414141;  // "AAAA" if a reader ran past the serial
    EXPECT_EQ(AxGetTokenSerial(&c), t.wantSerial) << t.serial;
    EXPECT_EQ(AxGetTokenModel(&c), t.wantModel) << t.model;
  }
  // Also keeps the last row's token out of later tests.
  EXPECT_EQ(AxTokenInit(&c), 0);
  EXPECT_STREQ(AxGetTokenSerial(&c), "") << "a reset leaves no token";
  EXPECT_STREQ(AxGetTokenModel(&c), "");
}

}  // namespace
