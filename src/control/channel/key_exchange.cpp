#include "control/channel/key_exchange.h"

#include <chrono>
#include <cstring>
#include <string>

#include "control/channel/channel_cipher.h"
#include "control/channel/kex_text.h"
#include "control/crypto/algorithm_names.h"
#include "control/crypto/crypto_settings.h"
#include "control/crypto/op_result.h"
#include "control/crypto/symmetric_ops.h"
#include "control/owned_data.h"
#include "env/result.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/signature.h"
#include "foundation/text/base64.h"
#include "foundation/x509/host_name.h"
#include "plat/http.h"
#include "plat/secure.h"
#include "services/validate/validate_front.h"

namespace {

constexpr auto kHttpWait = std::chrono::seconds(60);
constexpr int kRsaPublicEncrypt = 2;
constexpr int kDecodeFailed = 20010;

AxServerCertValidator validator = T_ValidateCert;

// One GET; a transport failure is tried once more, as a failed request is.
int http_step(AxControl* c, const std::string& request) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const plat::HttpResponse r = plat::http_get(request, kHttpWait);
    if (r.result == plat::HttpStatus::kBadUrl || r.result == plat::HttpStatus::kUnsupported) return 1;
    if (r.result != plat::HttpStatus::kOk) continue;
    if (r.status != 200) return 1;
    if (c != nullptr) {
      const std::string answer(r.body.begin(), r.body.end());
      AxParseKexResponse(c, answer.c_str());
    }
    return 0;
  }
  return 1;
}

std::string text_of(char* block) {
  std::string s = block != nullptr ? block : "";
  T_Free(nullptr, block);
  return s;
}

// What step 1 changes in the object, put back when the exchange fails.
class ObjectFields {
 public:
  explicit ObjectFields(AxControl* c) : c_(c) {
    std::memcpy(alg_, c->channelAlg, sizeof alg_);
    cert_ = c->serverCertText;
    c->serverCertText = nullptr;
  }
  ~ObjectFields() {
    if (kept_) {
      T_Free(nullptr, cert_);
      return;
    }
    std::memcpy(c_->channelAlg, alg_, sizeof alg_);
    T_Free(nullptr, c_->serverCertText);
    c_->serverCertText = cert_;
  }
  void keep() { kept_ = true; }

 private:
  AxControl* c_;
  char alg_[AX_CHANNEL_ALG_SIZE];
  char* cert_;
  bool kept_ = false;
};

bool pinned(T_CONTEXT* ctx, const CSSM_DATA& cert) {
  const std::string& pin = AxCryptoConfig().channelPinnedCert;
  if (pin.empty()) return false;
  OwnedData bytes(ctx);
  return T_Base64Decode(ctx, pin.c_str(), &bytes.data) == T_OK && bytes.data.Length == cert.Length &&
         std::memcmp(bytes.data.Data, cert.Data, cert.Length) == 0;
}

// A pinned certificate stands as it is; any other must validate for
// encryption and name the URL's host.
int check_server_cert(T_CONTEXT* ctx, const CSSM_DATA& cert, const std::string& host) {
  if (pinned(ctx, cert)) return T_OK;
  if (const int rc = validator(ctx, &cert, T_USAGE_ENCRYPTION); rc != T_OK) return rc;
  return T_CertNamesHost(ctx, &cert, host.c_str());
}

// The key text's bytes under the server's public key, in Base64.
int wrap_key(T_CONTEXT* ctx, const CSSM_DATA& cert, const char* keyText, std::string* out) {
  OwnedData key(ctx), publicKey(ctx), wrapped(ctx), text(ctx);
  if (T_Base64Decode(ctx, keyText, &key.data) != T_OK) return kDecodeFailed;
  if (const int rc = T_GetCertPublicKey(ctx, &cert, &publicKey.data); rc != T_OK) return rc;
  if (const int rc = T_RSA_PublicEncrypt(ctx, &publicKey.data, &key.data, &wrapped.data, kRsaPublicEncrypt);
      rc != T_OK)
    return rc;
  if (const int rc = T_Base64Encode(ctx, &wrapped.data, &text.data); rc != T_OK) return rc;
  *out = reinterpret_cast<const char*>(text.data.Data);
  return T_OK;
}

struct WipedText {
  char* text = nullptr;
  ~WipedText() {
    if (text != nullptr) plat::secure_wipe(text, std::strlen(text));
    T_Free(nullptr, text);
  }
};

}  // namespace

void AxSetServerCertValidator(AxServerCertValidator v) { validator = v != nullptr ? v : T_ValidateCert; }

int AxKexRequestCert(AxControl* c, const char* url) {
  if (url == nullptr || url[0] == '\0') return 1;
  return http_step(c, std::string(url) + "?TRAVO_KEX_REQ=1");
}

int AxKexSendKey(AxControl* c, const char* url, const char* encKey, const char* checksum) {
  if (url == nullptr || url[0] == '\0') return 1;
  // Every value goes into the URL encoded, the cipher's name as well.
  const std::string request = std::string(url) + "?TRAVO_KEX_REQ=2&ALGO=" +
                              text_of(AxUrlEncode(c->channelAlg)) + "&ENCKEY=" + (encKey ? encKey : "") +
                              "&CHECKSUM=" + (checksum ? checksum : "");
  // The answer to step 2 changes nothing: the cipher was agreed in step 1.
  return http_step(nullptr, request);
}

void AxSetObjectKey(char (&field)[AX_KEY_TEXT_SIZE], const char* text) {
  plat::secure_wipe(field, sizeof field);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, sizeof field - 1));
}

int AxGenSecureChannel(AxControl* c, const char* url) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return 1;
  plat::HttpUrl parts;
  if (url == nullptr || !plat::parse_http_url(url, &parts) || std::strlen(url) >= sizeof c->channelUrl)
    return 1;
  ObjectFields saved(c);
  if (AxKexRequestCert(c, url) != 0) return 1;
  // The first answer is not authenticated: a weaker cipher it names is
  // refused, never taken.
  if (c->serverCertText == nullptr || !AxChannelCipherAccepted(c->channelAlg)) return 1;

  OwnedData cert(ctx);
  if (T_Base64Decode(ctx, c->serverCertText, &cert.data) != T_OK) return AxStore(c, ctx, kDecodeFailed), 1;
  if (const int rc = check_server_cert(ctx, cert.data, parts.host); rc != T_OK) return AxStore(c, ctx, rc), 1;

  WipedText keyText, checksum;
  keyText.text = AxNewSymmetricKey(c, c->channelAlg);
  if (keyText.text == nullptr) return 1;
  std::string wrapped;
  if (const int rc = wrap_key(ctx, cert.data, keyText.text, &wrapped); rc != T_OK) return AxStore(c, ctx, rc), 1;
  // The server opens this with the key it unwrapped and compares the text.
  checksum.text = AxSymmEncrypt(c, c->channelAlg, keyText.text, AxCryptoConfig().channelConfirmText.c_str(), 1);
  if (checksum.text == nullptr) return 1;
  const std::string encKey = text_of(AxUrlEncode(wrapped.c_str()));
  const std::string check = text_of(AxUrlEncode(checksum.text));
  if (AxKexSendKey(c, url, encKey.c_str(), check.c_str()) != 0) return 1;

  // The key is this object's and this server's: no other page object and
  // no other origin ever sees it.
  saved.keep();
  std::memset(c->channelUrl, 0, sizeof c->channelUrl);
  std::memcpy(c->channelUrl, url, std::strlen(url));
  AxSetObjectKey(c->channelKey, keyText.text);
  AxSetObjectKey(c->sessionKey, keyText.text);
  AxStore(c, ctx, T_OK);
  return 0;
}
