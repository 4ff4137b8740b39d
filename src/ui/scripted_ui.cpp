/*
 * Records what would be shown, then returns the next queued answer or a token that counts itself
 * in open_waits until it is destroyed.
 */
#include "ui/scripted_ui.h"

namespace ui {
namespace {

class ScriptedWait final : public WaitWindow {
 public:
  explicit ScriptedWait(int& open) : open_(open) { ++open_; }
  ~ScriptedWait() override { --open_; }
  ScriptedWait(const ScriptedWait&) = delete;
  ScriptedWait& operator=(const ScriptedWait&) = delete;

 private:
  // Refers to ScriptedUi::open_waits, so the ScriptedUi must outlive this object.
  int& open_;
};

}  // namespace

int ScriptedUi::message_box(const char* text, const char* caption, unsigned flags) {
  boxes.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", flags});
  if (answers.empty()) return kIdOk;
  int answer = answers.front();
  answers.pop_front();
  return answer;
}

std::unique_ptr<WaitWindow> ScriptedUi::open_wait_window(const char* text) {
  // A refused window is left out of waits and open_waits.
  if (refuse_wait_windows) return nullptr;
  waits.emplace_back(text != nullptr ? text : "");
  return std::make_unique<ScriptedWait>(open_waits);
}

}  // namespace ui
