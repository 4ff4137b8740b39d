#include "cipher/base/last_error.h"

#include <atomic>

namespace {

// Process-wide by contract; atomic only so that a stray second thread is a
// lost code rather than a data race.
std::atomic<uint32_t> g_lastError{0};

}  // namespace

int CSP_SetLastError(uint32_t code) {
  if (code < 1000) code += 2000;
  g_lastError.store(code, std::memory_order_relaxed);
  return -1;
}

uint32_t CSP_GetLastError() { return g_lastError.load(std::memory_order_relaxed); }
