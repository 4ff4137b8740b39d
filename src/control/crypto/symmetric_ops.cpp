/*
 * Encrypts and decrypts byte blocks and Base64 texts with symmetric ciphers in CBC mode, and makes
 * new keys. Both text functions go through AxSymmetricCrypt, which fills a CallKey from the
 * caller's key text or, when there is none, from the toolkit's session key, and then calls the
 * facade. AxNewSymmetricKey sets that session key and the content cipher, so it prepares later
 * calls that pass no key. The text functions store their outcome through AxStoreText, while
 * AxSymmetricCrypt returns its code and records it through TI_SetResult.
 */
#include "control/crypto/symmetric_ops.h"

#include <cstring>
#include <vector>

#include "control/crypto/algorithm_names.h"
#include "control/crypto/op_result.h"
#include "control/owned_data.h"
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/symmetric.h"
#include "foundation/text/base64.h"
#include "plat/secure.h"
#include "services/cms/cms_options.h"
#include "services/cms/session_key.h"

namespace {

constexpr int kUnknownCipher = 30008;
constexpr int kNoMemory = 20006;
constexpr int kEncodeFailed = 20009;
constexpr int kDecodeFailed = 20010;
constexpr int kEncryptFailed = 30032;
constexpr int kDecryptFailed = 30033;
// A plain key text gives at most this many characters of key material.
constexpr std::size_t kPlainKeyMaterial = 32;

// The key and IV a call runs under, with the blocks that hold them.
struct CallKey {
  explicit CallKey(T_CONTEXT* ctx) : material(ctx), sessionIv(ctx) {}
  OwnedData material;  // key text bytes, or the session key
  OwnedData sessionIv;
  // Its key and iv point into the blocks above, or iv into a caller's buffer, so param is usable
  // only while those live.
  T_CIPHER_PARAM param{};
};

// Splits one run of bytes: the key comes first, the IV straight after it, and bytes beyond both
// are ignored. For a cipher with a 16-byte key and a 16-byte IV, need is 32 and the IV starts at
// offset 16.
int key_from_text(T_CONTEXT* ctx, const char* cipherName, const char* keyText, bool base64,
                  CallKey* out) {
  const auto cipher = AxCipherByName(cipherName);
  if (!cipher) return kUnknownCipher;
  if (base64) {
    if (T_Base64DecodeStrict(ctx, keyText, &out->material.data) != T_OK) return kDecodeFailed;
  } else {
    // A text of 40 characters gives n = 32, one of 20 gives n = 20. A plain text therefore fails
    // the length check below for a cipher whose key and IV together exceed 32 bytes.
    const std::size_t n = strnlen(keyText, kPlainKeyMaterial);
    out->material.data.Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(n)));
    if (out->material.data.Data == nullptr) return kNoMemory;
    std::memcpy(out->material.data.Data, keyText, n);
    out->material.data.Length = static_cast<uint32_t>(n);
  }
  const uint32_t need = static_cast<uint32_t>(cipher->keyBytes + cipher->ivBytes);
  if (out->material.data.Length < need) return AXERR_INVALID_INPUT;
  out->param = {cipher->code, T_MODE_CBC, 0, cipher->keyBytes, out->material.data.Data,
                cipher->ivBytes, out->material.data.Data + cipher->keyBytes};
  return T_OK;
}

// Key and IV lengths come from the stored blocks, the cipher from the CMS content-cipher option.
// The cipherName given to AxSymmetricCrypt plays no part on this road.
int key_from_session(T_CONTEXT* ctx, CallKey* out) {
  if (const int rc = T_GetSessionKey(ctx, &out->material.data, &out->sessionIv.data); rc != T_OK)
    return rc;
  int contentCipher = 0;
  T_GetCMSOptions(ctx, nullptr, &contentCipher, nullptr, nullptr, nullptr);
  const auto cipher = AxCipherByCode(contentCipher);
  if (!cipher) return kUnknownCipher;
  out->param = {cipher->code,
                T_MODE_CBC,
                0,
                static_cast<int32_t>(out->material.data.Length),
                out->material.data.Data,
                static_cast<int32_t>(out->sessionIv.data.Length),
                out->sessionIv.data.Data};
  return T_OK;
}

char* text_result(AxControl* c, T_CONTEXT* ctx, int rc, OwnedData& text) {
  if (rc != T_OK) return AxStoreText(c, ctx, rc, nullptr);
  return AxStoreText(c, ctx, T_OK, text.release_text());
}

}  // namespace

int AxSymmetricCrypt(T_CONTEXT* ctx, bool encrypt, const char* cipherName, const char* key,
                     int keyIsBase64, const CSSM_DATA* in, CSSM_DATA* out, const CSSM_DATA* iv) {
  CallKey k(ctx);
  const int rc = key != nullptr && key[0] != '\0'
                     ? key_from_text(ctx, cipherName, key, keyIsBase64 != 0, &k)
                     : key_from_session(ctx, &k);
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  // A given IV replaces the one from either source and is borrowed, not copied. A key text must
  // still carry its own IV bytes, since key_from_text has already checked for them.
  if (iv != nullptr) {
    if (static_cast<int32_t>(iv->Length) != k.param.ivLength) return TI_SetResult(ctx, AXERR_INVALID_INPUT);
    k.param.iv = iv->Data;
  }
  const int done = encrypt ? T_SymmetricEncrypt(ctx, &k.param, in, out)
                           : T_SymmetricDecrypt(ctx, &k.param, in, out);
  if (done == T_OK) return TI_SetResult(ctx, T_OK);
  // Running out of memory keeps its own code; other failures become one code per direction.
  return TI_SetResult(ctx, done == kNoMemory ? kNoMemory : encrypt ? kEncryptFailed : kDecryptFailed);
}

char* AxNewSymmetricKey(AxControl* c, const char* cipherName) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const auto cipher = AxCipherByName(cipherName);
  if (!cipher) return AxStoreText(c, ctx, kUnknownCipher, nullptr);
  T_CIPHER_PARAM param{cipher->code, T_MODE_CBC, 0, 0, nullptr, 0, nullptr};
  T_GenSymmetricKey(ctx, &param);
  // The generated blocks get owners before the error check, so that a half-made pair is released
  // on the early return too.
  OwnedData key(ctx), iv(ctx);
  key.data = {static_cast<uint32_t>(param.keyLength), const_cast<uint8_t*>(param.key)};
  iv.data = {static_cast<uint32_t>(param.ivLength), const_cast<uint8_t*>(param.iv)};
  if (ctx->lastError != T_OK || key.data.Data == nullptr || iv.data.Data == nullptr)
    return AxStoreText(c, ctx, ctx->lastError != T_OK ? ctx->lastError : kNoMemory, nullptr);

  // certs, content and wrap are read so that they can be handed back as they were alongside the
  // new cipher code.
  int digest = 0, certs = 0, content = 0, wrap = 0;
  T_GetCMSOptions(ctx, &digest, nullptr, &certs, &content, &wrap);
  T_SetCMSOptions(ctx, 0, cipher->code, certs, content, wrap);
  if (const int rc = T_SetSessionKey(ctx, &key.data, &iv.data); rc != T_OK)
    return AxStoreText(c, ctx, rc, nullptr);

  // Key bytes, then IV bytes, is the layout key_from_text expects, so the returned text works as a
  // key with keyIsBase64 set.
  std::vector<uint8_t> both(key.data.Data, key.data.Data + key.data.Length);
  both.insert(both.end(), iv.data.Data, iv.data.Data + iv.data.Length);
  // The wiper is given the storage's address and size, so both must not grow after this.
  plat::WipeOnExit wipe(both.data(), both.size());
  const CSSM_DATA in{static_cast<uint32_t>(both.size()), both.data()};
  OwnedData text(ctx);
  const int rc = T_Base64Encode(ctx, &in, &text.data);
  return text_result(c, ctx, rc == T_OK ? T_OK : rc == kNoMemory ? kNoMemory : kEncodeFailed, text);
}

char* AxSymmEncrypt(AxControl* c, const char* cipherName, const char* key, const char* data,
                    int keyIsBase64) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const char* text = data != nullptr ? data : "";
  const CSSM_DATA in{static_cast<uint32_t>(std::strlen(text)),
                     reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
  OwnedData cipherText(ctx);
  if (const int rc = AxSymmetricCrypt(ctx, true, cipherName, key, keyIsBase64, &in, &cipherText.data);
      rc != T_OK)
    return AxStoreText(c, ctx, rc, nullptr);
  OwnedData encoded(ctx);
  const int rc = T_Base64Encode(ctx, &cipherText.data, &encoded.data);
  return text_result(c, ctx, rc == T_OK ? T_OK : rc == kNoMemory ? kNoMemory : kEncodeFailed, encoded);
}

char* AxSymmDecrypt(AxControl* c, const char* cipherName, const char* key, const char* data,
                    int keyIsBase64) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  OwnedData cipherText(ctx);
  // Text that is not Base64, or no bytes, is a decoding failure.
  if (T_Base64DecodeStrict(ctx, data != nullptr ? data : "", &cipherText.data) != T_OK || cipherText.data.Length == 0)
    return AxStoreText(c, ctx, kDecodeFailed, nullptr);
  OwnedData plain(ctx);  // the facade's block ends in a zero byte
  const int rc = AxSymmetricCrypt(ctx, false, cipherName, key, keyIsBase64, &cipherText.data, &plain.data);
  return text_result(c, ctx, rc, plain);
}
