// The trial methods: signatures made and checked with fresh key pairs whose
// public halves are kept in files, and a key file decrypted or encrypted
// under a typed password. They leave their code in the toolkit context only.
#include <cstring>
#include <string>

#include "control/crypto/crypto_settings.h"
#include "control/errors.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "control/select/dialog_seam.h"
#include "env/result.h"
#include "foundation/facade/pk_algorithm.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/signature.h"
#include "foundation/text/base64.h"
#include "foundation/text/files.h"
#include "plat/secure.h"
#include "storage/keys/pbe_private_key.h"

namespace {

constexpr int kNoMemory = 20006;
constexpr int kEncodeFailed = 20009;
constexpr int kDecodeFailed = 20010;
constexpr int kNoCertMgr = 70000;
constexpr int kBadFile = 70001;
constexpr int kPbeSha1Seed = 7;
constexpr int kPbeDefault = 8;

struct Family {
  int pkAlg;      // key-pair code
  int sha1Code;   // signature code for "SHA1"
  int otherCode;  // for any other digest name
};
constexpr Family kRsa{2, 2, 6};
constexpr Family kKcdsa{4, 4, 5};

int signature_code(const Family& f, const char* digestName) {
  return digestName != nullptr && std::strcmp(digestName, "SHA1") == 0 ? f.sha1Code : f.otherCode;
}

CSSM_DATA text_bytes(const char* text) {
  const char* t = text != nullptr ? text : "";
  return {static_cast<uint32_t>(std::strlen(t)), reinterpret_cast<uint8_t*>(const_cast<char*>(t))};
}

char* fail(T_CONTEXT* ctx, int code) {
  TI_SetResult(ctx, code);
  return nullptr;
}

char* base64_of(T_CONTEXT* ctx, const CSSM_DATA& bytes) {
  OwnedData text(ctx);
  const int rc = T_Base64Encode(ctx, &bytes, &text.data);
  if (rc != T_OK) return fail(ctx, rc == kNoMemory ? kNoMemory : kEncodeFailed);
  TI_SetResult(ctx, T_OK);
  return text.release_text();
}

char* copy_text(T_CONTEXT* ctx, const char* text) {
  const CSSM_DATA bytes = text_bytes(text);
  auto* copy = static_cast<char*>(T_Alloc(ctx, 1, bytes.Length));
  if (copy == nullptr) return fail(ctx, kNoMemory);
  std::memcpy(copy, bytes.Data, bytes.Length);
  TI_SetResult(ctx, T_OK);
  return copy;
}

char* sign_gen(const Family& f, int bits, const char* digestName, const char* data) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return nullptr;
  const AxCryptoSettings& s = AxCryptoConfig();
  OwnedData pub(ctx), priv(ctx), params(ctx), signature(ctx);
  if (const int rc = T_GenerateKeyPair(ctx, f.pkAlg, bits, &pub.data, &priv.data, &params.data); rc != T_OK)
    return fail(ctx, rc);
  const bool kcdsa = f.pkAlg == kKcdsa.pkAlg;
  if (const int rc = T_WriteFile(ctx, (kcdsa ? s.kcdsaPublicKeyFile : s.rsaPublicKeyFile).c_str(), &pub.data);
      rc != T_OK)
    return fail(ctx, rc);
  if (kcdsa) {
    if (const int rc = T_WriteFile(ctx, s.kcdsaParamFile.c_str(), &params.data); rc != T_OK) return fail(ctx, rc);
  }
  const CSSM_DATA in = text_bytes(data);
  if (const int rc = T_SignData(ctx, signature_code(f, digestName), 0, &params.data, &priv.data, nullptr, &in,
                                &signature.data);
      rc != T_OK)
    return fail(ctx, rc);
  if (kcdsa) {
    if (const int rc = T_WriteFile(ctx, s.kcdsaSignatureFile.c_str(), &signature.data); rc != T_OK)
      return fail(ctx, rc);
  }
  return base64_of(ctx, signature.data);
}

char* verify_gen(const Family& f, const char* digestName, const char* signatureText, const char* data) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return nullptr;
  const AxCryptoSettings& s = AxCryptoConfig();
  const bool kcdsa = f.pkAlg == kKcdsa.pkAlg;
  OwnedData signature(ctx), pub(ctx), params(ctx);
  if (T_Base64DecodeStrict(ctx, signatureText != nullptr ? signatureText : "", &signature.data) != T_OK)
    return fail(ctx, kDecodeFailed);
  if (const int rc = T_ReadFile(ctx, (kcdsa ? s.kcdsaPublicKeyFile : s.rsaPublicKeyFile).c_str(), &pub.data);
      rc != T_OK)
    return fail(ctx, rc);
  if (kcdsa) {
    if (const int rc = T_ReadFile(ctx, s.kcdsaParamFile.c_str(), &params.data); rc != T_OK) return fail(ctx, rc);
  }
  const CSSM_DATA in = text_bytes(data);
  if (const int rc = T_VerifyData(ctx, signature_code(f, digestName), 0, &params.data, &pub.data, &in,
                                  &signature.data);
      rc != T_OK)
    return fail(ctx, rc);
  return copy_text(ctx, data);
}

// The key file named by the caller, before any prompt: 70000 without the
// certificate manager, 70001 empty or unreadable.
int read_key_file(T_CONTEXT* ctx, const char* path, OwnedData* out) {
  if (ctx->certMgrCtx == nullptr) return kNoCertMgr;
  if (path == nullptr || path[0] == '\0' || T_ReadFile(ctx, path, &out->data) != T_OK ||
      out->data.Length == 0)
    return kBadFile;
  return T_OK;
}

// The password from the prompt (mode 4); false when cancelled.
bool ask_password(AxPasswordRun* run) {
  run->mode = AX_PW_CERT;
  return AxCurrentDialogs().password(*run) == AX_END_OK;
}

}  // namespace

char* AxRSASignGen(int modulusBits, const char* digestName, const char* data) {
  return sign_gen(kRsa, modulusBits, digestName, data);
}

char* AxKCDSASignGen(int modulusBits, const char* digestName, const char* data) {
  return sign_gen(kKcdsa, modulusBits, digestName, data);
}

char* AxRSAVerifyGen(const char* digestName, const char* signature, const char* data) {
  return verify_gen(kRsa, digestName, signature, data);
}

char* AxKCDSAVerify(const char* digestName, const char* signature, const char* data) {
  return verify_gen(kKcdsa, digestName, signature, data);
}

int AxDecryptPrikey(const char* keyPath, const char*) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  OwnedData encrypted(ctx), key(ctx), random(ctx);
  if (const int rc = read_key_file(ctx, keyPath, &encrypted); rc != T_OK) return TI_SetResult(ctx, rc);
  // Writing a private key in the clear is the configuration's choice, never
  // a page's: without it the method stops before the password is asked.
  const AxCryptoSettings& s = AxCryptoConfig();
  if (!s.allowPlainKeyExport) return TI_SetResult(ctx, kBadFile);
  AxPasswordRun run;
  if (!ask_password(&run)) return TI_SetResult(ctx, AXERR_USER_CANCEL);
  if (const int rc = T_PBE_DecryptPrivateKey(ctx, run.text, &encrypted.data, &key.data, &random.data);
      rc != T_OK)
    return TI_SetResult(ctx, rc);
  if (const int rc = T_WriteFile(ctx, s.decryptedKeyFile.c_str(), &key.data); rc != T_OK)
    return TI_SetResult(ctx, rc);
  if (const int rc = T_WriteFile(ctx, s.vidRandomFile.c_str(), &random.data); rc != T_OK)
    return TI_SetResult(ctx, rc);
  return TI_SetResult(ctx, T_OK);
}

int AxEncryptPrikey(const char* keyPath, const char* algName) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  OwnedData key(ctx), random(ctx), encrypted(ctx);
  if (const int rc = read_key_file(ctx, keyPath, &key); rc != T_OK) return TI_SetResult(ctx, rc);
  const AxCryptoSettings& s = AxCryptoConfig();
  // R is optional: a key without one is protected without the attribute.
  const bool withRandom = T_ReadFile(ctx, s.vidRandomFile.c_str(), &random.data) == T_OK;
  AxPasswordRun run;
  if (!ask_password(&run)) return TI_SetResult(ctx, AXERR_USER_CANCEL);
  const int pbe = algName != nullptr && std::strcmp(algName, "PBE_ENCALGO_SHA1SEED") == 0 ? kPbeSha1Seed
                                                                                         : kPbeDefault;
  if (const int rc = T_PBE_EncryptPrivateKey(ctx, pbe, run.text, withRandom ? &random.data : nullptr,
                                             &key.data, &encrypted.data);
      rc != T_OK)
    return TI_SetResult(ctx, rc);
  if (const int rc = T_WriteFile(ctx, s.encryptedKeyFile.c_str(), &encrypted.data); rc != T_OK)
    return TI_SetResult(ctx, rc);
  return TI_SetResult(ctx, T_OK);
}
