/*
 * Hands out the table by reference, so a replacement must stay alive while callers use it.
 */
#include "plat/pcsc.h"

namespace plat::pcsc {

const Api& system_api();  // one per platform

namespace {
const Api* g_replacement = nullptr;
}  // namespace

const Api& api() { return g_replacement != nullptr ? *g_replacement : system_api(); }

void set_api(const Api* replacement) { g_replacement = replacement; }

}  // namespace plat::pcsc
