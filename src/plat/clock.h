// The clock and the local time zone. Times are seconds since 1970-01-01
// 00:00:00 UTC in 64 bits. Tests replace the clock's source and its setter;
// the local zone is the system's (on POSIX the TZ variable, which tests set
// per run).
#pragma once

#include <cstdint>
#include <optional>

#include "plat/civil_time.h"

namespace plat {

// The current time.
int64_t now();

using ClockSource = int64_t (*)();
// Replaces the clock's source; nullptr restores the system clock.
void set_clock_source(ClockSource source);

// Sets the system clock to t. False when the system refuses: no right to
// set it, or t outside what it can hold.
bool set_system_clock(int64_t t);

using ClockSetter = bool (*)(int64_t t);
// Replaces what set_system_clock does; nullptr restores the system's.
// Tests always install one: they never set the real clock.
void set_clock_setter(ClockSetter setter);

// The local civil time of an instant, or nullopt when the system cannot
// convert it (on Windows: before 1601 or after 30827).
std::optional<CivilTime> to_local_time(int64_t t);

// The instant whose local civil time is the given one. Fields out of range
// are carried first; whether daylight saving applies is the zone's decision
// (the dst field is not read). nullopt when the system cannot convert it.
std::optional<int64_t> from_local_time(const CivilTime& local);

}  // namespace plat
