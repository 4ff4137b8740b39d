/*
 * Sorts a certificate's end time into valid, expiring or expired, then turns that result into the
 * box text.
 */
#include "control/select/expiry_notice.h"

#include <cstdio>
#include <vector>

#include "control/select/select_texts.h"

AxExpiryNotice AxCheckExpiry(time_t now, time_t notAfter) {
  if (now > notAfter) return {AxExpiry::expired, 0};
  const time_t windowStart = notAfter - AX_EXPIRY_WINDOW;
  if (now < windowStart) return {};
  // Whole days gone are subtracted: 30 at the window's start, 29 after 86400 seconds, and 1 a
  // second before the end, as 2591999 / 86400 is 29.
  return {AxExpiry::expiring, static_cast<int>(30 - (now - windowStart) / AX_SECONDS_PER_DAY)};
}

std::string AxExpiryText(const AxExpiryNotice& notice, const char* notBefore,
                         const char* notAfter) {
  if (notice.state == AxExpiry::valid) return {};
  notBefore = notBefore != nullptr ? notBefore : "";
  notAfter = notAfter != nullptr ? notAfter : "";
  // Leaves room for the number and both dates; snprintf cuts longer texts.
  std::vector<char> text(sizeof kAxExpiringText + 64 + 2 * 128);
  if (notice.state == AxExpiry::expired)
    std::snprintf(text.data(), text.size(), kAxExpiredText, notBefore, notAfter);
  else
    std::snprintf(text.data(), text.size(), kAxExpiringText, notice.daysLeft, notBefore, notAfter);
  return text.data();
}
