// Connecting to the card through PC/SC and sending APDUs.
#include <algorithm>
#include <string>
#include <vector>

#include "plat/pcsc.h"
#include "plat/secure.h"
#include "storage/card/direct_card_internal.h"
#include "storage/config/cm_context.h"

namespace {

constexpr int kPause = 100;
// Marks a handle as not open; the code tests for this value, not for 0.
constexpr std::intptr_t kClosed = -1;
// The reader taken when the service names none usable.
constexpr const char* kDefaultReader = "ACS CCID USB Reader 0";
constexpr std::size_t kShortestReaderName = 6;

// Resets the card by unpowering and ejecting it, as every connection does
// before and after its work.
void reset_card(plat::pcsc::Card card) {
  const plat::pcsc::Api& pcsc = plat::pcsc::api();
  pcsc.pause_ms(kPause);
  pcsc.disconnect(card, plat::pcsc::Disposition::unpower);
  pcsc.pause_ms(kPause);
  pcsc.disconnect(card, plat::pcsc::Disposition::eject);
}

std::string reader_name(plat::pcsc::Context context) {
  const plat::pcsc::Api& pcsc = plat::pcsc::api();
  std::vector<std::string> names;
  pcsc.pause_ms(kPause);
  // A successful call with an empty list is repeated once; a failed call is not, and the default
  // name is used.
  if (pcsc.list_readers(context, &names) && names.empty()) {
    pcsc.pause_ms(kPause);
    pcsc.list_readers(context, &names);
  }
  // The first reader wins; a name of five characters or fewer is replaced by the default.
  if (names.empty() || names.front().size() < kShortestReaderName) return kDefaultReader;
  return names.front();
}

}  // namespace

int TI_ConnectCard(T_CERTMGR_CONTEXT* cm) {
  if (cm == nullptr) return -1;
  const plat::pcsc::Api& pcsc = plat::pcsc::api();
  // Both handles start closed, so after a failed connect TI_DisconnectCard has nothing to release.
  // An earlier connection must be closed first, since its handles are overwritten here.
  cm->pcsc = T_PCSC_STATE{kClosed, kClosed, 0, 0};
  pcsc.pause_ms(kPause);
  plat::pcsc::Context context = 0;
  if (!pcsc.establish(&context)) return -1;
  const std::string reader = reader_name(context);
  plat::pcsc::Card card = 0;
  uint32_t protocol = 0;
  // The state call only waits for the reader; the connection decides.
  pcsc.reader_state(context, reader);
  if (!pcsc.connect(context, reader, false, &card, &protocol)) {
    pcsc.release(context);
    return -1;
  }
  // The reset ends this first connection, so the card is connected a second time, now exclusively,
  // and that second handle is the one kept.
  reset_card(card);
  if (!pcsc.connect(context, reader, true, &card, &protocol)) {
    pcsc.release(context);
    return -1;
  }
  cm->pcsc = T_PCSC_STATE{context, card, protocol, static_cast<uint32_t>(2 * sizeof(uint32_t))};
  return 0;
}

int TI_DisconnectCard(T_CERTMGR_CONTEXT* cm) {
  if (cm == nullptr) return -1;
  const plat::pcsc::Api& pcsc = plat::pcsc::api();
  // The card goes before the context it was opened in; each handle is marked closed afterwards, so
  // a repeated call does nothing and still gives 0.
  if (cm->pcsc.card != kClosed) {
    reset_card(cm->pcsc.card);
    cm->pcsc.card = kClosed;
  }
  if (cm->pcsc.context != kClosed) {
    pcsc.pause_ms(kPause);
    pcsc.release(cm->pcsc.context);
    cm->pcsc.context = kClosed;
  }
  return 0;
}

int TI_TransmitApdu(T_CERTMGR_CONTEXT* cm, const uint8_t header[4], int dataLength,
                    const uint8_t* data, int le, std::span<uint8_t> response) {
  if (cm == nullptr || cm->pcsc.card == kClosed || dataLength < 0 || dataLength > T_APDU_MAX_DATA ||
      (dataLength > 0 && data == nullptr) || le < 0 || le > 255)
    return -1;
  std::vector<uint8_t> apdu(header, header + 4);
  // With 8 data bytes the APDU is 13 bytes: header 4, this length byte, data 8. Without data it is
  // 5 bytes and this byte is le, which is otherwise not sent.
  apdu.push_back(static_cast<uint8_t>(dataLength > 0 ? dataLength : le));
  if (dataLength > 0) apdu.insert(apdu.end(), data, data + dataLength);
  // Capacity on the way in, received length on the way out.
  std::size_t length = std::min(response.size(), T_APDU_RESPONSE_SIZE);
  const bool sent =
      plat::pcsc::api().transmit(cm->pcsc.card, cm->pcsc.protocol, apdu, response.data(), &length);
  plat::secure_wipe(apdu.data(), apdu.size());  // may carry a PIN or a key
  return sent ? static_cast<int>(length) : -1;
}

int TI_StatusWord(std::span<const uint8_t> response) {
  if (response.size() < 2) return -1;
  return response[response.size() - 2] << 8 | response[response.size() - 1];
}

bool TI_StatusOk(int statusWord) {
  const int sw1 = statusWord >> 8;
  // 0x9000 and 0x6110 pass; 0x6A88 has SW1 0x6A and fails, as does the -1 of a short response.
  return statusWord >= 0 && (sw1 == 0x90 || sw1 == 0x61);
}
