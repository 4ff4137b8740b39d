/*
 * Builds the consent questions and turns the answer into a bool. The file question is put together
 * from a fixed sentence and one labelled line for each value that is known; the question about the
 * random value is fixed text. Both end in the same OK and cancel box, so a caller has to ask first
 * and go on only when the result is true.
 */
#include "control/cms/consent.h"

#include "control/message_box.h"
#include "ui/ui.h"

namespace {

constexpr unsigned kOkCancel = 0x1;

// clang-format off
// 인증서 소유자가 아닌 사람에게 파일 내용이 전달될 수 있습니다. 다음 인증서로 파일을 처리할까요?
constexpr char kQuestion[] = "\xc0\xce\xc1\xf5\xbc\xad \xbc\xd2\xc0\xaf\xc0\xda\xb0\xa1 \xbe\xc6\xb4\xd1 \xbb\xe7\xb6\xf7\xbf\xa1\xb0\xd4 \xc6\xc4\xc0\xcf \xb3\xbb\xbf\xeb\xc0\xcc \xc0\xfc\xb4\xde\xb5\xc9 \xbc\xf6 \xc0\xd6\xbd\xc0\xb4\xcf\xb4\xd9. \xb4\xd9\xc0\xbd \xc0\xce\xc1\xf5\xbc\xad\xb7\xce \xc6\xc4\xc0\xcf\xc0\xbb \xc3\xb3\xb8\xae\xc7\xd2\xb1\xee\xbf\xe4?";
// 인증서
constexpr char kCertLabel[] = "\xc0\xce\xc1\xf5\xbc\xad";
// 읽을 파일
constexpr char kReadLabel[] = "\xc0\xd0\xc0\xbb \xc6\xc4\xc0\xcf";
// 저장할 파일
constexpr char kWriteLabel[] = "\xc0\xfa\xc0\xe5\xc7\xd2 \xc6\xc4\xc0\xcf";
// 파일 암호화 확인
constexpr char kEncryptCaption[] = "\xc6\xc4\xc0\xcf \xbe\xcf\xc8\xa3\xc8\xad \xc8\xae\xc0\xce";
// 파일 복호화 확인
constexpr char kDecryptCaption[] = "\xc6\xc4\xc0\xcf \xba\xb9\xc8\xa3\xc8\xad \xc8\xae\xc0\xce";
// 본인확인 값(R)을 웹 페이지에 전달합니다. R과 인증서가 있으면 주민등록번호를 확인할 수 있습니다. 전달할까요?
constexpr char kRandomQuestion[] = "\xba\xbb\xc0\xce\xc8\xae\xc0\xce \xb0\xaa(R)\xc0\xbb \xc0\xa5 \xc6\xe4\xc0\xcc\xc1\xf6\xbf\xa1 \xc0\xfc\xb4\xde\xc7\xd5\xb4\xcf\xb4\xd9. R\xb0\xfa \xc0\xce\xc1\xf5\xbc\xad\xb0\xa1 \xc0\xd6\xc0\xb8\xb8\xe9 \xc1\xd6\xb9\xce\xb5\xee\xb7\xcf\xb9\xf8\xc8\xa3\xb8\xa6 \xc8\xae\xc0\xce\xc7\xd2 \xbc\xf6 \xc0\xd6\xbd\xc0\xb4\xcf\xb4\xd9. \xc0\xfc\xb4\xde\xc7\xd2\xb1\xee\xbf\xe4?";
// 본인확인 값 전달
constexpr char kRandomCaption[] = "\xba\xbb\xc0\xce\xc8\xae\xc0\xce \xb0\xaa \xc0\xfc\xb4\xde";
// clang-format on

void add_line(std::string& text, const char* label, const std::string& value) {
  // An unknown value drops its whole line, so no label stands without a value; the line break
  // comes first for the same reason.
  if (value.empty()) return;
  text += "\r\n";
  text += label;
  text += ": ";
  text += value;
}

bool ok(const char* text, const char* caption) {
  // Only the OK button's id counts as consent; whatever else the box returns is a refusal.
  return AxMessageBox(text, caption, kOkCancel | ui::kIconQuestion) == ui::kIdOk;
}

}  // namespace

std::string AxFileConsentText(const std::string& certDn, const std::string& readFile,
                              const std::string& writeFile) {
  std::string text = kQuestion;
  // With the break that add_line puts first, this leaves a blank line between the question and the
  // details.
  text += "\r\n";
  add_line(text, kCertLabel, certDn);
  add_line(text, kReadLabel, readFile);
  add_line(text, kWriteLabel, writeFile);
  return text;
}

bool AxAskFileConsent(const std::string& certDn, const char* readFile, const char* writeFile,
                      bool decrypting) {
  // Null paths become empty strings here, because a std::string must not be built from a null
  // pointer; add_line then leaves them out.
  const std::string text =
      AxFileConsentText(certDn, readFile != nullptr ? readFile : "", writeFile != nullptr ? writeFile : "");
  return ok(text.c_str(), decrypting ? kDecryptCaption : kEncryptCaption);
}

bool AxAskRandomRelease() { return ok(kRandomQuestion, kRandomCaption); }
