// The settings dialogs with real windows: the settings hub CConfigDlg
// (135) with its pages CAppConfigDlg (142), CCmpConfigDlg (144),
// CPkcsConfigDlg (145) and CCvConfigDlg (146); the OCSP settings
// COcspConfigDlg (208) with COcspServerDlg (209); the connection check
// CFirewallCheckDlg (102) and the CRL import CCrlImportDlg (109). Every
// decision lives in control/settings; these classes only wire controls.
#pragma once

#include <windows.h>

#include <string>

#include "control/dialogs/dialog_base.h"
#include "control/dialogs/settings_install.h"
#include "control/settings/config_pages.h"
#include "control/settings/crl_import.h"
#include "control/settings/firewall_check.h"
#include "control/settings/ocsp_settings.h"
#include "control/settings/settings_seam.h"

namespace dialogs {

class CConfigDlg final : public DialogBase {
 public:
  CConfigDlg(T_CONTEXT* ctx, AxConfigRun& run) : ctx_(ctx), run_(run) {}

 private:
  bool on_command(int id, int notification) override;
  void run_page(int banner);

  T_CONTEXT* ctx_;
  AxConfigRun& run_;
};

// A page edits its own copy of the record; the hub takes it on OK.
class CConfigPage : public DialogBase {
 public:
  explicit CConfigPage(const T_CONFIG_COMMON& rec) : rec_(rec) {}
  const T_CONFIG_COMMON& record() const { return rec_; }

 protected:
  bool on_command(int id, int notification) override;
  virtual void store() = 0;
  void check(int id, bool on) const;
  bool checked(int id) const;
  std::string limited_text(int id, std::size_t limit) const;

  T_CONFIG_COMMON rec_;
};

class CAppConfigDlg final : public CConfigPage {
 public:
  using CConfigPage::CConfigPage;

 private:
  void on_init() override;
  void store() override;
};

class CCmpConfigDlg final : public CConfigPage {
 public:
  using CConfigPage::CConfigPage;

 private:
  void on_init() override;
  void store() override;
};

class CPkcsConfigDlg final : public CConfigPage {
 public:
  using CConfigPage::CConfigPage;

 private:
  void on_init() override;
  void store() override;
  AxPkcsPage page_;
};

class CCvConfigDlg final : public CConfigPage {
 public:
  CCvConfigDlg(T_CONTEXT* ctx, const T_CONFIG_COMMON& rec) : CConfigPage(rec), ctx_(ctx) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  void store() override;
  void show_method(bool ocsp);
  T_CONTEXT* ctx_;
};

class COcspConfigDlg final : public DialogBase {
 public:
  explicit COcspConfigDlg(T_CONTEXT* ctx) : settings_(ctx) {}

 private:
  friend int AxReadOcspConf(COcspConfigDlg* dlg);
  friend int AxWriteOcspConf(COcspConfigDlg* dlg);
  void on_init() override;
  bool on_command(int id, int notification) override;
  void keep_entry_edits();
  void fill_entries();
  void show_entry();
  void add_entry();
  void delete_entry();

  AxOcspSettings settings_;
};

// The dialog's start: shows "OCSP.conf" in its controls; 0.
int AxReadOcspConf(COcspConfigDlg* dlg);
// The save button: writes the controls' values to "OCSP.conf" with its
// ".bak" copy; 0, or the code of writing.
int AxWriteOcspConf(COcspConfigDlg* dlg);

class COcspServerDlg final : public DialogBase {
 public:
  enum Mode { kAdd = 1, kDelete = 2 };
  COcspServerDlg(Mode mode, tk::ocsp::ConfServer& entry) : mode_(mode), entry_(entry) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  Mode mode_;
  tk::ocsp::ConfServer& entry_;
};

class CFirewallCheckDlg final : public DialogBase {
 public:
  explicit CFirewallCheckDlg(T_CONTEXT* ctx) : ctx_(ctx) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  T_CONTEXT* ctx_;
  std::vector<AxCheckTarget> targets_;
};

class CCrlImportDlg final : public DialogBase {
 public:
  explicit CCrlImportDlg(T_CONTEXT* ctx) : import_(ctx) {}

 private:
  void on_init() override;
  bool on_command(int id, int notification) override;
  void choose(int index);
  void choose_file();
  void fetch();
  AxCrlImport import_;
};

}  // namespace dialogs
