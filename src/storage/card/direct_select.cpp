// Selecting the certificate application and verifying the PIN.
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "plat/pcsc.h"
#include "plat/secure.h"
#include "storage/card/direct_card_internal.h"
#include "storage/config/cm_context.h"

namespace {

constexpr uint8_t kSelect[4] = {0x00, 0xA4, 0x00, 0x00};
constexpr uint8_t kSelectByName[4] = {0x00, 0xA4, 0x04, 0x00};
constexpr uint8_t kMasterFile[2] = {0x3F, 0x00};
constexpr uint8_t kSignAid[7] = {0xD4, 0x10, 0x65, 0x09, 0x90, 0x00, 0x30};
constexpr uint8_t kKmAid[7] = {0xD4, 0x10, 0x65, 0x09, 0x90, 0x00, 0x40};
constexpr std::size_t kPinField = 8;
constexpr int kWrongReference = 0x6A88;

// Both letters must be given in upper case. The second character is read only after the first has
// matched, so an empty name is not read past its end.
bool starts_with(const char* name, char a, char b) {
  return name != nullptr && std::toupper(static_cast<unsigned char>(name[0])) == a &&
         std::toupper(static_cast<unsigned char>(name[1])) == b;
}

std::array<uint8_t, 2> folder_of(const char* name) {
  if (starts_with(name, 'F', '3')) return {0xF3, 0x00};
  if (starts_with(name, 'F', '4')) return {0xF4, 0x00};
  return {0x3F, 0x00};
}

int send_verify(T_CERTMGR_CONTEXT* cm, uint8_t p2, const std::vector<uint8_t>& pin) {
  const uint8_t header[4] = {0x00, 0x20, 0x00, p2};
  std::array<uint8_t, T_APDU_RESPONSE_SIZE> response{};
  const int n = TI_TransmitApdu(cm, header, static_cast<int>(pin.size()), pin.data(), 0, response);
  return n < 0 ? -1 : TI_StatusWord(std::span(response.data(), static_cast<std::size_t>(n)));
}

}  // namespace

int TI_SelectCardFolder(T_CERTMGR_CONTEXT* cm, std::span<uint8_t> response, int* length,
                        const char* name) {
  if (cm == nullptr || length == nullptr) return -1;
  // Starts from the master file, so that the folder is looked up from the root whatever was
  // selected before.
  if (TI_TransmitApdu(cm, kSelect, 2, kMasterFile, 0, response) < 0) return -1;
  const std::array<uint8_t, 2> folder = folder_of(name);
  *length = TI_TransmitApdu(cm, kSelect, 2, folder.data(), 0, response);
  // 0 means only that the exchange took place; whether the card accepted the folder is in the
  // status word at the end of the response, which the caller checks.
  return *length < 0 ? -1 : 0;
}

// Tries the folder first and falls back to selecting the application by its identifier. Success is
// the length of the card's ATR, not 0.
int TI_SelectCardApplication(T_CERTMGR_CONTEXT* cm, const char* name) {
  if (cm == nullptr) return -1;
  bool present = false;
  std::size_t atrLength = 0;
  if (!plat::pcsc::api().status(cm->pcsc.card, &present, &atrLength) || !present) return -1;
  std::array<uint8_t, T_APDU_RESPONSE_SIZE> response{};
  int length = 0;
  if (TI_SelectCardFolder(cm, response, &length, name) == 0) {
    const int sw = TI_StatusWord(std::span(response.data(), static_cast<std::size_t>(length)));
    // 61 xx is also a success: the card has response bytes waiting.
    if (sw == 0x9000 || sw >> 8 == 0x61) return static_cast<int>(atrLength);
  }
  const uint8_t* aid = starts_with(name, 'F', '4') ? kKmAid : kSignAid;
  // Both identifiers are 7 bytes long, so the one size fits either.
  const int n = TI_TransmitApdu(cm, kSelectByName, sizeof kSignAid, aid, 0, response);
  if (n < 0 || !TI_StatusOk(TI_StatusWord(std::span(response.data(), static_cast<std::size_t>(n)))))
    return -1;
  return static_cast<int>(atrLength);
}

int TI_VerifyCardPin(T_CERTMGR_CONTEXT* cm, const char* pin) {
  if (cm == nullptr || pin == nullptr) return -1;
  const std::size_t length = std::strlen(pin);
  if (length > T_APDU_MAX_DATA) return -1;
  // A short PIN is padded with zero bytes to 8, so "1234" goes out as 31 32 33 34 00 00 00 00; a
  // longer one is sent at its full length.
  std::vector<uint8_t> field(std::max(length, kPinField), 0);
  std::memcpy(field.data(), pin, length);
  int sw = send_verify(cm, 0x01, field);
  // The second reference is tried only when the card does not know the first. Retrying after a
  // wrong PIN could use up another of the card's attempts.
  if (sw == kWrongReference) sw = send_verify(cm, 0x81, field);
  plat::secure_wipe(field.data(), field.size());
  return sw >= 0 && sw >> 8 == 0x90 ? 0 : -1;
}
