/*
 * Passes message boxes and the wait window to the current ui object, with the wait window's
 * lifetime held by the control's waitDlg.
 */
#include "control/message_box.h"

int AxMessageBox(const char* text, const char* caption, unsigned flags) {
  if (text == nullptr) return -1;
  return ui::current().message_box(text, caption, flags | ui::kTopMost | ui::kTaskModal);
}

int AxShowWaitDlg(AxControl* c, const char* text) {
  c->waitDlg.reset();
  c->waitDlg = ui::current().open_wait_window(text != nullptr ? text : "");
  return 0;
}

int AxCloseWaitDlg(AxControl* c) {
  c->waitDlg.reset();
  return 1;
}
