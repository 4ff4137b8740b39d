// Drives a modal dialog of the test's main thread from a second thread, as
// a user would: it waits for the dialog (with a deadline, never a fixed
// pause), reads and fills its controls, and clicks its buttons.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tk_test {

struct DialogSearch {
  HWND skip;
  HWND found;
};

// Window enumeration callbacks are stdcall on 32-bit Windows, which a
// lambda's function pointer is not: a named callback serves both builds.
inline BOOL CALLBACK match_dialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<DialogSearch*>(p);
  char cls[16] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (w != s->skip && IsWindowVisible(w) && std::string(cls) == "#32770") {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// The first visible dialog window of a thread whose title is not `skip`,
// or null when none appears before the deadline.
inline HWND wait_for_dialog(DWORD thread, HWND skip = nullptr,
                            std::chrono::seconds deadline = std::chrono::seconds(120)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  DialogSearch search{skip, nullptr};
  while (std::chrono::steady_clock::now() < until) {
    EnumThreadWindows(thread, match_dialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    std::this_thread::yield();
    Sleep(10);
  }
  return nullptr;
}

// Waits until a window is gone (the dialog ended); false at the deadline.
inline bool wait_until_gone(HWND w, std::chrono::seconds deadline = std::chrono::seconds(120)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (IsWindow(w)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    Sleep(10);
  }
  return true;
}

inline std::string window_text(HWND w) {
  char text[1024] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

inline std::string item_text(HWND dialog, int id) { return window_text(GetDlgItem(dialog, id)); }

inline void set_item_text(HWND dialog, int id, const std::string& text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Clicks a button and returns once the dialog has handled the click.
inline void click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline bool item_visible(HWND dialog, int id) {
  return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}
inline bool item_enabled(HWND dialog, int id) {
  return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}
inline LRESULT edit_limit(HWND dialog, int id) {
  return SendMessageA(GetDlgItem(dialog, id), EM_GETLIMITTEXT, 0, 0);
}

inline std::string list_text(HWND list, int row, int column) {
  char text[512] = {};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

inline int list_image(HWND list, int row) {
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

// A click on a column header of a list view, as the list view reports it.
inline void click_header(HWND dialog, int listId, int column) {
  NMLISTVIEW note{};
  note.hdr.hwndFrom = GetDlgItem(dialog, listId);
  note.hdr.idFrom = static_cast<UINT_PTR>(listId);
  note.hdr.code = LVN_COLUMNCLICK;
  note.iItem = -1;
  note.iSubItem = column;
  SendMessageA(dialog, WM_NOTIFY, static_cast<WPARAM>(listId), reinterpret_cast<LPARAM>(&note));
}

// Writes what the dialog shows to a bitmap file: the review picture kept
// in the build folder.
inline void save_picture(HWND w, const std::string& path) {
  // Paint the window and its controls now: a dialog just shown may not have
  // drawn itself yet.
  RedrawWindow(w, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r{};
  GetWindowRect(w, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{sizeof info, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) & ~3u);
  std::string pixels(stride * static_cast<DWORD>(height), '\0');
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  BITMAPFILEHEADER file{0x4d42,
                        static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof info + pixels.size()),
                        0, 0, sizeof(BITMAPFILEHEADER) + sizeof info};
  if (FILE* f = std::fopen(path.c_str(), "wb"); f != nullptr) {
    std::fwrite(&file, sizeof file, 1, f);
    std::fwrite(&info, sizeof info, 1, f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Runs a dialog on this thread while `drive` works it from another; the
// end code. When the driver returns with the dialog still open, the
// dialog is cancelled so that the test cannot hang.
inline int run_driven(const std::function<int()>& run, const std::function<void(HWND)>& drive) {
  const DWORD self = GetCurrentThreadId();
  std::thread driver([&] {
    HWND dialog = wait_for_dialog(self);
    if (dialog == nullptr) return;
    drive(dialog);
    if (IsWindow(dialog)) {
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      wait_until_gone(dialog);
    }
  });
  const int code = run();
  driver.join();
  return code;
}

}  // namespace tk_test
