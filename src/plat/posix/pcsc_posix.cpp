#include <winscard.h>

#include <chrono>
#include <thread>

#include "plat/pcsc.h"

// pcsc-lite names the calls without the "A" of WinSCard's 8-bit variants,
// and its card states are bits.
#define SCardListReadersA SCardListReaders
#define SCardGetStatusChangeA SCardGetStatusChange
#define SCardConnectA SCardConnect
#define SCardStatusA SCardStatus
#define SCARD_READERSTATEA SCARD_READERSTATE
#define TK_CARD_ABSENT(state) (((state)&SCARD_ABSENT) != 0)

namespace plat::pcsc {
namespace {
void sys_pause_ms(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
}  // namespace
}  // namespace plat::pcsc

#include "plat/pcsc_winscard.inc"
