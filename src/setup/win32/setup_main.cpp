// Setup.exe: the hidden setup dialog does the whole run from its
// initialisation and ends the process.
#include <windows.h>

#include <objbase.h>

#include "setup/runner.h"
#include "setup/texts.h"
#include "setup/win32/resources.h"
#include "setup/win32/win32_platform.h"
#include "setup/win32/win32_steps.h"
#include "ui/ui.h"

namespace setup::win32 {
namespace {

// Message boxes as the installer shows them: no owner, the flags as given.
class InstallerUi final : public ui::Ui {
 public:
  int message_box(const char* text, const char* caption, unsigned flags) override {
    // A null caption makes Windows show its default title, where an empty one would leave the
    // title blank. caption itself must not be null.
    return MessageBoxA(nullptr, text, caption[0] ? caption : nullptr, flags);
  }
  std::unique_ptr<ui::WaitWindow> open_wait_window(const char*) override { return nullptr; }
};

// Lives on WinMain's stack and reaches the dialog as a pointer, which stays good because the
// dialog is modal.
struct DialogState {
  bool removal = false;
  HICON icon = nullptr;
};

std::string own_folder() {
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string path = module;
  // Keeps the closing backslash: "C:\Temp\setup.exe" gives "C:\Temp\". Without a backslash, npos +
  // 1 wraps to 0 and the result is empty.
  return path.substr(0, path.rfind('\\') + 1);
}

// A file that cannot be read counts as empty text, which leaves the decision to run_setup. The
// program deletes itself only after the outcome "removed"; any other outcome leaves it in place.
void run_job(HWND dialog, bool removal) {
  const std::string folder = own_folder();
  Win32Platform platform(dialog);
  IniFile ini;
  ini.set_text(platform.read_file(folder + "Setup.ini").value_or(""));
  HashList hashes;
  hashes.parse(platform.read_file(folder + kHashListName).value_or(""));
  SpecialFolders folders{special_folder(kFolderProgramFiles), special_folder(kFolderSystem),
                         special_folder(kFolderWindows), special_folder(kFolderProfile)};
  RunContext run{folder, special_folder(kFolderPrograms), is_os_version_above_4()};
  if (run_setup(removal, ini, folders, run, hashes, platform) == SetupOutcome::removed)
    delete_self();
}

void add_about_item(HWND dialog) {
  HMENU menu = GetSystemMenu(dialog, FALSE);
  if (menu == nullptr) return;
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, kAboutMenuText);
}

// BeginPaint and EndPaint must stay paired, or Windows keeps asking for the same area to be
// painted.
void paint_minimised(HWND dialog, HICON icon) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  SendMessageA(dialog, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(dialog, &client);
  int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  // Centres the icon, with the added 1 rounding an odd gap up: a client width of 37 and an icon of
  // 32 give (37 - 32 + 1) / 2 = 3.
  DrawIcon(dc, (client.right - cx + 1) / 2, (client.bottom - cy + 1) / 2, icon);
  EndPaint(dialog, &paint);
}

INT_PTR CALLBACK about_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  // IDCANCEL also arrives for the Escape key and the close box.
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK setup_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Still null for messages that come before WM_INITDIALOG, hence the null tests further down.
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<DialogState*>(lparam);
      // Stored before the job starts, because the progress window's message pump can bring paint
      // and icon messages back into this procedure during the run.
      SetWindowLongPtrA(dialog, DWLP_USER, lparam);
      add_about_item(dialog);
      SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state->icon));
      SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(state->icon));
      run_job(dialog, state->removal);
      // Has to happen here: ExitProcess does not return, so nothing after DialogBoxParamA in
      // WinMain runs on this path and no destructors of its locals do.
      CoUninitialize();
      ExitProcess(0);
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself. IDM_ABOUTBOX has them at zero,
      // so it survives the mask.
      if ((wparam & 0xFFF0) == IDM_ABOUTBOX) {
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), dialog,
                        about_proc, 0);
        return TRUE;
      }
      return FALSE;
    case WM_PAINT:
      if (IsIconic(dialog) && state != nullptr) {
        paint_minimised(dialog, state->icon);
        return TRUE;
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      return state != nullptr ? reinterpret_cast<INT_PTR>(state->icon) : 0;
    default:
      return FALSE;
  }
}

}  // namespace
}  // namespace setup::win32

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int) {
  using namespace setup::win32;
  // A failure is only reported; the run goes on.
  if (FAILED(CoInitialize(nullptr)))
    MessageBoxA(nullptr, "Error : CoInitialize(NULL)", "What ?", MB_OK);
  InstallerUi installer_ui;
  ui::install(&installer_ui);
  DialogState state;
  // The choice between setup and removal is made once, from the command line, and travels to
  // run_job in the state.
  state.removal = setup::is_removal_command(arguments != nullptr ? arguments : "");
  state.icon = LoadIconA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME));
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETUP_DIALOG), nullptr, setup_proc,
                  reinterpret_cast<LPARAM>(&state));
  return 0;
}
