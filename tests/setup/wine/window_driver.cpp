// Drives the windows of another program under Wine for the test scripts:
// waits (with a deadline) for a top-level window by its title, prints the
// texts of its children (UTF-8, one per line), presses a button or posts a
// message to it, or waits until it is gone.
//   window_driver press TITLE BUTTON_ID SECONDS
//   window_driver post  TITLE MESSAGE WPARAM SECONDS CLASS  (hidden windows too)
//   window_driver gone  TITLE SECONDS
//   window_driver list  - -                         (every top-level title)
//   window_driver answer SECONDS RULE...             (scripted answers, below)
// Exit code 0 when it happened before the deadline, 1 otherwise, 2 on usage.
#include <windows.h>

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

// A dialog's title and the texts of its children, one line each.
std::wstring texts_of(HWND window) {
  std::wstring all;
  wchar_t text[2048] = {};
  GetWindowTextW(window, text, 2048);
  all += text;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        wchar_t t[2048] = {};
        if (GetWindowTextW(child, t, 2048) > 0) *reinterpret_cast<std::wstring*>(param) += L"\n" + std::wstring(t);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

// What to do in a dialog before its button: type a text into an edit
// control, or click a control (a radio button, say) as the user would.
struct Step {
  int control;
  bool click;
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
// types TEXT into control ID, "!ID" clicks control ID.
bool parse_rule(const std::wstring& arg, Rule* rule) {
  const std::vector<std::wstring> parts = split(arg, L'|');
  if (parts.size() < 3) return false;
  *rule = {parts[0], parts[1], _wtoi(parts[2].c_str()), {}};
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const std::wstring& p = parts[i];
    if (!p.empty() && p[0] == L'!') {
      rule->steps.push_back({_wtoi(p.c_str() + 1), true, L""});
      continue;
    }
    const std::size_t eq = p.find(L'=');
    if (eq == std::wstring::npos || eq == 0) return false;
    rule->steps.push_back({_wtoi(p.substr(0, eq).c_str()), false, p.substr(eq + 1)});
  }
  return true;
}

void take_steps(HWND window, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.click)
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(step.control, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, step.control)));
    else
      SetDlgItemTextW(window, step.control, step.text.c_str());
  }
}

struct Dialogs {
  std::vector<HWND> found;
};

BOOL CALLBACK collect_dialog(HWND window, LPARAM param) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (IsWindowVisible(window) && std::wcscmp(name, L"#32770") == 0)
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
