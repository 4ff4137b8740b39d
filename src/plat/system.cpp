#include "plat/system.h"

namespace plat {

bool real_is_wow64();  // one per platform

namespace {
Wow64Source g_wow64_source = nullptr;
}  // namespace

bool is_wow64() { return g_wow64_source != nullptr ? g_wow64_source() : real_is_wow64(); }

void set_wow64_source(Wow64Source source) { g_wow64_source = source; }

}  // namespace plat
