#include "plat/clock.h"

namespace plat {

int64_t system_now();  // one per platform

namespace {
ClockSource g_source = nullptr;
}  // namespace

int64_t now() { return g_source != nullptr ? g_source() : system_now(); }

void set_clock_source(ClockSource source) { g_source = source; }

}  // namespace plat
