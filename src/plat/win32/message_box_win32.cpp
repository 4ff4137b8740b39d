/*
 * Shows a message box with an OK button and no owner window, and returns once the user closes it;
 * BoxIcon::none adds no icon flag.
 */
#include <windows.h>

#include <string>

#include "plat/message_box.h"

namespace plat {

void system_message_box(std::string_view text, std::string_view caption, BoxIcon icon) {
  UINT flags = MB_OK;
  switch (icon) {
    case BoxIcon::error:
      flags |= MB_ICONERROR;
      break;
    case BoxIcon::warning:
      flags |= MB_ICONWARNING;
      break;
    case BoxIcon::information:
      flags |= MB_ICONINFORMATION;
      break;
    case BoxIcon::none:
      break;
  }
  MessageBoxA(nullptr, std::string(text).c_str(), std::string(caption).c_str(), flags);
}

}  // namespace plat
