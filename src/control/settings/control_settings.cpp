/*
 * Decides whether a web page may change settings and parses a server address typed as text. The
 * permission comes from a configuration line, and the user is asked only when that line is absent
 * or holds no known word. The address parser is independent of this and keeps no state.
 */
#include "control/settings/control_settings.h"

#include <vector>

#include "control/errors.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/settings/settings_texts.h"
#include "control/texts.h"

namespace {

constexpr int kTimeProtocolPort = 37;

std::string_view trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Folds only the ASCII letters a to z, so the result does not depend on the locale.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

AxPageSettingsRule AxPageSettingsRuleOf(const std::optional<std::string>& value) {
  if (!value) return AxPageSettingsRule::kAsk;
  if (same_word(*value, "YES") || *value == "1") return AxPageSettingsRule::kAllow;
  if (same_word(*value, "NO") || *value == "0") return AxPageSettingsRule::kRefuse;
  return AxPageSettingsRule::kAsk;
}

// A refusal by configuration returns AXERR_INVALID_INPUT and one by the user AXERR_USER_CANCEL, so
// callers can tell them apart. An answer other than Yes counts as a refusal.
int AxAllowPageSettings() {
  switch (AxPageSettingsRuleOf(AxConfigLine("AllowPageSettings"))) {
    case AxPageSettingsRule::kAllow:
      return AXERR_OK;
    case AxPageSettingsRule::kRefuse:
      return AXERR_INVALID_INPUT;
    case AxPageSettingsRule::kAsk:
      break;
  }
  const int answer = AxMessageBox(kAxPageSettingsQuestion, kAxCaptionCertManagement,
                                  ui::kYesNo | ui::kIconQuestion);
  return answer == ui::kIdYes ? AXERR_OK : AXERR_USER_CANCEL;
}

std::optional<AxServerAddress> AxParseServerAddress(std::string_view text) {
  text = trim(text);
  AxServerAddress a;
  // The last colon divides host and port: "a:b:7" gives host "a:b" and port 7. Without a colon the
  // whole text is the host and the port stays 37.
  const std::size_t colon = text.rfind(':');
  a.host = std::string(trim(text.substr(0, colon)));
  a.port = kTimeProtocolPort;
  if (colon != std::string_view::npos) {
    const std::string_view digits = trim(text.substr(colon + 1));
    // Five digits reach at most 99999, so the sum below cannot overflow. "host:" is rejected and
    // does not fall back to the default port.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    a.port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      a.port = a.port * 10 + (c - '0');
    }
  }
  // Catches what the digit loop lets through, such as port 0 or 70000, and a text with nothing
  // before the colon.
  if (a.host.empty() || a.port < 1 || a.port > 65535) return std::nullopt;
  return a;
}
