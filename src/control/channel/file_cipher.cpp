// FileEncipher and FileDecipher: a file encrypted under a named cipher and
// key text into "<path>.enc" (a fresh IV, then the ciphertext in CBC with
// PKCS#5 padding), and such a file decrypted back.
#include <cstring>
#include <string>

#include "control/channel/session_record.h"
#include "control/crypto/algorithm_names.h"
#include "control/crypto/op_result.h"
#include "control/crypto/symmetric_ops.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "env/result.h"
#include "foundation/facade/random.h"
#include "foundation/text/files.h"

namespace {

constexpr char kEncryptingText[] =
    "\xc6\xc4\xc0\xcf\xc0\xbb \xbe\xcf\xc8\xa3\xc8\xad \xc7\xcf\xbf\xa9 \xc0\xfa\xc0\xe5\xc1\xdf\xc0\xd4\xb4\xcf\xb4\xd9....";
constexpr char kEncSuffix[] = ".enc";

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// The caller's key text, else the session key of the channel; never the
// built-in default, which would only look like protection.
const char* file_key(AxControl* c, const char* key) {
  if (given(key)) return key;
  if (AxSessionKeyText()[0] == '\0') AxGetSessionKey(c);
  return AxSessionKeyText()[0] != '\0' ? AxSessionKeyText() : nullptr;
}

// Where the plaintext of "<name>.enc" goes: "<name>"; of another name,
// "<name>.dec".
std::string plain_path(const std::string& path) {
  const std::size_t n = sizeof kEncSuffix - 1;
  if (path.size() > n && path.compare(path.size() - n, n, kEncSuffix) == 0) return path.substr(0, path.size() - n);
  return path + ".dec";
}

int encipher(T_CONTEXT* ctx, const char* cipherName, const char* key, const char* path) {
  const auto cipher = AxCipherByName(cipherName);
  if (!cipher) return 30008;
  OwnedData plain(ctx), iv(ctx), sealed(ctx), out(ctx);
  if (const int rc = T_ReadFile(ctx, path, &plain.data); rc != T_OK) return rc;
  if (const int rc = T_GenerateRandom(ctx, T_RANDOM_DES, static_cast<uint32_t>(cipher->ivBytes), &iv.data);
      rc != T_OK)
    return rc < 0 ? 30002 : rc;
  if (const int rc = AxSymmetricCrypt(ctx, true, cipherName, key, 1, &plain.data, &sealed.data, &iv.data);
      rc != T_OK)
    return rc;
  out.data.Length = iv.data.Length + sealed.data.Length;
  out.data.Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, out.data.Length));
  if (out.data.Data == nullptr) return 20006;
  std::memcpy(out.data.Data, iv.data.Data, iv.data.Length);
  std::memcpy(out.data.Data + iv.data.Length, sealed.data.Data, sealed.data.Length);
  return T_WriteFile(ctx, (std::string(path) + kEncSuffix).c_str(), &out.data);
}

int decipher(T_CONTEXT* ctx, const char* cipherName, const char* key, const char* path) {
  const auto cipher = AxCipherByName(cipherName);
  if (!cipher) return 30008;
  OwnedData file(ctx), plain(ctx);
  if (const int rc = T_ReadFile(ctx, path, &file.data); rc != T_OK) return rc;
  const auto ivBytes = static_cast<uint32_t>(cipher->ivBytes);
  if (file.data.Length <= ivBytes) return 30033;
  const CSSM_DATA iv{ivBytes, file.data.Data};
  const CSSM_DATA sealed{file.data.Length - ivBytes, file.data.Data + ivBytes};
  if (const int rc = AxSymmetricCrypt(ctx, false, cipherName, key, 1, &sealed, &plain.data, &iv); rc != T_OK)
    return rc;
  return T_WriteFile(ctx, plain_path(path).c_str(), &plain.data);
}

}  // namespace

char* AxFileEncipher(AxControl* c, const char* cipherName, const char* key, const char* filePath) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const char* keyText = file_key(c, key);
  if (!given(filePath) || keyText == nullptr) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  AxShowWaitDlg(c, kEncryptingText);
  const int rc = encipher(ctx, cipherName, keyText, filePath);
  AxCloseWaitDlg(c);
  return AxStoreText(c, ctx, rc, nullptr);
}

char* AxFileDecipher(AxControl* c, const char* cipherName, const char* key, const char* filePath) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const char* keyText = file_key(c, key);
  if (!given(filePath) || keyText == nullptr) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  return AxStoreText(c, ctx, decipher(ctx, cipherName, keyText, filePath), nullptr);
}
