#include "control/dialogs/cert_manager_dlg.h"

#include <array>

#include "control/dialogs/cert_images.h"
#include "control/dialogs/device_dialogs.h"
#include "control/media/media_ids.h"
#include "control/media/media_texts.h"
#include "control/select/default_medium.h"
#include "control/select/dialog_ids.h"
#include "control/select/dialog_seam.h"

namespace dialogs {
namespace {

constexpr std::array<const char*, AX_MANAGER_TABS> kTabTitles{
    kAxTabOwn, kAxTabOther, kAxTabCa, kAxTabRoot, kAxTabPrivateCa};

}  // namespace

CCertManagerDlg::~CCertManagerDlg() {
  if (images_ != nullptr) ImageList_Destroy(images_);
}

void CCertManagerDlg::init_controls() {
  images_ = make_cert_images();
  HWND list = item(IDC_CERT_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES |
                                              LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  ListView_SetImageList(list, images_, LVSIL_SMALL);
  HWND tabs = item(IDC_MGR_TABS);
  SendMessageA(tabs, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  for (std::size_t i = 0; i < kTabTitles.size(); ++i) {
    TCITEMA tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<char*>(kTabTitles[i]);
    SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&tab));
  }
}

void CCertManagerDlg::on_init() {
  init_controls();
  CheckRadioButton(window(), IDC_MEDIA_HARDDISK, IDC_MEDIA_CRYPTOKI, IDC_MEDIA_HARDDISK);
  manager_.start();
  show_state(true);
  SetForegroundWindow(window());
}

void CCertManagerDlg::show_columns() {
  const std::vector<AxListColumn> columns = manager_.columns();
  if (static_cast<int>(columns.size()) == shownColumns_) return;
  HWND list = item(IDC_CERT_LIST);
  while (shownColumns_ > 0) ListView_DeleteColumn(list, --shownColumns_);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<char*>(columns[i].title);
    column.cx = columns[i].width;
    column.iSubItem = static_cast<int>(i);
    SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
  shownColumns_ = static_cast<int>(columns.size());
}

void CCertManagerDlg::show_rows() {
  HWND list = item(IDC_CERT_LIST);
  ListView_DeleteAllItems(list);
  for (std::size_t r = 0; r < manager_.rows().size(); ++r) {
    const std::vector<std::string> texts = manager_.rowTexts(r);
    LVITEMA entry{};
    entry.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    entry.iItem = static_cast<int>(r);
    entry.pszText = const_cast<char*>(texts[0].c_str());
    entry.iImage = manager_.rows()[r].expired ? 1 : 0;
    entry.lParam = static_cast<LPARAM>(r + 1);
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&entry));
    for (std::size_t c = 1; c < texts.size(); ++c) {
      LVITEMA sub{};
      sub.iSubItem = static_cast<int>(c);
      sub.pszText = const_cast<char*>(texts[c].c_str());
      SendMessageA(list, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&sub));
    }
  }
  if (manager_.selectedRow() >= 0)
    ListView_SetItemState(list, manager_.selectedRow(), LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
}

void CCertManagerDlg::show_combo(int id, const std::vector<std::string>& entries, int index) {
  HWND combo = item(id);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& e : entries)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
  if (!entries.empty()) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CCertManagerDlg::show_buttons() {
  const AxManagerButtons& b = manager_.buttons();
  enable(IDC_MGR_COPY, b.copy);
  enable(IDC_MGR_PASSWORD, b.password);
  enable(IDC_MGR_DELETE, b.del);
  enable(IDC_MGR_CONVERT, b.convert);
  enable(IDC_MGR_VIEW, b.view);
  show(IDC_MGR_PASSWORD, b.passwordShown);
  show(IDC_MGR_ROOT_CHECK, b.rootCheckShown);
  show(IDC_MGR_CA_LABEL, b.caFilterShown);
  show(IDC_MGR_CA_FILTER, b.caFilterShown);
}

void CCertManagerDlg::show_state(bool rows) {
  if (rows) {
    show_columns();
    show_rows();
    show_combo(IDC_MGR_USAGE, manager_.usageEntries(), manager_.usageIndex());
    show_combo(IDC_MGR_CA_FILTER, manager_.caEntries(), manager_.caIndex());
  }
  show_buttons();
  set_text(IDC_MGR_STATUS, manager_.status().c_str());
}

bool CCertManagerDlg::on_command(int id, int notification) {
  if (AxFindMediumButton(id) != nullptr) {
    if (notification != BN_CLICKED) return false;
    manager_.pressMedium(id);
    show_state(true);
    return true;
  }
  switch (id) {
    case IDC_MGR_USAGE:
    case IDC_MGR_CA_FILTER: {
      if (notification != CBN_SELCHANGE) return false;
      const int entry = static_cast<int>(SendDlgItemMessageA(window(), id, CB_GETCURSEL, 0, 0));
      if (id == IDC_MGR_USAGE) {
        manager_.changeUsage(entry);
      } else {
        manager_.changeCaFilter(entry);
      }
      show_state(true);
      return true;
    }
    case IDC_MGR_COPY:
    case IDC_MGR_PASSWORD:
    case IDC_MGR_DELETE:
    case IDC_MGR_CONVERT:
    case IDC_MGR_VIEW:
    case IDC_MGR_ROOT_CHECK:
      manager_.pressButton(id);
      show_state(true);
      return true;
    case IDC_MGR_PRODUCT: {
      CProductInfoDlg info;
      info.run(IDD_PRODUCT_INFO);
      return true;
    }
    case IDOK:
    case IDCANCEL:
      end(id == IDOK ? AX_END_OK : AX_END_CANCEL);
      return true;
    default:
      return false;
  }
}

bool CCertManagerDlg::on_notify(NMHDR* header) {
  if (header->idFrom == IDC_MGR_TABS && header->code == TCN_SELCHANGE) {
    manager_.changeTab(TabCtrl_GetCurSel(item(IDC_MGR_TABS)));
    show_state(true);
    return true;
  }
  if (header->idFrom != IDC_CERT_LIST) return false;
  switch (header->code) {
    case LVN_COLUMNCLICK:
      manager_.sortColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
      show_state(true);
      return true;
    case NM_CLICK:
      manager_.clickRow(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
      show_state(false);
      return true;
    case NM_DBLCLK:
      manager_.doubleClickRow(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
      show_state(false);
      return true;
    default:
      return false;
  }
}

}  // namespace dialogs
