// Drives the windows of another program under Wine for the test scripts:
// waits (with a deadline) for a top-level window by its title, prints the
// texts of its children (UTF-8, one per line), presses a button or posts a
// message to it, or waits until it is gone.
//   window_driver press TITLE BUTTON_ID SECONDS
//   window_driver post  TITLE MESSAGE WPARAM SECONDS CLASS  (hidden windows too)
//   window_driver gone  TITLE SECONDS
//   window_driver list  - -                         (every top-level title)
//   window_driver answer SECONDS RULE...             (scripted answers, below)
//   window_driver hold  SECONDS                       (keeps a desktop up)
// Exit code 0 when it happened before the deadline, 1 otherwise, 2 on usage.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
  const wchar_t* title;
  bool visible_only;
  const wchar_t* window_class;  // nullptr: any
  HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  if (std::wcscmp(text, search->title) != 0) return TRUE;
  if (search->visible_only && !IsWindowVisible(window)) return TRUE;
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  if (search->window_class != nullptr && std::wcscmp(name, search->window_class) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

HWND find_window(const wchar_t* title, bool visible_only, const wchar_t* window_class = nullptr) {
  Search search{title, visible_only, window_class, nullptr};
  EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void print_utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
}

BOOL CALLBACK print_child(HWND child, LPARAM) {
  wchar_t text[2048] = {};
  if (GetWindowTextW(child, text, 2048) > 0) print_utf8(text);
  return TRUE;
}

BOOL CALLBACK list_window(HWND window, LPARAM) {
  wchar_t text[512] = {};
  if (GetWindowTextW(window, text, 512) > 0) {
    std::fputs(IsWindowVisible(window) ? "visible " : "hidden  ", stdout);
    print_utf8(text);
  }
  return TRUE;
}

// Appends a child's text as a line of its own (a named callback: a
// lambda is no stdcall function on i686).
// The name the system keeps for a child, or else, for a control that
// keeps its text itself (an edit's status line, say), its answer when it
// is not busy (a wait window's thread may be); never a password field's.
BOOL CALLBACK append_child_text(HWND child, LPARAM param) {
  wchar_t t[2048] = {};
  if (GetWindowTextW(child, t, 2048) == 0) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    const bool password = _wcsicmp(name, L"Edit") == 0 && (GetWindowLongW(child, GWL_STYLE) & ES_PASSWORD) != 0;
    DWORD_PTR copied = 0;
    if (password ||
        !SendMessageTimeoutW(child, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(t), SMTO_ABORTIFHUNG, 200, &copied))
      t[0] = L'\0';
  }
  if (t[0] != L'\0') *reinterpret_cast<std::wstring*>(param) += L"\n" + std::wstring(t);
  return TRUE;
}

// A dialog's title and the texts of its children, one line each.
std::wstring texts_of(HWND window) {
  std::wstring all;
  wchar_t text[2048] = {};
  GetWindowTextW(window, text, 2048);
  all += text;
  EnumChildWindows(window, append_child_text, reinterpret_cast<LPARAM>(&all));
  return all;
}

// What to do in a dialog before its button: type a text into an edit
// control, or click a control (a radio button, say) as the user would.
struct Step {
  enum Kind { kType, kClick, kSelectRow, kClickRow, kAwaitEnabled } kind;
  int control;
  std::wstring text;
};

struct Rule {
  std::wstring title, text;
  int button;  // 0: leave the dialog alone (a progress window, say)
  std::vector<Step> steps;
};

std::vector<std::wstring> split(const std::wstring& arg, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = arg.find(separator, start)) != std::wstring::npos; start = at + 1)
    parts.push_back(arg.substr(start, at - start));
  parts.push_back(arg.substr(start));
  return parts;
}

// "TITLE|TEXT|BUTTON[|STEP...]": a dialog with that title whose texts
// contain TEXT gets the steps, in order, then BUTTON. A step "ID=TEXT"
// types TEXT into control ID, "!ID" clicks control ID, "ID@TEXT" selects
// the first row of list view ID with a cell that contains TEXT, "ID#TEXT"
// clicks that row with the mouse (for a dialog that follows the list's
// click notices), and "~ID" waits until control ID is enabled.
bool parse_rule(const std::wstring& arg, Rule* rule) {
  const std::vector<std::wstring> parts = split(arg, L'|');
  if (parts.size() < 3) return false;
  *rule = {parts[0], parts[1], _wtoi(parts[2].c_str()), {}};
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const std::wstring& p = parts[i];
    if (!p.empty() && (p[0] == L'!' || p[0] == L'~')) {
      rule->steps.push_back({p[0] == L'!' ? Step::kClick : Step::kAwaitEnabled, _wtoi(p.c_str() + 1), L""});
      continue;
    }
    const std::size_t at = p.find_first_of(L"=@#");
    if (at == std::wstring::npos || at == 0) return false;
    const Step::Kind kind = p[at] == L'=' ? Step::kType : p[at] == L'@' ? Step::kSelectRow : Step::kClickRow;
    rule->steps.push_back({kind, _wtoi(p.substr(0, at).c_str()), p.substr(at + 1)});
  }
  return true;
}

// A list view lives in the other program: its item records and texts go
// through a block of that program's memory.
class RemoteList {
 public:
  explicit RemoteList(HWND list) : list_(list) {
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_ != nullptr)
      block_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, kBlock, MEM_COMMIT, PAGE_READWRITE));
  }
  ~RemoteList() {
    if (block_ != nullptr) VirtualFreeEx(process_, block_, 0, MEM_RELEASE);
    if (process_ != nullptr) CloseHandle(process_);
  }
  RemoteList(const RemoteList&) = delete;
  RemoteList& operator=(const RemoteList&) = delete;

  std::wstring text(int row, int column) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(block_ + sizeof item);
    item.cchTextMax = kChars;
    if (!put(item)) return L"";
    SendMessageW(list_, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(block_));
    wchar_t out[kChars] = {};
    SIZE_T read = 0;
    ReadProcessMemory(process_, block_ + sizeof item, out, sizeof out - sizeof(wchar_t), &read);
    return out;
  }
  void select(int row) {
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    if (put(item)) SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(block_));
  }
  // The row's label in the list's client coordinates.
  bool item_rect(int row, RECT* rect) {
    RECT wanted{LVIR_LABEL, 0, 0, 0};
    SIZE_T moved = 0;
    if (!WriteProcessMemory(process_, block_, &wanted, sizeof wanted, &moved) || moved != sizeof wanted) return false;
    if (!SendMessageW(list_, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(block_))) return false;
    return ReadProcessMemory(process_, block_, rect, sizeof *rect, &moved) && moved == sizeof *rect;
  }
  bool ok() const { return block_ != nullptr; }

 private:
  static constexpr int kChars = 512;
  static constexpr SIZE_T kBlock = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
  bool put(const LVITEMW& item) {
    SIZE_T written = 0;
    return WriteProcessMemory(process_, block_, &item, sizeof item, &written) && written == sizeof item;
  }
  HWND list_;
  HANDLE process_ = nullptr;
  char* block_ = nullptr;
};

// The first row with a cell that contains WANTED, or -1.
int find_row(HWND list, RemoteList& remote, const std::wstring& wanted) {
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  const int columns = header != nullptr ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < (columns > 0 ? columns : 1); ++column)
      if (remote.text(row, column).find(wanted) != std::wstring::npos) return row;
  return -1;
}

void select_row(HWND list, const std::wstring& wanted) {
  RemoteList remote(list);
  if (!remote.ok()) return;
  const int row = find_row(list, remote, wanted);
  if (row >= 0) remote.select(row);
}

// A press and release of the left button over a row, through the input
// queue, so the list sends its click notice as for a person's click. The
// events carry the position (absolute, over the screen), so nothing else
// that moves the pointer can send the click elsewhere.
void press_at(HWND list, const RECT& row) {
  POINT at{row.left + 4, (row.top + row.bottom) / 2};
  ClientToScreen(list, &at);
  const LONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT press[2] = {};
  for (INPUT& in : press) {
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(at.x, 65535, width - 1);
    in.mi.dy = MulDiv(at.y, 65535, height - 1);
  }
  press[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
  press[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
  SendInput(2, press, sizeof(INPUT));
}

// Clicks the first row with a cell that contains WANTED and waits until
// the list has taken the click; a list still filling or sorting can move
// the row under the pointer, so the click is repeated until the selected
// row is the wanted one (three tries).
void click_row(HWND list, const std::wstring& wanted) {
  RemoteList remote(list);
  if (!remote.ok()) return;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int row = find_row(list, remote, wanted);
    RECT rect{};
    if (row < 0 || !remote.item_rect(row, &rect)) return;
    press_at(list, rect);
    for (int wait = 0; wait < 20; ++wait) {
      Sleep(50);
      const int selected = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      if (selected >= 0 && selected == find_row(list, remote, wanted)) return;
    }
  }
}

// Posted commands overtake queued input, so a button that acts on the
// clicked row waits until the dialog has taken the click and enabled it.
void await_enabled(HWND control, double seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  while (control != nullptr && !IsWindowEnabled(control) && GetTickCount64() < deadline) Sleep(50);
}

void take_steps(HWND window, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    const HWND control = GetDlgItem(window, step.control);
    switch (step.kind) {
      case Step::kClick:
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(step.control, BN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
        break;
      case Step::kType:
        SetDlgItemTextW(window, step.control, step.text.c_str());
        break;
      case Step::kSelectRow:
        if (control != nullptr) select_row(control, step.text);
        break;
      case Step::kClickRow:
        if (control != nullptr) click_row(control, step.text);
        break;
      case Step::kAwaitEnabled:
        await_enabled(control, 10);
        break;
    }
  }
}

struct Dialogs {
  std::vector<HWND> found;
};

BOOL CALLBACK collect_dialog(HWND window, LPARAM param) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  // A dialog under a modal one is disabled: nobody can answer it yet.
  if (IsWindowVisible(window) && IsWindowEnabled(window) && std::wcscmp(name, L"#32770") == 0)
    reinterpret_cast<Dialogs*>(param)->found.push_back(window);
  return TRUE;
}

// Answers every visible dialog once it shows, by the first rule that fits,
// and cancels one no rule fits, as a person who expects only those
// questions would; prints "button: texts" for each. 0 when one was
// answered within SECONDS, 1 otherwise.
int answer(double seconds, const std::vector<Rule>& rules) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (;;) {
    Dialogs dialogs;
    EnumWindows(collect_dialog, reinterpret_cast<LPARAM>(&dialogs));
    int answered = 0;
    for (HWND window : dialogs.found) {
      wchar_t title[512] = {};
      GetWindowTextW(window, title, 512);
      const std::wstring texts = texts_of(window);
      const Rule* rule = nullptr;
      for (const Rule& r : rules)
        if (r.title == title && texts.find(r.text) != std::wstring::npos) {
          rule = &r;
          break;
        }
      if (rule != nullptr && rule->button == 0) continue;
      const int button = rule != nullptr ? rule->button : IDCANCEL;
      if (rule != nullptr) take_steps(window, rule->steps);
      ++answered;
      std::wstring line = std::to_wstring(button) + L": " + texts;
      for (wchar_t& c : line)
        if (c == L'\n' || c == L'\r') c = L' ';
      print_utf8(line.c_str());
      PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(button), 0);
    }
    if (answered != 0) {
      std::fflush(stdout);
      return 0;
    }
    if (GetTickCount64() > deadline) return 1;
    Sleep(50);
  }
}

HWND wait_for(const wchar_t* title, bool visible_only, double seconds,
              const wchar_t* window_class = nullptr) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  for (;;) {
    if (HWND window = find_window(title, visible_only, window_class)) return window;
    if (GetTickCount64() > deadline) return nullptr;
    Sleep(50);
  }
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv != nullptr && argc >= 3 && std::wstring(argv[1]) == L"answer") {
    std::vector<Rule> rules(argc - 3);
    for (int i = 3; i < argc; ++i)
      if (!parse_rule(argv[i], &rules[i - 3])) return 2;
    return answer(_wtof(argv[2]), rules);
  }
  // The test run's keeper: it makes the prefix's desktop on its display,
  // says so, and lives for the run, so no later program starts the desktop
  // on another display or on none.
  if (argv != nullptr && argc == 3 && std::wstring(argv[1]) == L"hold") {
    if (GetDesktopWindow() == nullptr) return 1;
    std::puts("ready");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(_wtof(argv[2]) * 1000));
    return 0;
  }
  if (argv == nullptr || argc < 4) return 2;
  const std::wstring verb = argv[1];
  const wchar_t* title = argv[2];
  if (verb == L"press" && argc == 5) {
    HWND window = wait_for(title, true, _wtof(argv[4]));
    if (window == nullptr) return 1;
    print_utf8(title);
    EnumChildWindows(window, print_child, 0);
    std::fflush(stdout);
    PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(_wtoi(argv[3])), 0);
    return 0;
  }
  if (verb == L"post" && argc == 7) {
    HWND window = wait_for(title, false, _wtof(argv[5]), argv[6]);
    if (window == nullptr) return 1;
    return PostMessageW(window, static_cast<UINT>(_wtoi(argv[3])),
                        static_cast<WPARAM>(_wtoi(argv[4])), 0)
               ? 0
               : 1;
  }
  if (verb == L"list") {
    EnumWindows(list_window, 0);
    return 0;
  }
  if (verb == L"gone" && argc == 4) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(_wtof(argv[3]) * 1000);
    while (find_window(title, false) != nullptr) {
      if (GetTickCount64() > deadline) return 1;
      Sleep(50);
    }
    return 0;
  }
  return 2;
}
