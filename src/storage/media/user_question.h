// Questions the storage layer puts to the user (OK or Cancel), such as
// whether a certificate already on a medium may be replaced. The storage
// layer sees no dialogs: the control installs the function that shows the
// question at start (its message-box seam), tests install their own.
#pragma once

// Text and caption in the system code page; flags as a Windows message box
// takes them. Returns 1 (OK) or 2 (Cancel).
typedef int (*T_QUESTION_FN)(const char* text, const char* caption, unsigned flags);

// Installs fn; null restores the default, which answers OK without showing
// anything (what the plain message box of a toolkit without control does).
void TI_SetQuestionHandler(T_QUESTION_FN fn);

// Asks through the installed function.
int TI_AskQuestion(const char* text, const char* caption, unsigned flags);
