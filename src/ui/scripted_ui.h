// A Ui for tests: message boxes answer from a queue (OK when it is empty)
// and everything shown is recorded. Installs itself for its lifetime.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ui/ui.h"

namespace ui {

class ScriptedUi final : public Ui {
 public:
  struct Box {
    std::string text;
    std::string caption;
    unsigned flags;
  };

  ScriptedUi() { install(this); }
  ~ScriptedUi() override { install(nullptr); }
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  int message_box(const char* text, const char* caption, unsigned flags) override;
  std::unique_ptr<WaitWindow> open_wait_window(const char* text) override;

  std::deque<int> answers;           // the next boxes' answers
  std::vector<Box> boxes;            // every box shown, in order
  std::vector<std::string> waits;    // the text of every wait window opened
  int open_waits = 0;                // wait windows open now
  bool refuse_wait_windows = false;  // play a window that cannot be made
};

}  // namespace ui
