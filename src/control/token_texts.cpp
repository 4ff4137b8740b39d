// The token workers: no operation of their own, the token texts the PKCS#11
// layer keeps.
//
// The kept fields are CK_TOKEN_INFO's: 16 blank-padded characters with no
// terminating zero. They are copied into terminated process-wide texts here,
// so a page never reads past the field into the counters behind it.
#include <cstddef>
#include <cstring>

#include "control/operations.h"
#include "storage/token/token_handling.h"

namespace {

constexpr std::size_t kTokenFieldLength = 16;

// The field up to its first zero byte, at most its 16 characters.
std::size_t field_length(const char* field) {
  const void* zero = std::memchr(field, 0, kTokenFieldLength);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                         : kTokenFieldLength;
}

}  // namespace

// The first space-separated word of the serial: the padding and anything a
// maker put after a blank are not part of the number.
const char* AxGetTokenSerial(AxControl*) {
  static char serial[kTokenFieldLength + 1];
  const char* field = T_GetPkcs11TokenSerial();
  const std::size_t n = field_length(field);
  std::size_t start = 0;
  while (start < n && field[start] == ' ') ++start;
  std::size_t end = start;
  while (end < n && field[end] != ' ') ++end;
  std::memcpy(serial, field + start, end - start);
  serial[end - start] = '\0';
  return serial;
}

// The model without its blank padding.
const char* AxGetTokenModel(AxControl*) {
  static char model[kTokenFieldLength + 1];
  const char* field = T_GetPkcs11TokenModel();
  std::size_t n = field_length(field);
  while (n > 0 && field[n - 1] == ' ') --n;
  std::memcpy(model, field, n);
  model[n] = '\0';
  return model;
}

int AxTokenInit(AxControl*) { return T_ResetPkcs11Token(); }
