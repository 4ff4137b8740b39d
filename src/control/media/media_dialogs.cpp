/*
 * Holds the currently installed dialogs behind one pointer, which starts at a built-in object that
 * cancels every dialog, and gives the windows their small text and selection rules.
 */
#include "control/media/media_dialogs.h"

#include "control/select/dialog_seam.h"
#include "control/select/select_texts.h"

namespace {

class CancellingDialogs final : public AxMediaDialogs {
 public:
  int token_driver(AxTokenDriverRun&) override { return AX_END_CANCEL; }
  int drive_select(AxDriveSelectRun&) override { return AX_END_CANCEL; }
  int cert_manager(T_CONTEXT*) override { return AX_END_CANCEL; }
};

CancellingDialogs cancelling;
AxMediaDialogs* installed = &cancelling;

}  // namespace

std::string AxConfirmTokenDriver(AxTokenDriverRun& run, int row) {
  if (run.names.empty()) return kAxNoCertSelectedText;
  // No row (-1) or a row past the end falls back to the first name.
  const std::size_t index =
      row >= 0 && static_cast<std::size_t>(row) < run.names.size() ? static_cast<std::size_t>(row) : 0;
  run.chosen = run.names[index].substr(0, AX_DRIVER_NAME_MAX);
  return {};
}

std::string AxDriveLine(char letter) { return std::string(" ") + letter + " : "; }

AxMediaDialogs& AxCurrentMediaDialogs() { return *installed; }
void AxInstallMediaDialogs(AxMediaDialogs* dialogs) {
  // Null selects the built-in object, so the pointer is never null and AxCurrentMediaDialogs can
  // dereference it unchecked.
  installed = dialogs != nullptr ? dialogs : &cancelling;
}
