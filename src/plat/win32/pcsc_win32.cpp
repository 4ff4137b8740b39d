#include <windows.h>
#include <winscard.h>

#include "plat/pcsc.h"

// WinSCard reports one card state, not bits.
#define TK_CARD_ABSENT(state) ((state) == SCARD_ABSENT)

namespace plat::pcsc {
namespace {
void sys_pause_ms(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }
}  // namespace
}  // namespace plat::pcsc

#include "plat/pcsc_winscard.inc"
