// The channel's operations at the interface: secureChannel, and the key
// rules of the symmetric methods. Every key here is the calling object's
// own: another page object in the process never reads it or plants one.
#include <cstring>

#include "control/channel/key_exchange.h"
#include "control/crypto/op_result.h"
#include "control/crypto/symmetric_ops.h"
#include "control/operations.h"

namespace {

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// The key text of a symmetric method: the caller's, else the last key this
// object made; never a key of another object or one configured for all.
const char* method_key(AxControl* c, const char* key) {
  if (given(key)) return key;
  return c->sessionKey[0] != '\0' ? c->sessionKey : nullptr;
}

}  // namespace

char* AxGenSymmetricKey(AxControl* c, const char* cipherName) {
  char* text = AxNewSymmetricKey(c, cipherName);
  if (text != nullptr) AxSetObjectKey(c->sessionKey, text);
  return text;
}

char* AxChannelSymmEncrypt(AxControl* c, const char* cipherName, const char* key, const char* data) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const char* text = method_key(c, key);
  if (text == nullptr) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  return AxSymmEncrypt(c, cipherName, text, data, 1);
}

char* AxChannelSymmDecrypt(AxControl* c, const char* cipherName, const char* key, const char* data) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const char* text = method_key(c, key);
  if (text == nullptr) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  return AxSymmDecrypt(c, cipherName, text, data, 1);
}

// Encryption runs only under a key this object agreed with this URL's
// server (a new exchange when there is none); decryption only under the
// agreed key. No other key is ever used in their place.
char* AxSecureChannel(AxControl* c, const char* url, const char* data, const char* flag) {
  if (!given(url) || !given(flag)) return nullptr;
  const bool agreed = c->channelKey[0] != '\0' && c->channelAlg[0] != '\0' &&
                      std::strcmp(url, c->channelUrl) == 0;
  if (std::strstr(flag, "ENC") != nullptr) {
    if (!agreed && AxGenSecureChannel(c, url) != 0) return nullptr;
    return AxSymmEncrypt(c, c->channelAlg, c->channelKey, data, 1);
  }
  if (std::strstr(flag, "DEC") != nullptr) {
    if (!agreed) return nullptr;
    return AxSymmDecrypt(c, c->channelAlg, c->channelKey, data, 1);
  }
  return nullptr;
}
