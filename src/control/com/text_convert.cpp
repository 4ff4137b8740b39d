/*
 * Converts between UTF-16 automation strings and 8-bit text, calling the Windows converters once
 * to measure and once to fill. The strict direction refuses what it cannot carry; the round trip
 * lets characters be replaced and ends in the conversion back. Returned automation strings belong
 * to the caller.
 */
#include "control/com/text_convert.h"

#include <vector>

namespace {

UINT page_of(TextCode code) { return code == TextCode::utf8 ? CP_UTF8 : CP_ACP; }

}  // namespace

std::optional<std::string> to_control_text(BSTR s, TextCode code) {
  const int units = s != nullptr ? static_cast<int>(SysStringLen(s)) : 0;
  if (units == 0) return std::string();
  const UINT page = page_of(code);
  // UTF-8 refuses lone surrogates; the code page refuses what it can only
  // approximate or replace.
  const DWORD flags = code == TextCode::utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  // Windows fails a CP_UTF8 conversion that is given this pointer, so it is passed for the code
  // page only.
  BOOL* used_default = code == TextCode::utf8 ? nullptr : &defaulted;
  const int n = WideCharToMultiByte(page, flags, s, units, nullptr, 0, nullptr, used_default);
  if (n <= 0 || defaulted) return std::nullopt;
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(page, flags, s, units, text.data(), n, nullptr, used_default);
  if (defaulted) return std::nullopt;
  return text;
}

BSTR to_automation_string(const char* text, TextCode code) {
  if (text == nullptr || text[0] == '\0') return SysAllocString(L"");
  const UINT page = page_of(code);
  const int n = MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
  if (n <= 1) return SysAllocString(L"");
  // The measured count includes the terminator: "abc" gives 4, so 3 units are requested, and
  // SysAllocStringLen adds the room for the fourth.
  BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(n - 1));
  if (s != nullptr) MultiByteToWideChar(page, 0, text, -1, s, n);
  return s;
}

BSTR through_system_code_page(BSTR s) {
  const int units = s != nullptr ? static_cast<int>(SysStringLen(s)) : 0;
  if (units == 0) return SysAllocString(L"");
  const int n = WideCharToMultiByte(CP_ACP, 0, s, units, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return SysAllocString(L"");
  // An explicit input length yields no terminator, so the extra zero byte ends the text for
  // to_automation_string.
  std::vector<char> text(static_cast<std::size_t>(n) + 1, '\0');
  WideCharToMultiByte(CP_ACP, 0, s, units, text.data(), n, nullptr, nullptr);
  return to_automation_string(text.data(), TextCode::ansi);
}
