// The OCSP settings dialog and its server-entry dialog.
#include <windows.h>

#include <span>

#include "control/dialogs/combo_box.h"
#include "control/dialogs/settings_dialogs.h"
#include "control/message_box.h"
#include "control/select/dialog_seam.h"
#include "control/settings/settings_ids.h"
#include "control/settings/settings_texts.h"

namespace dialogs {
namespace {

// Ties a combo to its choices and to the ConfFile string that it edits, so that reading and
// writing walk the same table and cannot disagree on a field.
struct SettingList {
  int id;
  std::span<const char* const> (*choices)();
  std::string tk::ocsp::ConfFile::*field;
};

constexpr SettingList kLists[] = {
    {IDC_OCSP_METHOD, AxOcspMethodChoices, &tk::ocsp::ConfFile::method},
    {IDC_OCSP_SIGNING, AxOcspSigningChoices, &tk::ocsp::ConfFile::signing},
    {IDC_OCSP_PROTOCOL, AxOcspProtocolChoices, &tk::ocsp::ConfFile::protocol},
    {IDC_OCSP_HTTP_METHOD, AxOcspHttpMethodChoices, &tk::ocsp::ConfFile::httpMethod},
    {IDC_OCSP_YESSIGN, AxOcspYessignChoices, &tk::ocsp::ConfFile::yessign},
};

struct ServerEdit {
  int id;
  std::string tk::ocsp::ConfServer::*field;
  std::size_t limit;
};

// The default server's edits, shown all the time in the settings dialog. They are enabled or
// disabled by the IDC_OCSP_YESSIGN choice.
constexpr ServerEdit kDefaultEdits[] = {
    {IDC_OCSP_DEF_NAME, &tk::ocsp::ConfServer::name, kAxOcspNameLimit},
    {IDC_OCSP_DEF_IP, &tk::ocsp::ConfServer::ip, kAxOcspIpLimit},
    {IDC_OCSP_DEF_PORT, &tk::ocsp::ConfServer::port, kAxOcspPortLimit},
    {IDC_OCSP_DEF_LIST, &tk::ocsp::ConfServer::list, kAxOcspDefListLimit},
};

// Edits of one server entry. The server-entry dialog uses every row, while the settings dialog
// uses the table just to set limits and picks the name from a combo.
constexpr ServerEdit kEntryEdits[] = {
    {IDC_OCSP_NAME, &tk::ocsp::ConfServer::name, kAxOcspNameLimit},
    {IDC_OCSP_IP, &tk::ocsp::ConfServer::ip, kAxOcspIpLimit},
    {IDC_OCSP_PORT, &tk::ocsp::ConfServer::port, kAxOcspPortLimit},
    {IDC_OCSP_LIST, &tk::ocsp::ConfServer::list, kAxOcspListLimit},
};

// The buffer holds 511 characters and a null, so a limit above 511 would have no further effect.
std::string edit_text(HWND dialog, int id, std::size_t limit) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return std::string(text).substr(0, limit);
}

}  // namespace

// Fills the dialog from the loaded settings. Each combo gets its choices before the stored text is
// selected, since only an existing choice can be selected.
int AxReadOcspConf(COcspConfigDlg* dlg) {
  HWND w = dlg->window();
  const tk::ocsp::ConfFile& conf = dlg->settings_.conf();
  for (const SettingList& list : kLists) {
    for (const char* choice : list.choices()) combo_add(w, list.id, choice);
    combo_select_text(w, list.id, conf.*list.field);
  }
  for (const ServerEdit& e : kDefaultEdits) {
    dlg->limit(e.id, e.limit);
    dlg->set_text(e.id, (conf.defaultServer.*e.field).c_str());
    dlg->enable(e.id, AxOcspDefaultEditsEnabled(conf.yessign));
  }
  for (const ServerEdit& e : kEntryEdits) dlg->limit(e.id, e.limit);
  dlg->fill_entries();
  return 0;
}

int AxWriteOcspConf(COcspConfigDlg* dlg) {
  HWND w = dlg->window();
  // Must come before save(): the entry on display may have edits that are not yet in the server
  // list.
  dlg->keep_entry_edits();
  tk::ocsp::ConfFile& conf = dlg->settings_.conf();
  for (const SettingList& list : kLists) conf.*list.field = combo_selected_text(w, list.id);
  for (const ServerEdit& e : kDefaultEdits)
    conf.defaultServer.*e.field = edit_text(w, e.id, e.limit);
  return dlg->settings_.save();
}

void COcspConfigDlg::on_init() { AxReadOcspConf(this); }

bool COcspConfigDlg::on_command(int id, int notification) {
  switch (id) {
    case IDC_OCSP_CA:
      // Edits are also kept when the list opens, but the notification is still reported as not
      // handled.
      if (notification == CBN_DROPDOWN) keep_entry_edits();
      if (notification != CBN_SELCHANGE) return false;
      // The edits belong to the entry shown until now.
      keep_entry_edits();
      // The item data, not the position, is the index into the server list. When entry 0 is on
      // display and the user picks the item with data 2, the edits go into entry 0 first, then
      // entry 2 is shown. In the reverse order entry 2 would receive the text of entry 0.
      settings_.show(static_cast<int>(
          combo_data(window(), IDC_OCSP_CA, combo_selected(window(), IDC_OCSP_CA))));
      show_entry();
      return true;
    case IDC_OCSP_YESSIGN:
      if (notification != CBN_SELCHANGE) return false;
      for (const ServerEdit& e : kDefaultEdits)
        enable(e.id, AxOcspDefaultEditsEnabled(combo_selected_text(window(), IDC_OCSP_YESSIGN)));
      return true;
    case IDC_OCSP_ADD:
      add_entry();
      return true;
    case IDC_OCSP_DELETE:
      delete_entry();
      return true;
    case IDOK:
      AxWriteOcspConf(this);
      end(AX_END_OK);
      return true;
    case IDCANCEL:
      end(AX_END_CANCEL);
      return true;
    default:
      return false;
  }
}

// Copies the address, port and list edits into the current entry. The name is not passed, as it
// cannot be edited here.
void COcspConfigDlg::keep_entry_edits() {
  settings_.keep_edits(edit_text(window(), IDC_OCSP_IP, kAxOcspIpLimit),
                       edit_text(window(), IDC_OCSP_PORT, kAxOcspPortLimit),
                       edit_text(window(), IDC_OCSP_LIST, kAxOcspListLimit));
}

// Rebuilds the combo with each server's index as item data. It has to run after every add or
// remove, since those change the indexes.
void COcspConfigDlg::fill_entries() {
  combo_clear(window(), IDC_OCSP_CA);
  const auto& servers = settings_.conf().servers;
  for (std::size_t i = 0; i < servers.size(); ++i)
    combo_add(window(), IDC_OCSP_CA, servers[i].name.c_str(), static_cast<LPARAM>(i));
  show_entry();
}

void COcspConfigDlg::show_entry() {
  const int current = settings_.current();
  const int count = static_cast<int>(SendDlgItemMessageA(window(), IDC_OCSP_CA, CB_GETCOUNT, 0, 0));
  // Searches by item data because a sorted combo has other positions than the server list. For
  // servers "B", "A" a sorted combo shows "A" at position 0 with data 1.
  for (int at = 0; at < count; ++at)
    if (combo_data(window(), IDC_OCSP_CA, at) == current) combo_select(window(), IDC_OCSP_CA, at);
  const tk::ocsp::ConfServer shown =
      current >= 0 ? settings_.conf().servers[static_cast<std::size_t>(current)]
                   : tk::ocsp::ConfServer{};
  set_text(IDC_OCSP_IP, shown.ip.c_str());
  set_text(IDC_OCSP_PORT, shown.port.c_str());
  set_text(IDC_OCSP_LIST, shown.list.c_str());
}

void COcspConfigDlg::add_entry() {
  // fill_entries() below overwrites the edits, so what was typed for the current entry is kept
  // first, even if the new entry is then cancelled.
  keep_entry_edits();
  tk::ocsp::ConfServer entry;
  COcspServerDlg dialog(COcspServerDlg::kAdd, entry);
  if (dialog.run(IDD_OCSP_SERVER) != AX_END_OK) return;
  settings_.add(entry);
  fill_entries();
}

void COcspConfigDlg::delete_entry() {
  if (settings_.current() < 0) return;
  // Kept before the copy is made, so the confirmation shows the text as last typed.
  keep_entry_edits();
  tk::ocsp::ConfServer entry =
      settings_.conf().servers[static_cast<std::size_t>(settings_.current())];
  COcspServerDlg dialog(COcspServerDlg::kDelete, entry);
  if (dialog.run(IDD_OCSP_SERVER) != AX_END_OK) return;
  settings_.remove_current();
  fill_entries();
}

void COcspServerDlg::on_init() {
  SetWindowTextA(window(), mode_ == kAdd ? kAxOcspAddTitle : kAxOcspDeleteTitle);
  for (const ServerEdit& e : kEntryEdits) {
    limit(e.id, e.limit);
    // For a deletion the fields are filled but disabled: the dialog only asks for confirmation,
    // and OK leaves entry_ as it was.
    if (mode_ == kDelete) {
      set_text(e.id, (entry_.*e.field).c_str());
      enable(e.id, false);
    }
  }
}

bool COcspServerDlg::on_command(int id, int) {
  if (id == IDCANCEL) {
    end(AX_END_CANCEL);
    return true;
  }
  if (id != IDOK) return false;
  if (mode_ == kAdd) {
    // Collected in a local, so an incomplete entry leaves entry_ untouched and the dialog open for
    // more input.
    tk::ocsp::ConfServer typed;
    for (const ServerEdit& e : kEntryEdits) typed.*e.field = edit_text(window(), e.id, e.limit);
    if (!AxOcspEntryComplete(typed)) {
      AxMessageBox(kAxOcspNoInput, kAxOcspNoInputCaption, ui::kIconExclamation);
      return true;
    }
    entry_ = typed;
  }
  end(AX_END_OK);
  return true;
}

}  // namespace dialogs
