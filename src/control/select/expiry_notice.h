// The notice a chosen certificate gets about its end of validity: none,
// "expired", or the days left within the last 30 days.
#pragma once

#include <ctime>
#include <string>

enum class AxExpiry { valid, expiring, expired };

struct AxExpiryNotice {
  AxExpiry state = AxExpiry::valid;
  int daysLeft = 0;  // for expiring: 30 at exactly 30 days before the end, 1 in the last day
};

inline constexpr time_t AX_EXPIRY_WINDOW = 2592000;  // 30 days
inline constexpr time_t AX_SECONDS_PER_DAY = 86400;

AxExpiryNotice AxCheckExpiry(time_t now, time_t notAfter);

// The box text for a notice (code page 949), with the validity texts; empty
// for a valid certificate.
std::string AxExpiryText(const AxExpiryNotice& notice, const char* notBefore, const char* notAfter);
