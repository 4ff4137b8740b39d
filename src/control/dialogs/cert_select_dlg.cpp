#include "control/dialogs/cert_select_dlg.h"

#include <array>
#include <string>

#include "control/dialogs/cert_images.h"
#include "control/message_box.h"
#include "control/select/dialog_ids.h"
#include "control/select/select_texts.h"
#include "control/texts.h"
#include "plat/secure.h"

namespace dialogs {
namespace {

// Column headers (code page 949) and widths; the path column is hidden.
struct Column {
  const char* title;
  int width;
};
// 구분, 사용자, 발급자, 만료 날짜, 인증서 경로
constexpr std::array<Column, AX_CERT_COLUMNS> kColumns{{
    {"\xb1\xb8\xba\xd0", 90},
    {"\xbb\xe7\xbf\xeb\xc0\xda", 100},
    {"\xb9\xdf\xb1\xde\xc0\xda", 85},
    {"\xb8\xb8\xb7\xe1 \xb3\xaf\xc2\xa5", 130},
    {"\xc0\xce\xc1\xf5\xbc\xad \xb0\xe6\xb7\xce", 0},
}};

}  // namespace

CCertSelectDlg::~CCertSelectDlg() {
  if (images_ != nullptr) ImageList_Destroy(images_);
}

void CCertSelectDlg::on_init() {
  HICON icon = LoadIconA(resource_module(), MAKEINTRESOURCEA(IDI_CERT_SELECT));
  if (icon != nullptr) SendMessageA(window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  init_list();
  SetWindowTextA(window(), selection_.title().c_str());
  const bool password = selection_.passwordShown();
  show(IDC_PASSWORD_LABEL, password);
  show(IDC_SELECT_PASSWORD, password);
  list_medium(selection_.start(), true);
  SetForegroundWindow(window());
  if (password) SetFocus(item(IDC_SELECT_PASSWORD));
}

void CCertSelectDlg::init_list() {
  images_ = make_cert_images();
  HWND list = item(IDC_CERT_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES |
                                              LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  ListView_SetImageList(list, images_, LVSIL_SMALL);
  for (int i = 0; i < AX_CERT_COLUMNS; ++i) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char*>(kColumns[static_cast<std::size_t>(i)].title);
    column.cx = kColumns[static_cast<std::size_t>(i)].width;
    column.iSubItem = i;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&column));
  }
}

void CCertSelectDlg::list_medium(const AxMediumButton& button, bool atStart) {
  selection_.list(button, atStart);
  const bool token = selection_.passwordLabel() == IDC_TOKEN_PASSWORD_LABEL;
  if (selection_.passwordShown()) {
    show(IDC_PASSWORD_LABEL, !token);
    show(IDC_TOKEN_PASSWORD_LABEL, token);
  }
  limit(IDC_SELECT_PASSWORD, selection_.passwordLimit());
  fill_list();
}

void CCertSelectDlg::fill_list() {
  HWND list = item(IDC_CERT_LIST);
  ListView_DeleteAllItems(list);
  const auto& rows = selection_.rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const AxCertRow& row = rows[r];
    const std::array<const std::string*, AX_CERT_COLUMNS> texts{
        &row.kind, &row.subject, &row.issuer, &row.expiry, &row.path};
    LVITEMA entry{};
    entry.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    entry.iItem = static_cast<int>(r);
    entry.pszText = const_cast<char*>(texts[0]->c_str());
    entry.iImage = row.expired ? 1 : 0;
    entry.lParam = static_cast<LPARAM>(r);
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&entry));
    for (int c = 1; c < AX_CERT_COLUMNS; ++c) {
      LVITEMA sub{};
      sub.iSubItem = c;
      sub.pszText = const_cast<char*>(texts[static_cast<std::size_t>(c)]->c_str());
      SendMessageA(list, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&sub));
    }
  }
  const bool any = !rows.empty();
  if (any)
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  enable(IDC_CERT_VIEW, any);
  enable(IDC_CERT_VERIFY, any);
  enable(IDC_SELECT_PASSWORD, selection_.passwordEnabled());
  if (any && selection_.passwordEnabled() && selection_.passwordShown())
    SetFocus(item(IDC_SELECT_PASSWORD));
}

int CCertSelectDlg::selected_row() const {
  return ListView_GetNextItem(item(IDC_CERT_LIST), -1, LVNI_SELECTED);
}

void CCertSelectDlg::row_selected() {
  const bool any = selected_row() >= 0;
  enable(IDC_CERT_VIEW, any);
  enable(IDC_CERT_VERIFY, any);
  if (selection_.passwordEnabled() && selection_.passwordShown()) {
    SetFocus(item(IDC_SELECT_PASSWORD));
    SendDlgItemMessageA(window(), IDC_SELECT_PASSWORD, EM_SETSEL, 0, -1);
  }
}

void CCertSelectDlg::confirm() {
  char password[AX_PASSWORD_MAX + 1] = {};
  const plat::WipeOnExit wipe(password, sizeof password);
  read_secret(IDC_SELECT_PASSWORD, password, selection_.passwordLimit() + 1);
  const std::string warning = selection_.confirm(selected_row(), password);
  if (warning.empty()) {
    clear_secret(IDC_SELECT_PASSWORD);
    end(AX_END_OK);
    return;
  }
  AxMessageBox(warning.c_str(), kAxCaptionCertManagement, ui::kIconExclamation);
  if (warning == kAxNoCertSelectedText) clear_secret(IDC_SELECT_PASSWORD);
}

void CCertSelectDlg::verify() {
  char password[AX_PASSWORD_MAX + 1] = {};
  const plat::WipeOnExit wipe(password, sizeof password);
  read_secret(IDC_SELECT_PASSWORD, password, selection_.passwordLimit() + 1);
  selection_.verify(selected_row(), password);
}

bool CCertSelectDlg::on_command(int id, int) {
  if (const AxMediumButton* button = AxFindMediumButton(id); button != nullptr) {
    list_medium(*button, false);
    return true;
  }
  switch (id) {
    case IDOK:
      confirm();
      return true;
    case IDCANCEL:
      clear_secret(IDC_SELECT_PASSWORD);
      end(AX_END_CANCEL);
      return true;
    case IDC_CERT_MANAGE:
      clear_secret(IDC_SELECT_PASSWORD);
      end(AX_END_MANAGE);
      return true;
    case IDC_CERT_VIEW:
      selection_.view(selected_row());
      return true;
    case IDC_CERT_VERIFY:
      verify();
      return true;
    default:
      return false;
  }
}

bool CCertSelectDlg::on_notify(NMHDR* header) {
  if (header->idFrom != IDC_CERT_LIST) return false;
  switch (header->code) {
    case LVN_COLUMNCLICK:
      if (selection_.sort(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem)) fill_list();
      return true;
    case NM_DBLCLK:
      if (reinterpret_cast<NMITEMACTIVATE*>(header)->iItem >= 0) selection_.view(selected_row());
      return true;
    case LVN_ITEMCHANGED:
      if ((reinterpret_cast<NMLISTVIEW*>(header)->uNewState & LVIS_SELECTED) != 0) row_selected();
      return true;
    default:
      return false;
  }
}

}  // namespace dialogs
