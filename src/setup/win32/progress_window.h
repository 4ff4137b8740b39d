// The modeless progress window: a banner, a line of text and a bar from 0
// to 100.
#pragma once

#include <windows.h>

#include <string>

namespace setup::win32 {

class ProgressWindow {
 public:
  // Made on owner from the program's resources, shown, with its title.
  bool open(HWND owner, const std::string& title);
  void set_progress(const std::string& text, int position);
  void hide();
  HWND handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

}  // namespace setup::win32
