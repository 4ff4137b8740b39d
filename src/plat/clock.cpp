/*
 * Reads and sets the time through two replaceable function pointers. While a pointer is null, the
 * call goes to the platform's system_now or system_set_clock instead.
 */
#include "plat/clock.h"

namespace plat {

// One of each per platform.
int64_t system_now();
bool system_set_clock(int64_t t);

namespace {
ClockSource g_source = nullptr;
ClockSetter g_setter = nullptr;
}  // namespace

int64_t now() { return g_source != nullptr ? g_source() : system_now(); }

void set_clock_source(ClockSource source) { g_source = source; }

bool set_system_clock(int64_t t) { return g_setter != nullptr ? g_setter(t) : system_set_clock(t); }

void set_clock_setter(ClockSetter setter) { g_setter = setter; }

}  // namespace plat
