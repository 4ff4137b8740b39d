// PC/SC, the smart-card service (WinSCard on Windows, pcsc-lite elsewhere:
// the same calls). The toolkit reaches it only through this table, so tests
// can put a card of their own in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat::pcsc {

using Context = std::intptr_t;
using Card = std::intptr_t;

enum class Disposition { leave, reset, unpower, eject };

struct Api {
  // SCardEstablishContext in the user scope.
  bool (*establish)(Context* out);
  bool (*release)(Context context);
  // The reader names (an empty list when the service knows none).
  bool (*list_readers)(Context context, std::vector<std::string>* names);
  // SCardGetStatusChange for one reader from an unaware state, no time-out:
  // answers at once with the reader's state.
  bool (*reader_state)(Context context, const std::string& reader);
  // SCardConnect, shared or exclusive, T=0 or T=1; the active protocol.
  bool (*connect)(Context context, const std::string& reader, bool exclusive, Card* card,
                  uint32_t* protocol);
  bool (*disconnect)(Card card, Disposition how);
  // SCardTransmit with the protocol's request header; *length is the
  // response buffer's size on the way in and the answer's on the way out.
  bool (*transmit)(Card card, uint32_t protocol, std::span<const uint8_t> apdu, uint8_t* response,
                   std::size_t* length);
  // SCardStatus: whether a card is present, and its ATR length.
  bool (*status)(Card card, bool* present, std::size_t* atrLength);
  // The pauses the card handling makes between its calls.
  void (*pause_ms)(int milliseconds);
};

// The table in use: the system's unless a test replaced it.
const Api& api();
// Replaces the table (not owned); null restores the system's.
void set_api(const Api* replacement);

}  // namespace plat::pcsc
