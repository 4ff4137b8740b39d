// The prompt for the resident or business registration number (dialog
// 204): its OK decision apart from the window, and the seam through which
// operations run it. The control library installs the windowed dialog;
// tests install scripted ones; without any, the prompt answers cancel.
#pragma once

#include <cstddef>

// The number field holds 255 bytes; the edit takes one character less.
inline constexpr std::size_t AX_ID_NUMBER_SIZE = 255;
inline constexpr std::size_t AX_ID_NUMBER_MAX = AX_ID_NUMBER_SIZE - 1;

struct AxIdNumberRun {
  char number[AX_ID_NUMBER_SIZE] = {};  // the number kept on OK
  ~AxIdNumberRun();
};

// OK with the edit's text: false (the warning shown, the dialog stays) for
// an empty entry; true with the number kept in run. The typed copy is the
// caller's to wipe.
bool AxIdNumberConfirm(const char* typed, AxIdNumberRun& run);

class AxIdNumberDialog {
 public:
  virtual ~AxIdNumberDialog() = default;
  // Runs the dialog modally: 1 OK (number kept), 2 cancel, or another end.
  virtual int run(AxIdNumberRun& run) = 0;
};

AxIdNumberDialog& AxCurrentIdNumberDialog();
// Installs the dialog (not owned); nullptr restores the cancelling default.
void AxInstallIdNumberDialog(AxIdNumberDialog* dialog);
