/*
 * Turns a control's last error code into text and sets the codes of operations that cannot run.
 * AxGetErrorContent lets text_of pick the source by the code's range, then copies the text into
 * error_buffer, which all controls share, so a call for one control overwrites the text returned
 * for another.
 */
#include "control/errors.h"

#include <array>
#include <cstring>

#include "control/library_start.h"
#include "control/message_box.h"
#include "control/page/page_texts.h"
#include "control/texts.h"
#include "env/alloc.h"
#include "env/messages.h"
#include "plat/secure.h"

namespace {

struct ErrorText {
  int code;
  const char* text;  // null: the text of 110003
};

constexpr ErrorText kTexts[] = {
#include "control/error_texts.inc"
};

const char* own_text(int code) {
  for (const ErrorText& e : kTexts) {
    if (e.code != code) continue;
    // A null text borrows that of AXERR_SMARTCARD_NOT_READY through one more lookup, so that entry
    // needs a text of its own or the recursion would not end.
    return e.text != nullptr ? e.text : own_text(AXERR_SMARTCARD_NOT_READY);
  }
  return kAxUnknownErrorText;
}

const char* text_of(AxControl* c) {
  const int code = c->lastError;
  // For example, 70006 asks the toolkit, 110000 reads the custom text, and 110001, 0 and -1 go to
  // own_text.
  if (code >= 1 && code < AXERR_CUSTOM) return T_GetLastErrorMessage(AxToolkitContext());
  if (code == AXERR_CUSTOM)
    return c->customErrorText[0] != '\0' ? c->customErrorText : kAxUnknownErrorText;
  return own_text(code);
}

std::array<char, AX_ERROR_TEXT_SIZE> error_buffer;

}  // namespace

AxControl::~AxControl() {
  // The current set's password lives in this object only and dies with it.
  plat::secure_wipe(&current, sizeof current);
  plat::secure_wipe(channelKey, sizeof channelKey);
  plat::secure_wipe(sessionKey, sizeof sessionKey);
  waitDlg.reset();
  T_Free(nullptr, serverCertText);
}

int AxGetErrorCode(AxControl* c) { return c->lastError; }

const char* AxGetErrorContent(AxControl* c) {
  error_buffer.fill('\0');
  const char* text = text_of(c);
  if (text == nullptr) return nullptr;
  std::memcpy(error_buffer.data(), text, strnlen(text, error_buffer.size() - 1));
  return error_buffer.data();
}

int AxReportNoContext(AxControl* c) {
  AxMessageBox(kAxCannotInitText, kAxCaptionWarning, ui::kIconExclamation);
  if (c != nullptr) c->lastError = AXERR_NOT_INITIALIZED;
  return AXERR_NOT_INITIALIZED;
}

int AxOperationNotBuilt(AxControl* c) {
  if (AxToolkitContext() == nullptr) return AxReportNoContext(c);
  if (c != nullptr) {
    // With the custom text empty, text_of answers kAxUnknownErrorText for this code instead of an
    // earlier operation's message.
    c->customErrorText[0] = '\0';
    c->lastError = AXERR_CUSTOM;
  }
  return AXERR_CUSTOM;
}
