// The text conversions at the interface: automation strings (UTF-16) to the
// 8-bit texts of the control and back.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <optional>
#include <string>

enum class TextCode { ansi, utf8 };

// The string in the system code page (or UTF-8); nullopt when a character
// has no form there, so that the control never works on a text other than
// the one the page sent. A null string gives an empty text.
std::optional<std::string> to_control_text(BSTR s, TextCode code);
// A new automation string of the text (null: the empty string); null when
// memory is exhausted.
BSTR to_automation_string(const char* text, TextCode code);
// The string through the system code page and back: characters outside it
// become the code page's default character. A null string gives "".
BSTR through_system_code_page(BSTR s);
