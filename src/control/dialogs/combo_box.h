// Drop-down list helpers of the settings dialogs.
#pragma once

#include <windows.h>

#include <string>

namespace dialogs {

inline int combo_add(HWND dialog, int id, const char* text, LPARAM data = 0) {
  const auto at = static_cast<int>(
      SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  if (at >= 0) SendDlgItemMessageA(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  return at;
}

inline void combo_clear(HWND dialog, int id) {
  SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
}

inline int combo_selected(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

inline void combo_select(HWND dialog, int id, int index) {
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Selects the entry that reads exactly `text`; no selection when none does.
inline void combo_select_text(HWND dialog, int id, const std::string& text) {
  const auto at = SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(text.c_str()));
  // CB_FINDSTRINGEXACT ignores case; the file's words are matched exactly.
  if (at != CB_ERR) {
    char found[64] = {};
    if (SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) <
        static_cast<LRESULT>(sizeof found))
      SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at),
                          reinterpret_cast<LPARAM>(found));
    if (text == found) {
      combo_select(dialog, id, static_cast<int>(at));
      return;
    }
  }
  combo_select(dialog, id, -1);
}

inline std::string combo_selected_text(HWND dialog, int id) {
  const int at = combo_selected(dialog, id);
  if (at < 0) return {};
  const auto n = SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at),
                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

inline LPARAM combo_data(HWND dialog, int id, int index) {
  return SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

}  // namespace dialogs
