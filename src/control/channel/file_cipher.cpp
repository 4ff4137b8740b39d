// FileEncipher and FileDecipher: a file encrypted under a named cipher and
// key text into "<path>.enc" (a fresh IV, then the ciphertext in CBC with
// PKCS#5 padding), and such a file decrypted back. The page names the file;
// the person is asked before it is read, with both files shown.
#include <cstring>
#include <optional>
#include <string>

#include "control/crypto/algorithm_names.h"
#include "control/crypto/op_result.h"
#include "control/crypto/symmetric_ops.h"
#include "control/message_box.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "control/page/page_request.h"
#include "control/page/page_texts.h"
#include "env/result.h"
#include "foundation/facade/random.h"
#include "foundation/text/files.h"

namespace {

constexpr char kEncryptingText[] =
    "\xc6\xc4\xc0\xcf\xc0\xbb \xbe\xcf\xc8\xa3\xc8\xad \xc7\xcf\xbf\xa9 \xc0\xfa\xc0\xe5\xc1\xdf\xc0\xd4\xb4\xcf\xb4\xd9....";
constexpr char kEncSuffix[] = ".enc";

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// Where the plaintext of "<name>.enc" goes: "<name>"; of another name,
// "<name>.dec".
std::string plain_path(const std::string& path) {
  const std::size_t n = sizeof kEncSuffix - 1;
  if (path.size() > n && path.compare(path.size() - n, n, kEncSuffix) == 0) return path.substr(0, path.size() - n);
  return path + ".dec";
}

// The caller's key text, else the last key this object made; never one of
// another object, nor a built-in one, which would only look like
// protection.
const char* file_key(AxControl* c, const char* key) {
  if (given(key)) return key;
  return c->sessionKey[0] != '\0' ? c->sessionKey : nullptr;
}

// The file and what is written from it, judged and put to the person.
// 0 with both full forms; 110001 refused; -1 declined.
int confirm_files(T_CONTEXT* ctx, const char* action, const char* path, bool encrypting,
                  std::string* in, std::string* out) {
  AxPageRequest request(ctx, action);
  const std::optional<std::string> read = request.read(path);
  if (!read) return AXERR_INVALID_INPUT;
  const std::string derived = encrypting ? *read + kEncSuffix : plain_path(*read);
  const std::optional<std::string> written = request.write(derived.c_str());
  if (!written) return AXERR_INVALID_INPUT;
  if (const int answer = request.confirm(); answer != 0) return answer;
  *in = *read;
  *out = *written;
  return 0;
}

int encipher(T_CONTEXT* ctx, const char* cipherName, const char* key, const std::string& path,
             const std::string& output) {
  const auto cipher = AxCipherByName(cipherName);
  if (!cipher) return 30008;
  OwnedData plain(ctx), iv(ctx), sealed(ctx), out(ctx);
  if (const int rc = T_ReadFile(ctx, path.c_str(), &plain.data); rc != T_OK) return rc;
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
  return T_WriteFile(ctx, output.c_str(), &out.data);
}

int decipher(T_CONTEXT* ctx, const char* cipherName, const char* key, const std::string& path,
             const std::string& output) {
  const auto cipher = AxCipherByName(cipherName);
  if (!cipher) return 30008;
  OwnedData file(ctx), plain(ctx);
  if (const int rc = T_ReadFile(ctx, path.c_str(), &file.data); rc != T_OK) return rc;
  const auto ivBytes = static_cast<uint32_t>(cipher->ivBytes);
  if (file.data.Length <= ivBytes) return 30033;
  const CSSM_DATA iv{ivBytes, file.data.Data};
  const CSSM_DATA sealed{file.data.Length - ivBytes, file.data.Data + ivBytes};
  if (const int rc = AxSymmetricCrypt(ctx, false, cipherName, key, 1, &sealed, &plain.data, &iv); rc != T_OK)
    return rc;
  return T_WriteFile(ctx, output.c_str(), &plain.data);
}

}  // namespace

char* AxFileEncipher(AxControl* c, const char* cipherName, const char* key, const char* filePath) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const char* keyText = file_key(c, key);
  if (!given(filePath) || keyText == nullptr) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  std::string in, out;
  if (const int rc = confirm_files(ctx, kAxActionFileEncrypt, filePath, true, &in, &out); rc != 0)
    return AxStoreText(c, ctx, rc, nullptr);
  AxShowWaitDlg(c, kEncryptingText);
  const int rc = encipher(ctx, cipherName, keyText, in, out);
  AxCloseWaitDlg(c);
  return AxStoreText(c, ctx, rc, nullptr);
}

char* AxFileDecipher(AxControl* c, const char* cipherName, const char* key, const char* filePath) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const char* keyText = file_key(c, key);
  if (!given(filePath) || keyText == nullptr) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  std::string in, out;
  if (const int rc = confirm_files(ctx, kAxActionFileDecrypt, filePath, false, &in, &out); rc != 0)
    return AxStoreText(c, ctx, rc, nullptr);
  return AxStoreText(c, ctx, decipher(ctx, cipherName, keyText, in, out), nullptr);
}
