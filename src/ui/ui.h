// The seam for every message box and dialog the control shows. Operations
// ask the installed Ui; the control's library installs the one with real
// windows, tests install a ScriptedUi that answers from a queue and records
// what would have been shown.
#pragma once

#include <memory>

namespace ui {

// Message-box flags and answers, with the values Windows gives them.
inline constexpr unsigned kOkCancel = 0x1;
inline constexpr unsigned kYesNo = 0x4;
inline constexpr unsigned kIconError = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconExclamation = 0x30;
inline constexpr unsigned kIconInformation = 0x40;
inline constexpr unsigned kTaskModal = 0x2000;
inline constexpr unsigned kTopMost = 0x40000;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// An open modeless window; closing it is destroying it.
class WaitWindow {
 public:
  virtual ~WaitWindow() = default;
};

class Ui {
 public:
  virtual ~Ui() = default;
  // Text and caption are in the system code page. The answer (kIdOk...).
  virtual int message_box(const char* text, const char* caption, unsigned flags) = 0;
  // The wait window with the operation's text (empty: the window's own);
  // nullptr when it cannot be made.
  virtual std::unique_ptr<WaitWindow> open_wait_window(const char* text) = 0;
};

// The installed Ui; without one, boxes go to the platform's plain message
// box (stderr on POSIX), every box answers OK and wait windows are empty.
Ui& current();
// Installs ui (not owned); nullptr restores the default.
void install(Ui* ui);

}  // namespace ui
