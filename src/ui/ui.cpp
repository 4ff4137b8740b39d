/*
 * Hands out the installed Ui, or a plain one that shows a platform box, ignores the button flags
 * and answers OK.
 */
#include "ui/ui.h"

#include <string_view>

#include "plat/message_box.h"

namespace ui {
namespace {

plat::BoxIcon icon_of(unsigned flags) {
  // Bits 4 to 7 hold the icon: 0x2030 & 0xF0 is 0x30, a warning; a question icon falls to
  // information.
  switch (flags & 0xF0) {
    case kIconError:
      return plat::BoxIcon::error;
    case kIconExclamation:
      return plat::BoxIcon::warning;
    default:
      return plat::BoxIcon::information;
  }
}

class PlainUi final : public Ui {
 public:
  int message_box(const char* text, const char* caption, unsigned flags) override {
    plat::show_message_box(text != nullptr ? text : "", caption != nullptr ? caption : "",
                           icon_of(flags));
    return kIdOk;
  }
  std::unique_ptr<WaitWindow> open_wait_window(const char*) override {
    return std::make_unique<WaitWindow>();
  }
};

PlainUi plain_ui;
Ui* installed = nullptr;

}  // namespace

Ui& current() { return installed != nullptr ? *installed : plain_ui; }

void install(Ui* ui) { installed = ui; }

}  // namespace ui
