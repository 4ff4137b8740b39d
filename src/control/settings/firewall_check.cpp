/*
 * Tries a TCP connection to each configured server and reports the outcome as list lines through
 * callbacks, which keeps the run independent of any window. AxFirewallTargets gathers hosts, ports
 * and texts, and AxRunFirewallCheck works through them one after another on the calling thread,
 * returning after the last.
 */
#include "control/settings/firewall_check.h"

#include <cstring>

#include "control/settings/settings_texts.h"
#include "services/net/tcp.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"

namespace {

constexpr std::size_t kHostLimit = 511;

std::string host_text(const char* host) {
  if (host == nullptr) return {};
  return std::string(host, strnlen(host, kHostLimit));
}

bool reached(T_CONTEXT* ctx, const AxCheckTarget& t) {
  // Must come before the cast: 65636 would become port 100 as a uint16_t and test the wrong port.
  if (t.port < 1 || t.port > 65535) return false;
  const int socket = T_TcpConnect(ctx, t.host.c_str(), static_cast<uint16_t>(t.port));
  if (socket < 0) return false;
  // The connection alone is the test; nothing is sent over it.
  T_TcpClose(ctx, socket);
  return true;
}

}  // namespace

std::vector<AxCheckTarget> AxFirewallTargets(T_CONTEXT* ctx) {
  // Hosts start empty, so a target whose record or root CA is absent stays in the result and is
  // reported with its noneText.
  AxCheckTarget ca{{}, 0, kAxCaStart, kAxCaOk, kAxCaFail, kAxCaNone};
  AxCheckTarget ds{{}, 0, kAxLdapStart, kAxLdapOk, kAxLdapFail, kAxLdapNone};
  AxCheckTarget root{{}, 0, kAxRootStart, kAxRootOk, kAxRootFail, kAxRootNone};
  if (const T_CONFIG_COMMON* rec = ctx != nullptr ? T_GetConfigInfo(ctx) : nullptr) {
    ca.host = host_text(rec->CMP_CAIP);
    ca.port = rec->CMP_CMPPORT;
    ds.host = host_text(rec->CMP_DSIP);
    ds.port = rec->CMP_DSPORT;
  }
  const T_CERTMGR_CONTEXT* cm = ctx != nullptr ? ctx->certMgrCtx : nullptr;
  if (cm != nullptr && cm->caInfo != nullptr && cm->caInfo->rootCa != nullptr) {
    root.host = host_text(cm->caInfo->rootCa->dsHost);
    root.port = cm->caInfo->rootCa->dsPort;
  }
  return {ca, ds, root};
}

// All three functions of view must be set, since calling an empty std::function throws. Each
// target takes three lines whether it has a host or not, so three targets give 3 + 9 + 1 = 13
// lines.
void AxRunFirewallCheck(T_CONTEXT* ctx, const std::vector<AxCheckTarget>& targets,
                        const AxCheckView& view) {
  view.clear();
  view.enableStart(false);
  for (const char* line : {" ", kAxCheckStart, " "}) view.addLine(line);
  for (const AxCheckTarget& t : targets) {
    if (t.host.empty()) {
      for (const char* line : {t.noneText, " ", " "}) view.addLine(line);
    } else {
      // Added before the attempt, so that the list already names the server while the connection
      // is being tried.
      view.addLine(t.startText + t.host + ":" + std::to_string(t.port) + kAxStartTail);
      view.addLine(reached(ctx, t) ? t.okText : t.failText);
      view.addLine(" ");
    }
    view.enableStart(true);
  }
  view.addLine(kAxCheckEnd);
}
