// The file operations of direct card access: each one connects, selects
// the application, verifies the PIN, works on the file's records and
// disconnects.
#include "storage/card/direct_card.h"

#include <algorithm>
#include <vector>

#include "plat/pcsc.h"
#include "plat/secure.h"
#include "storage/card/direct_card_internal.h"
#include "storage/config/cm_context.h"

namespace {

constexpr int kPause = 100;
constexpr const char* kMasterFileName = "3F00";

void pause() { plat::pcsc::api().pause_ms(kPause); }

// Runs `work` on the file's SFI inside a connection with the PIN verified.
template <typename Work>
int with_file(T_CERTMGR_CONTEXT* cm, const char* file, const char* pin, Work work) {
  // Worked out before connecting, so a bad file name fails without touching the card.
  const int sfi = TI_CardFileSfi(file);
  if (cm == nullptr || sfi < 0 || TI_ConnectCard(cm) != 0) return -1;
  TI_SelectCardApplication(cm, file);
  if (TI_VerifyCardPin(cm, pin) != 0) {
    // Once connected, both ways out disconnect here, so the work function must return normally and
    // leave the closing to this one.
    TI_DisconnectCard(cm);
    return -1;
  }
  const int rc = work(sfi);
  TI_DisconnectCard(cm);
  return rc;
}

}  // namespace

int TI_DirectReadCardFile(T_CERTMGR_CONTEXT* cm, const char* file, const char* pin,
                          CSSM_DATA* out) {
  if (out == nullptr || out->Data == nullptr) return -1;
  pause();
  // The read goes into a private buffer, so a failure leaves the caller's data and Length
  // unchanged. A capacity of 5000 is cut to 4095, one of 2000 stays.
  std::vector<uint8_t> data(std::min<std::size_t>(out->Length, T_CARD_MAX_FILE));
  plat::WipeOnExit wipe(data.data(), data.size());
  const int n = with_file(cm, file, pin, [&](int sfi) {
    const int read = TI_ReadCardRecords(cm, sfi, data.data(), data.size());
    pause();
    return read;
  });
  // A file with no data counts as a failed read.
  if (n <= 0) return -1;
  std::copy_n(data.begin(), n, out->Data);
  out->Length = static_cast<uint32_t>(n);
  return 0;
}

int TI_DirectWriteCardFile(T_CERTMGR_CONTEXT* cm, const char* file, const char* pin,
                           const CSSM_DATA* data) {
  // The limit also keeps the later cast of Length to int in range; longer data is refused before
  // any connection.
  if (data == nullptr || data->Length > T_CARD_MAX_FILE) return -1;
  return with_file(cm, file, pin, [&](int sfi) {
    const int rc = TI_WriteCardRecords(cm, sfi, data->Data, static_cast<int>(data->Length));
    pause();
    return rc;
  });
}

int TI_DirectReadRecordLength(T_CERTMGR_CONTEXT* cm, const char* file, const char* pin) {
  return with_file(cm, file, pin, [&](int sfi) { return TI_ReadCardRecordLength(cm, sfi); });
}

int TI_DirectVerifyPin(T_CERTMGR_CONTEXT* cm, const char* pin) {
  if (TI_ConnectCard(cm) != 0) return -1;
  // No file is being worked on, so the master file's name is given for the selection.
  TI_SelectCardApplication(cm, kMasterFileName);
  const int rc = TI_VerifyCardPin(cm, pin);
  TI_DisconnectCard(cm);
  return rc;
}

int TI_DirectCheckCard(T_CERTMGR_CONTEXT* cm) {
  if (TI_ConnectCard(cm) != 0) return -1;
  TI_SelectCardApplication(cm, kMasterFileName);
  bool present = false;
  std::size_t atr = 0;
  // Asked before the disconnect, which marks cm->pcsc.card as closed; no PIN is needed.
  const bool asked = plat::pcsc::api().status(cm->pcsc.card, &present, &atr);
  TI_DisconnectCard(cm);
  return asked && present ? 0 : -1;
}
