// The channel's operations at the interface: secureChannel, and the
// session-key rules of the symmetric workers.
#include <cstring>

#include "control/channel/key_exchange.h"
#include "control/channel/session_record.h"
#include "control/crypto/crypto_settings.h"
#include "control/crypto/op_result.h"
#include "control/crypto/symmetric_ops.h"
#include "control/operations.h"

namespace {

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// The key text of a symmetric worker: the caller's, else the process's
// session key, else the published one, else the configured default, which
// then becomes the process's session key.
const char* worker_key(AxControl* c, const char* key) {
  if (given(key)) return key;
  if (AxSessionKeyText()[0] == '\0') AxGetSessionKey(c);
  if (AxSessionKeyText()[0] == '\0') AxSetSessionKeyText(AxCryptoConfig().channelDefaultKey.c_str());
  return AxSessionKeyText();
}

}  // namespace

char* AxGenSymmetricKey(AxControl* c, const char* cipherName) {
  char* text = AxNewSymmetricKey(c, cipherName);
  AxSetSessionKeyText(text);
  AxPutSessionKey(c);
  return text;
}

char* AxChannelSymmEncrypt(AxControl* c, const char* cipherName, const char* key, const char* data) {
  if (AxToolkitContextOrReport(c) == nullptr) return nullptr;
  return AxSymmEncrypt(c, cipherName, worker_key(c, key), data, 1);
}

char* AxChannelSymmDecrypt(AxControl* c, const char* cipherName, const char* key, const char* data) {
  if (AxToolkitContextOrReport(c) == nullptr) return nullptr;
  return AxSymmDecrypt(c, cipherName, worker_key(c, key), data, 1);
}

// Encryption runs only under a key agreed with this URL's server (a new
// exchange when there is none); decryption only under the agreed key. No
// stale or built-in key is ever used in their place.
char* AxSecureChannel(AxControl* c, const char* url, const char* data, const char* flag) {
  if (!given(url) || !given(flag)) return nullptr;
  if (std::strstr(flag, "ENC") != nullptr) {
    AxGetSessionKey(c);
    if (AxSessionKeyText()[0] == '\0' || c->channelAlg[0] == '\0' || std::strcmp(url, c->channelUrl) != 0) {
      if (AxGenSecureChannel(c, url) != 0) return nullptr;
    }
    return AxSymmEncrypt(c, c->channelAlg, AxSessionKeyText(), data, 1);
  }
  if (std::strstr(flag, "DEC") != nullptr) {
    AxGetSessionKey(c);
    if (AxSessionKeyText()[0] == '\0' || c->channelAlg[0] == '\0') return nullptr;
    return AxSymmDecrypt(c, c->channelAlg, AxSessionKeyText(), data, 1);
  }
  return nullptr;
}
