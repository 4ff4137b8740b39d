// CCertViewerDlg (resource 130): a certificate with the verdict of its
// validation, on a general and a details tab. The texts and rows come
// from the viewer model; this class puts them into the controls.
#pragma once

#include "control/dialogs/dialog_base.h"
// After windows.h, which dialog_base.h brings.
#include <commctrl.h>

#include <vector>

#include "control/verify/view_verify.h"
#include "control/verify/viewer_model.h"
#include "foundation/x509/cert_text.h"

namespace dialogs {

class CCertViewerDlg final : public DialogBase {
 public:
  explicit CCertViewerDlg(const AxViewerRun& run) : run_(run) {}
  ~CCertViewerDlg() override;

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  bool on_notify(NMHDR* header) override;
  INT_PTR on_message(UINT message, WPARAM wparam, LPARAM lparam) override;

  void prepare();
  void select_tab(int index);
  void fill_general();
  void fill_details();
  void show_row_detail(int row);
  void open_cps();
  void release();

  const AxViewerRun& run_;
  T_CERT_TEXT_INFO info_{};
  bool decoded_ = false;
  AxViewerTexts texts_;
  std::vector<AxDetailRow> rows_;
  int tab_ = -1;
  HBRUSH white_ = nullptr;
  HFONT bold_ = nullptr;
  HIMAGELIST images_ = nullptr;
};

// The viewer window for AxViewAndVerifyCert.
int show_cert_viewer(AxViewerRun& run);

}  // namespace dialogs
