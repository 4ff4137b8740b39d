/*
 * Keeps one handler for the whole process and answers 1 while none is installed.
 */
#include "storage/media/user_question.h"

namespace {

T_QUESTION_FN handler = nullptr;

}  // namespace

void TI_SetQuestionHandler(T_QUESTION_FN fn) { handler = fn; }

int TI_AskQuestion(const char* text, const char* caption, unsigned flags) {
  return handler != nullptr ? handler(text, caption, flags) : 1;
}
