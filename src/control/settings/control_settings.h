// The control's own lines of "AxMOVRA.ini" in the toolkit folder, read
// each time they are asked for so that an edit of the file counts at once:
//   Elevation=1             the elevated second instance
//   AllowPageSettings=ASK   whether a page may change validation, CMP and
//                           CA server settings: YES, NO, or ASK the user
//   TimeServer=host:port    the one time server a page may set the clock from
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control/control.h"

enum class AxPageSettingsRule { kAsk, kAllow, kRefuse };
// "YES" or "1" allow, "NO" or "0" refuse (without regard to case); any
// other value, or none, asks.
AxPageSettingsRule AxPageSettingsRuleOf(const std::optional<std::string>& value);

// Whether a page may change validation, CMP or CA server settings now, by
// the rule of the file; asking shows a yes/no question. 0 allowed;
// AXERR_USER_CANCEL when the user says no; AXERR_INVALID_INPUT when the
// file refuses.
int AxAllowPageSettings();

struct AxServerAddress {
  std::string host;
  int port = 0;
};
// "host:port" ("host" alone: port 37, the time protocol's); nullopt for an
// empty host or a port outside 1 to 65535.
std::optional<AxServerAddress> AxParseServerAddress(std::string_view text);
