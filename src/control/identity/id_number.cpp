/*
 * Checks and keeps the number a prompt collected, and picks the dialog that asks for it. Until one
 * is installed, the built-in dialog answers 2, cancel, without showing a window.
 */
#include "control/identity/id_number.h"

#include <cstring>

#include "control/identity/id_number_texts.h"
#include "control/message_box.h"
#include "plat/secure.h"
#include "ui/ui.h"

namespace {

class CancellingDialog final : public AxIdNumberDialog {
 public:
  int run(AxIdNumberRun&) override { return 2; }
};

CancellingDialog cancelling;
AxIdNumberDialog* installed = nullptr;

}  // namespace

AxIdNumberRun::~AxIdNumberRun() { plat::secure_wipe(number, sizeof number); }

bool AxIdNumberConfirm(const char* typed, AxIdNumberRun& run) {
  if (typed == nullptr || typed[0] == '\0') {
    AxMessageBox(kAxIdNumberEmptyText, kAxIdNumberTitle, ui::kIconExclamation);
    return false;
  }
  // The whole field is cleared first, so a shorter number leaves no tail of an earlier one;
  // copying at most 254 of its 255 bytes keeps the final null.
  plat::secure_wipe(run.number, sizeof run.number);
  std::memcpy(run.number, typed, strnlen(typed, AX_ID_NUMBER_MAX));
  return true;
}

AxIdNumberDialog& AxCurrentIdNumberDialog() {
  return installed != nullptr ? *installed : cancelling;
}

void AxInstallIdNumberDialog(AxIdNumberDialog* dialog) { installed = dialog; }
