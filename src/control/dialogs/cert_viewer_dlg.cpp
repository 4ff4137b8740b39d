#include "control/dialogs/cert_viewer_dlg.h"

#include <shellapi.h>

#include <array>
#include <string>

#include "control/message_box.h"
#include "control/verify/verify_texts.h"
#include "control/verify/viewer_ids.h"

namespace dialogs {
namespace {

// 굴림체
constexpr char kBoldFontName[] = "\xb1\xbc\xb8\xb2\xc3\xbc";

constexpr std::array<int, 16> kGeneralControls{
    IDC_VIEWER_FRAME, IDC_STATUS_PICTURE, IDC_INFO_LABEL,     IDC_VIEWER_LINE1,
    IDC_VERDICT_TEXT, IDC_VIEWER_LINE2,   IDC_SUBJECT_LABEL,  IDC_SUBJECT_NAME,
    IDC_ISSUER_LABEL, IDC_ISSUER_NAME,    IDC_VALIDITY_LABEL, IDC_VALID_FROM,
    IDC_FROM_LABEL,   IDC_VALID_TO,       IDC_USER_NOTICE,    IDC_MORE_INFO};
constexpr std::array<int, 2> kDetailControls{IDC_DETAILS_LIST, IDC_DETAIL_TEXT};
constexpr std::array<int, 6> kBoldStatics{IDC_USER_NOTICE,    IDC_SUBJECT_LABEL, IDC_ISSUER_LABEL,
                                          IDC_VALIDITY_LABEL, IDC_INFO_LABEL,    IDC_FROM_LABEL};

void insert_column(HWND list, int index, const char* title, int width) {
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.pszText = const_cast<char*>(title);
  column.cx = width;
  column.iSubItem = index;
  SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&column));
}

void insert_tab(HWND tab, int index, const char* title) {
  TCITEMA entry{};
  entry.mask = TCIF_TEXT;
  entry.pszText = const_cast<char*>(title);
  SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&entry));
}

}  // namespace

CCertViewerDlg::~CCertViewerDlg() { release(); }

void CCertViewerDlg::release() {
  if (white_ != nullptr) DeleteObject(white_);
  if (bold_ != nullptr) DeleteObject(bold_);
  if (images_ != nullptr) ImageList_Destroy(images_);
  white_ = nullptr;
  bold_ = nullptr;
  images_ = nullptr;
}

void CCertViewerDlg::on_init() {
  white_ = CreateSolidBrush(RGB(255, 255, 255));
  bold_ =
      CreateFontA(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, HANGEUL_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, kBoldFontName);
  images_ = ImageList_Create(18, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
  HWND list = item(IDC_DETAILS_LIST);
  ListView_SetExtendedListViewStyle(
      list, LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
  ListView_SetImageList(list, images_, LVSIL_SMALL);
  insert_column(list, 0, kAxColumnField, 120);
  insert_column(list, 1, kAxColumnValue, 240);
  insert_tab(item(IDC_VIEWER_TAB), 0, kAxTabGeneral);
  insert_tab(item(IDC_VIEWER_TAB), 1, kAxTabDetails);
  tab_ = -1;
  const bool valid = run_.verdict == AX_VERDICT_VALID;
  HICON picture = LoadIconA(nullptr, valid ? IDI_INFORMATION : IDI_WARNING);
  SendDlgItemMessageA(window(), IDC_STATUS_PICTURE, STM_SETICON, reinterpret_cast<WPARAM>(picture),
                      0);
  set_text(IDC_VERDICT_TEXT, AxShownVerdictText(run_.verdict, run_.verdictText).c_str());
  select_tab(0);
}

void CCertViewerDlg::prepare() {
  info_ = T_CERT_TEXT_INFO{};
  decoded_ = run_.cert != nullptr && T_GetCertTextInfo(run_.ctx, run_.cert, &info_) == 0;
  texts_ = AxPrepareViewerTexts(info_);
  rows_ = AxViewerDetailRows(info_, texts_);
}

void CCertViewerDlg::select_tab(int index) {
  if (index == tab_) return;
  ListView_DeleteAllItems(item(IDC_DETAILS_LIST));
  set_text(IDC_DETAIL_TEXT, "");
  for (int id : kGeneralControls) show(id, false);
  for (int id : kDetailControls) show(id, false);
  tab_ = index;
  TabCtrl_SetCurSel(item(IDC_VIEWER_TAB), index);
  prepare();
  if (index == 0) {
    for (int id : kGeneralControls) show(id, true);
    fill_general();
  } else {
    for (int id : kDetailControls) show(id, true);
    fill_details();
  }
}

void CCertViewerDlg::fill_general() {
  set_text(IDC_SUBJECT_NAME, AxShortName(run_.ctx, info_.subject).c_str());
  set_text(IDC_ISSUER_NAME, AxShortName(run_.ctx, info_.issuer).c_str());
  set_text(IDC_VALID_FROM, AxDatePart(info_.validityStart).c_str());
  set_text(IDC_VALID_TO, AxDatePart(info_.validityEnd).c_str());
  set_text(IDC_USER_NOTICE, info_.userNotices);
  enable(IDC_MORE_INFO, !AxFirstCpsUri(info_).empty());
}

void CCertViewerDlg::fill_details() {
  HWND list = item(IDC_DETAILS_LIST);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    LVITEMA entry{};
    entry.mask = LVIF_TEXT;
    entry.iItem = static_cast<int>(r);
    entry.pszText = const_cast<char*>(rows_[r].field.c_str());
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&entry));
    LVITEMA value{};
    value.iSubItem = 1;
    value.pszText = const_cast<char*>(rows_[r].value.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&value));
  }
}

void CCertViewerDlg::show_row_detail(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
  set_text(IDC_DETAIL_TEXT, rows_[static_cast<std::size_t>(row)].detail.c_str());
}

void CCertViewerDlg::open_cps() {
  const std::string uri = AxFirstCpsUri(info_);
  if (uri.empty()) return;
  // Only web addresses go to the shell; anything else is only shown.
  if (AxIsWebUri(uri)) {
    ShellExecuteA(window(), "open", uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return;
  }
  AxMessageBox(uri.c_str(), kAxViewerTitle, ui::kIconInformation);
}

bool CCertViewerDlg::on_command(int id, int) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
      release();
      end(id == IDOK ? 1 : 2);
      return true;
    case IDC_MORE_INFO:
      open_cps();
      return true;
    default:
      return false;
  }
}

bool CCertViewerDlg::on_notify(NMHDR* header) {
  if (header->idFrom == IDC_VIEWER_TAB && header->code == TCN_SELCHANGE) {
    select_tab(TabCtrl_GetCurSel(item(IDC_VIEWER_TAB)) == 0 ? 0 : 1);
    return true;
  }
  if (header->idFrom != IDC_DETAILS_LIST) return false;
  if (header->code == NM_CLICK) {
    show_row_detail(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
    return true;
  }
  if (header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
    if ((change->uNewState & LVIS_SELECTED) != 0) show_row_detail(change->iItem);
    return true;
  }
  return false;
}

INT_PTR CCertViewerDlg::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_CTLCOLORSTATIC || white_ == nullptr) return FALSE;
  auto* dc = reinterpret_cast<HDC>(wparam);
  const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
  for (int bold : kBoldStatics)
    if (id == bold && bold_ != nullptr) SelectObject(dc, bold_);
  SetBkColor(dc, RGB(255, 255, 255));
  return reinterpret_cast<INT_PTR>(white_);
}

int show_cert_viewer(AxViewerRun& run) {
  CCertViewerDlg dialog(run);
  const INT_PTR code = dialog.run(IDD_CERT_VIEWER);
  return code == -1 ? 2 : static_cast<int>(code);
}

}  // namespace dialogs
