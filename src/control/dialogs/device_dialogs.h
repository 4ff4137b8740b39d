// CTokenDriverDlg (149), CDriveSelectDlg (119) and the product information
// (134): small dialogs whose decisions live in the portable media code.
#pragma once

#include "control/dialogs/dialog_base.h"
#include "control/media/media_dialogs.h"
// After windows.h, which dialog_base.h brings.
#include <winioctl.h>

namespace dialogs {

class CTokenDriverDlg final : public DialogBase {
 public:
  explicit CTokenDriverDlg(AxTokenDriverRun& run) : run_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  bool on_notify(NMHDR* header) override;

  AxTokenDriverRun& run_;
  int row_ = 0;
};

class CDriveSelectDlg final : public DialogBase {
 public:
  explicit CDriveSelectDlg(AxDriveSelectRun& run) : run_(run) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;

  AxDriveSelectRun& run_;
};

class CProductInfoDlg final : public DialogBase {
 private:
  bool on_command(int id, int notification) override;
};

// The Windows drive prober: the system's first drive and the storage
// property query on each volume.
void install_drive_prober();

}  // namespace dialogs

// The storage device property query on an open volume into out, whose Size
// field gives the buffer's size.
BOOL AxGetBusType(HANDLE volume, STORAGE_DEVICE_DESCRIPTOR* out);
