/*
 * Chooses where a set comes from by looking at the DN argument first and the held set second, and
 * from that source decides whether a password must be asked for.
 */
#include "control/select/open_plan.h"

#include <cstring>

namespace {

bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

bool AxDnIsSafe(const char* dn) {
  if (dn == nullptr) return true;
  return std::strpbrk(dn, "\\/") == nullptr && std::strstr(dn, "..") == nullptr;
}

AxSetSource AxPlanSource(const char* dn, const T_MEDIA_INFO& current) {
  if (empty(dn)) return AxSetSource::choose;
  if (!AxDnIsSafe(dn)) return AxSetSource::refuse;
  const std::size_t held = strnlen(current.userFolder, sizeof current.userFolder);
  // A folder field filled without a terminator is passed over, since strcmp would read beyond it.
  // The match is case-sensitive, so another spelling leads to a lookup.
  if (held != 0 && held < sizeof current.userFolder && std::strcmp(dn, current.userFolder) == 0)
    return AxSetSource::current;
  return AxSetSource::lookup;
}

bool AxNeedsPasswordPrompt(const char* passwordArg, const T_MEDIA_INFO& record,
                           AxSetSource source) {
  if (!empty(passwordArg)) return false;
  return record.password[0] == '\0' || source == AxSetSource::lookup;
}
