// A stand-in for the maker's USB-token library "TravoSKey.dll": the four
// objects are files of a folder, the PIN is checked on every object call,
// and tests force answers, claim lengths, pull the token and read the call
// log through the KEY_STANDIN_ functions.
//
// Answers: 0 success; -1 a missing object, a wrong PIN or no token; -4 a
// buffer too small; -5 an object that cannot be written.
#include "standin_store.h"

namespace {
standin::Store store;
}  // namespace

STANDIN_EXPORT int Key_GetFile(const char* name, const char* pin, CSSM_DATA* out) {
  int answer = 0;
  if (store.called("Key_GetFile", name, &answer)) return answer;
  std::vector<uint8_t> object;
  if (!store.present || pin == nullptr || store.pin != pin || !store.load(name, object)) return -1;
  return store.give(object, out);
}
STANDIN_EXPORT int Key_PutFile(const char* name, const char* pin, const CSSM_DATA* data) {
  int answer = 0;
  if (store.called("Key_PutFile", std::string(name) + " " + std::to_string(data->Length), &answer))
    return answer;
  if (!store.present || pin == nullptr || store.pin != pin) return -1;
  return store.save(name, data->Data, data->Length) ? 0 : -5;
}
STANDIN_EXPORT int Key_ChangePassword(const char* oldPin, const char* newPin) {
  int answer = 0;
  if (store.called("Key_ChangePassword", "", &answer)) return answer;
  if (oldPin == nullptr || newPin == nullptr || store.pin != oldPin) return -1;
  store.pin = newPin;
  return 0;
}
STANDIN_EXPORT int Key_CheckCard() {
  int answer = 0;
  if (store.called("Key_CheckCard", "", &answer)) return answer;
  return store.present ? 0 : -1;
}

STANDIN_HOOKS(KEY_STANDIN_, store)
