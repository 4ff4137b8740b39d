// The root CA's fingerprint question, asked through the storage layer's
// question seam: the control shows it as a message box; a toolkit without
// control has nobody to ask, and an unanswered question trusts nothing.
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/x509/cert_text.h"
#include "services/validate/root_trust.h"
#include "services/validate/root_trust_texts.h"
#include "storage/media/user_question.h"

namespace {

// Message-box flags and the Yes answer, as Windows numbers them.
constexpr unsigned kYesNo = 0x4;
constexpr unsigned kIconQuestion = 0x20;
constexpr unsigned kTaskModal = 0x2000;
constexpr int kAnswerYes = 6;

int ask(T_CONTEXT* ctx, const CSSM_DATA& cert) {
  char* summary = nullptr;
  const int rc = T_MakeCertSummaryText(ctx, &cert, &summary);
  const std::string text = rc == T_OK && summary != nullptr ? summary : "";
  T_Free(ctx, summary);
  if (text.empty()) return T_ERR_ROOT_NO_SUMMARY;
  const std::string message = TI_RootTrustInstruction("\n") + "\n\n" + text + "\n";
  const int answer =
      TI_AskQuestion(message.c_str(), kRootQuestionCaption, kYesNo | kIconQuestion | kTaskModal);
  return answer == kAnswerYes ? T_OK : -1;
}

}  // namespace

std::string TI_RootTrustInstruction(std::string_view lineEnd) {
  std::string text(lineEnd);
  for (const char* line : {kRootQuestionLine1, "", kRootQuestionLine3}) {
    text += line;
    text += lineEnd;
  }
  text += kRootQuestionLine4Start;
  text += kRootCaFingerprintPage;
  text += kRootQuestionLine4End;
  text += lineEnd;
  text += kRootQuestionLine5;
  text += lineEnd;
  text += kRootQuestionLine6;
  return text;
}

int T_ShowBoxCheckValidRootCert(T_CONTEXT* ctx, const CSSM_DATA* cert) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  if (cert == nullptr || cert->Data == nullptr || cert->Length == 0)
    return TI_SetResult(ctx, T_ERR_ROOT_NO_CERT);
  return TI_SetResult(ctx, TI_Guarded([&] { return ask(ctx, *cert); }));
}
