// The connection check, the clock from the time server and the CRL fetch
// of the control.
#include <string>

#include "control/errors.h"
#include "control/library_start.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/select/dialog_seam.h"
#include "control/settings/control_settings.h"
#include "control/settings/crl_import.h"
#include "control/settings/settings_seam.h"
#include "control/settings/settings_texts.h"
#include "control/texts.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "services/net/time_client.h"

namespace {

// Puts one code in the context, in the control's lastError and in the return value, so that the
// three agree whichever of them the caller asks.
int stored(AxControl* c, T_CONTEXT* ctx, int code) {
  TI_SetResult(ctx, code);
  c->lastError = code;
  return code;
}

// Without a context these operations answer -1 after the message.
T_CONTEXT* started(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) AxReportNoContext(c);
  return ctx;
}

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// Only the time server of the configuration may set the clock.
bool is_configured_time_server(const char* host, int port) {
  // A missing or unreadable setting matches nothing, so no server may then set the clock.
  // "TimeServer=clock" without a port means 37, and the call must name port 37 to match.
  const auto setting = AxConfigLine("TimeServer");
  const auto server = setting ? AxParseServerAddress(*setting) : std::nullopt;
  return server && server->port == port &&
         tk::text::upper_ascii(server->host) == tk::text::upper_ascii(host);
}

bool user_allows_clock(const char* host, int port) {
  const std::string question =
      kAxTimeQuestionHead + std::string(host) + ":" + std::to_string(port) + kAxTimeQuestionTail;
  return AxMessageBox(question.c_str(), kAxCaptionCertManagement, ui::kYesNo | ui::kIconQuestion) ==
         ui::kIdYes;
}

}  // namespace

int AxCheckFirewall(AxControl* c) {
  T_CONTEXT* ctx = started(c);
  if (ctx == nullptr) return -1;
  AxCurrentSettingsDialogs().firewall_check(ctx);
  return 0;
}

int AxSetSystemTimeFromServer(AxControl* c, const char* host, int port) {
  T_CONTEXT* ctx = started(c);
  if (ctx == nullptr) return -1;
  // The order matters: given guards the comparison against a null host, and the user is asked only
  // about a server that has already matched the setting.
  if (!given(host) || port < 1 || !is_configured_time_server(host, port))
    return stored(c, ctx, AXERR_INVALID_INPUT);
  if (!user_allows_clock(host, port)) return stored(c, ctx, AXERR_USER_CANCEL);
  return stored(c, ctx, T_SetSystemTimeFromServer(ctx, host, port));
}

int AxSearchCrlFromDs(AxControl* c, const char* host, int port, const char* dpDn,
                      const char* filePath) {
  T_CONTEXT* ctx = started(c);
  if (ctx == nullptr) return -1;
  // Any missing argument, a port of 0 included, opens the dialog instead of failing. The dialog
  // lets the user pick server and file, so the page's limits below do not apply to it.
  if (!given(host) || port == 0 || !given(dpDn) || !given(filePath)) {
    const int end = AxCurrentSettingsDialogs().crl_import(ctx);
    // A cancelled dialog is reported as -1. Its result is returned as it is, without passing
    // through stored.
    return end == AX_END_CANCEL ? -1 : end;
  }
  const std::string path = AxPageCrlPath(ctx, filePath);
  if (path.empty() || !AxIsConfiguredDirectory(ctx, host, port))
    return stored(c, ctx, AXERR_INVALID_INPUT);
  // Uses the path built by AxPageCrlPath, not the page's filePath, so the file lands in the CRL
  // folder.
  return stored(c, ctx, AxFetchCrlToFile(ctx, host, port, dpDn, path.c_str()));
}
