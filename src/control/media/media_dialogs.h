// The seam between the medium access and the certificate manager and their
// windows: the PKCS#11 driver choice, the removable-drive choice and the
// certificate manager itself. The control library installs the windowed
// ones; tests install scripted ones. Without any, every dialog answers
// cancel.
#pragma once

#include <string>
#include <vector>

#include "env/context.h"

inline constexpr std::size_t AX_DRIVER_NAME_MAX = 127;

// CTokenDriverDlg: the configured PKCS#11 driver names, one row each.
struct AxTokenDriverRun {
  std::vector<std::string> names;
  std::string chosen;  // the chosen row's text (end code 1)
};
// OK on a row (-1: none): the warning to show (the dialog stays), or empty
// with the chosen name set, cut to 127 characters.
std::string AxConfirmTokenDriver(AxTokenDriverRun& run, int row);

// CDriveSelectDlg: the candidate drive letters.
struct AxDriveSelectRun {
  std::string letters;
  char chosen = 0;  // the chosen letter (end code 1)
};
// The text of a candidate's line: " %c : ".
std::string AxDriveLine(char letter);

class AxMediaDialogs {
 public:
  virtual ~AxMediaDialogs() = default;
  // Each runs its dialog modally and returns the end code.
  virtual int token_driver(AxTokenDriverRun& run) = 0;
  virtual int drive_select(AxDriveSelectRun& run) = 0;
  virtual int cert_manager(T_CONTEXT* ctx) = 0;
};

AxMediaDialogs& AxCurrentMediaDialogs();
// Installs dialogs (not owned); nullptr restores the cancelling default.
void AxInstallMediaDialogs(AxMediaDialogs* dialogs);
