// The control's plain message boxes and the modeless wait window that long
// operations show while they work.
#pragma once

#include "control/control.h"

// Shows a box without owner window, with the flags plus top-most and
// task-modal; the answer, or -1 without showing anything for a null text.
int AxMessageBox(const char* text, const char* caption, unsigned flags);
// Opens the wait window with the text and keeps it in the object (one at a
// time: an open one is closed first). 0; nothing is kept when the window
// cannot be made.
int AxShowWaitDlg(AxControl* c, const char* text);
// Closes the object's wait window, when there is one. Always 1.
int AxCloseWaitDlg(AxControl* c);
