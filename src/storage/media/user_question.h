// Questions the storage layer and the services put to the user, such as
// whether a certificate already on a medium may be replaced (OK or Cancel)
// or whether a root CA's fingerprint matches the published one (Yes or
// No). The toolkit sees no dialogs: the control installs the function that
// shows the question at start (its message-box seam), tests install their
// own.
#pragma once

// Text and caption in the system code page; flags as a Windows message box
// takes them. Returns the answer as Windows numbers it: 1 OK, 2 Cancel,
// 6 Yes, 7 No.
typedef int (*T_QUESTION_FN)(const char* text, const char* caption, unsigned flags);

// Installs fn; null restores the default, which answers OK without showing
// anything (what the plain message box of a toolkit without control does):
// never Yes, so a Yes-or-No question counts as refused.
void TI_SetQuestionHandler(T_QUESTION_FN fn);

// Asks through the installed function.
int TI_AskQuestion(const char* text, const char* caption, unsigned flags);
