// A stand-in for the maker's smart-card library "SmartCard.dll": the card
// files are files of a folder, the PIN is checked on every file call, and
// tests force answers, claim lengths, pull the card and read the call log
// through the SC_STANDIN_ functions.
//
// Answers: 0 success; -1 a missing file; -2 a wrong PIN; -3 no card; -4 a
// buffer too small; -5 a file that cannot be written.
#include "standin_store.h"

namespace {

standin::Store store;
constexpr int kPort = 3;

int get(const char* entry, int port, const char* name, const char* pin, CSSM_DATA* out) {
  int answer = 0;
  if (store.called(entry, std::to_string(port) + " " + name, &answer)) return answer;
  if (!store.present) return -3;
  if (pin == nullptr || store.pin != pin) return -2;
  std::vector<uint8_t> object;
  if (!store.load(name, object)) return -1;
  return store.give(object, out);
}

int put(const char* entry, int port, const char* name, const char* pin, const CSSM_DATA* data) {
  int answer = 0;
  if (store.called(entry, std::to_string(port) + " " + name + " " + std::to_string(data->Length),
                   &answer))
    return answer;
  if (!store.present) return -3;
  if (pin == nullptr || store.pin != pin) return -2;
  return store.save(name, data->Data, data->Length) ? 0 : -5;
}

int change(const char* entry, int port, const char* oldPin, const char* newPin) {
  int answer = 0;
  if (store.called(entry, std::to_string(port), &answer)) return answer;
  if (oldPin == nullptr || newPin == nullptr || store.pin != oldPin) return -2;
  store.pin = newPin;
  return 0;
}

}  // namespace

STANDIN_EXPORT int TSC_GetCurComPort(int selector) {
  int answer = 0;
  return store.called("TSC_GetCurComPort", std::to_string(selector), &answer) ? answer : kPort;
}
STANDIN_EXPORT int TSC_CheckCard(int port) {
  int answer = 0;
  if (store.called("TSC_CheckCard", std::to_string(port), &answer)) return answer;
  return store.present ? 0 : -3;
}
STANDIN_EXPORT int TSC_GetFile(int port, const char* name, const char* pin, CSSM_DATA* out) {
  return get("TSC_GetFile", port, name, pin, out);
}
STANDIN_EXPORT int TSC_GetFileSign(int port, const char* name, const char* pin, CSSM_DATA* out) {
  return get("TSC_GetFileSign", port, name, pin, out);
}
STANDIN_EXPORT int TSC_GetFileKM(int port, const char* name, const char* pin, CSSM_DATA* out) {
  return get("TSC_GetFileKM", port, name, pin, out);
}
STANDIN_EXPORT int TSC_PutFile(int port, const char* name, const char* pin, const CSSM_DATA* data) {
  return put("TSC_PutFile", port, name, pin, data);
}
STANDIN_EXPORT int TSC_PutFileSign(int port, const char* name, const char* pin,
                                   const CSSM_DATA* data) {
  return put("TSC_PutFileSign", port, name, pin, data);
}
STANDIN_EXPORT int TSC_PutFileKM(int port, const char* name, const char* pin,
                                 const CSSM_DATA* data) {
  return put("TSC_PutFileKM", port, name, pin, data);
}
STANDIN_EXPORT int TSC_ChangePassword(int port, const char* oldPin, const char* newPin) {
  return change("TSC_ChangePassword", port, oldPin, newPin);
}
#ifndef SC_STANDIN_WITHOUT_CHANGE_EX
STANDIN_EXPORT int TSC_ChangePasswordEX(int port, const char* oldPin, const char* newPin) {
  return change("TSC_ChangePasswordEX", port, oldPin, newPin);
}
#endif

STANDIN_HOOKS(SC_STANDIN_, store)
