/*
 * Connects three small modal dialogs to the media code and supplies the Windows drive probe. The
 * token and drive dialogs fill a list from the run object they were given, track or read the
 * chosen row, and leave the result in that object or pass the row to its check. The caller owns
 * the run object, which must outlive the dialog. The probe functions reach the media code through
 * install_drive_prober, which has to be called before they are used.
 */
#include "control/dialogs/device_dialogs.h"

#include <commctrl.h>
#include <shellapi.h>
#include <winioctl.h>

#include "control/media/media_ids.h"
#include "control/media/media_texts.h"
#include "control/media/removable_drives.h"
#include "control/message_box.h"
#include "control/select/dialog_seam.h"
#include "control/texts.h"

namespace dialogs {
namespace {

// Where the driver installation button sends the user.
constexpr char kDriverPage[] = "https://rootca.example/security-token-drivers";

// Starts from the default probe and adds the storage query just for fixed drives that are ready;
// others are returned as they are. Only the success of the query is kept, not the descriptor.
AxDriveProbe probe_windows_drive(char letter) {
  AxDriveProbe p = AxDefaultDriveProber().probe(letter);
  if (p.type != plat::DriveType::fixed || !p.ready) return p;
  // Without a trailing backslash the path names the volume itself, not its root directory.
  const char volume[] = {'\\', '\\', '?', '\\', letter, ':', '\0'};
  // Access 0 is enough for a property query and needs no read right on the volume. Both share
  // flags are given because other programs normally have it open.
  HANDLE h = CreateFileA(volume, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return p;
  alignas(STORAGE_DEVICE_DESCRIPTOR) unsigned char buffer[1024] = {};
  auto* descriptor = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buffer);
  // AxGetBusType takes the output size from this field, so it must be set before the call.
  descriptor->Size = sizeof buffer;
  p.storageQuery = AxGetBusType(h, descriptor) != FALSE;
  CloseHandle(h);
  return p;
}

char first_windows_drive() {
  char drives[128] = {};
  const DWORD n = GetLogicalDriveStringsA(sizeof drives - 1, drives);
  // The call returns 0 on failure and the needed size when the buffer is too short; both give 0
  // here. For "C:\", "D:\" the result is 'C'. Even 26 drives take only 104 characters plus the
  // final null.
  return n > 0 && n < sizeof drives ? drives[0] : 0;
}

}  // namespace

void CTokenDriverDlg::on_init() {
  HWND list = item(IDC_DRIVER_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.pszText = const_cast<char*>(kAxTokenDriverColumn);
  column.cx = 280;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  for (std::size_t i = 0; i < run_.names.size(); ++i) {
    LVITEMA entry{};
    entry.mask = LVIF_TEXT;
    entry.iItem = static_cast<int>(i);
    entry.pszText = const_cast<char*>(run_.names[i].c_str());
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&entry));
  }
  // With no names nothing is selected and row_ stays 0, so AxConfirmTokenDriver also has to cope
  // with an empty list.
  if (!run_.names.empty())
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

bool CTokenDriverDlg::on_command(int id, int) {
  switch (id) {
    case IDOK: {
      // An empty warning means the row was accepted. Otherwise the dialog stays open for another
      // choice.
      const std::string warning = AxConfirmTokenDriver(run_, row_);
      if (warning.empty()) {
        end(AX_END_OK);
      } else {
        AxMessageBox(warning.c_str(), kAxCaptionCertManagement, ui::kIconExclamation);
      }
      return true;
    }
    case IDCANCEL:
      end(AX_END_CANCEL);
      return true;
    case IDC_DRIVER_INSTALL:
      ShellExecuteA(window(), "open", kDriverPage, nullptr, nullptr, SW_SHOWNORMAL);
      return true;
    default:
      return false;
  }
}

bool CTokenDriverDlg::on_notify(NMHDR* header) {
  if (header->idFrom != IDC_DRIVER_LIST) return false;
  if (header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
    // The notification also arrives when a row loses its selection. Ignoring that case keeps row_
    // at the last selected row.
    if ((change->uNewState & LVIS_SELECTED) != 0) row_ = change->iItem;
    return true;
  }
  return false;
}

void CDriveSelectDlg::on_init() {
  HWND combo = item(IDC_DRIVE_LIST);
  for (char letter : run_.letters)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AxDriveLine(letter).c_str()));
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

bool CDriveSelectDlg::on_command(int id, int) {
  if (id == IDOK) {
    // The combo position is used as an index into letters, so the combo must not reorder its
    // lines. With no selection the index is CB_ERR (-1) and run_.chosen is left alone.
    const LRESULT index = SendDlgItemMessageA(window(), IDC_DRIVE_LIST, CB_GETCURSEL, 0, 0);
    if (index >= 0 && static_cast<std::size_t>(index) < run_.letters.size())
      run_.chosen = run_.letters[static_cast<std::size_t>(index)];
    end(AX_END_OK);
    return true;
  }
  if (id == IDCANCEL) {
    end(AX_END_CANCEL);
    return true;
  }
  return false;
}

bool CProductInfoDlg::on_command(int id, int) {
  if (id != IDOK && id != IDCANCEL) return false;
  end(id == IDOK ? AX_END_OK : AX_END_CANCEL);
  return true;
}

void install_drive_prober() { AxSetDriveProber({probe_windows_drive, first_windows_drive}); }

}  // namespace dialogs

BOOL AxGetBusType(HANDLE volume, STORAGE_DEVICE_DESCRIPTOR* out) {
  if (out == nullptr) return FALSE;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  DWORD bytes = 0;
  // out->Size is the buffer size on entry and is overwritten by the answer, so a caller must set
  // it again before reusing the buffer. The byte count is required because no OVERLAPPED is
  // passed.
  return DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out,
                         out->Size, &bytes, nullptr);
}
