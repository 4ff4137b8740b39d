// The decisions of the certificate format conversion dialog (113) apart
// from its window: what the start shows, what each button does to the
// direction and the controls, and the OK check. The window only copies the
// view onto its controls and hands clicks here.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "control/certset_ops/certset_dialogs.h"

struct AxConvertView {
  std::string title;
  std::string okText;
  std::string arrow;
  std::string pfxText;        // radio 219; empty: the resource's own
  std::string directoryText;  // radio 220; empty: the resource's own
  int checkedRadio = 0;
  std::set<int> disabled;
  std::set<int> hidden;
  std::vector<std::string> media;
  int selectedMedium = 0;
  bool signingChecked = true;
  bool keyManagementChecked = true;
};

// What the file dialog of the browse button offers.
struct AxConvertBrowse {
  bool save = false;  // save dialog with overwrite prompt; else open
  std::vector<std::pair<std::string, std::string>> filters;  // text, pattern
  std::string defaultExtension;
};

class AxConvertDialog {
 public:
  explicit AxConvertDialog(AxConvertRun& run) : run_(run) {}

  void start();
  void pick_pfx();        // 219
  void pick_directory();  // 220
  void toggle_signing();  // 393
  void toggle_key_management();  // 394
  // OK with the file edit's and the medium list's texts: true when the
  // dialog ends with 1 (the run filled); false after a warning.
  bool ok(const std::string& fileName, const std::string& mediumText);
  AxConvertBrowse browse() const;

  const AxConvertView& view() const { return view_; }

 private:
  void show_export();
  void show_import();

  AxConvertRun& run_;
  AxConvertView view_;
};
