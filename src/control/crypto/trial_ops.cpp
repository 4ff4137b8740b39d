// The trial methods: signatures made and checked with fresh key pairs whose
// public halves are kept in files, and a key file decrypted or encrypted
// under a typed password. They leave their code in the toolkit context and
// in the object, so that a page reads a failure as one.
#include <cstring>
#include <optional>
#include <string>

#include "control/crypto/crypto_settings.h"
#include "control/crypto/op_result.h"
#include "control/errors.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "control/page/page_request.h"
#include "control/page/page_texts.h"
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

// The KCDSA sizes of the built-in domain parameters; any other would be
// taken for one of them.
bool is_kcdsa_size(int bits) { return bits == 1024 || bits == 2048; }

int signature_code(const Family& f, const char* digestName) {
  return digestName != nullptr && std::strcmp(digestName, "SHA1") == 0 ? f.sha1Code : f.otherCode;
}

CSSM_DATA text_bytes(const char* text) {
  const char* t = text != nullptr ? text : "";
  return {static_cast<uint32_t>(std::strlen(t)), reinterpret_cast<uint8_t*>(const_cast<char*>(t))};
}

// The code in the context and the object alike.
struct Outcome {
  AxControl* c;
  T_CONTEXT* ctx;
  char* fail(int code) const {
    AxStore(c, ctx, code);
    return nullptr;
  }
  int code(int value) const { return AxStore(c, ctx, value); }
  char* text(char* value) const { return AxStoreText(c, ctx, T_OK, value); }
};

char* base64_of(const Outcome& out, const CSSM_DATA& bytes) {
  OwnedData text(out.ctx);
  const int rc = T_Base64Encode(out.ctx, &bytes, &text.data);
  if (rc != T_OK) return out.fail(rc == kNoMemory ? kNoMemory : kEncodeFailed);
  return out.text(text.release_text());
}

char* copy_text(const Outcome& out, const char* text) {
  const CSSM_DATA bytes = text_bytes(text);
  auto* copy = static_cast<char*>(T_Alloc(out.ctx, 1, bytes.Length));
  if (copy == nullptr) return out.fail(kNoMemory);
  std::memcpy(copy, bytes.Data, bytes.Length);
  return out.text(copy);
}

char* sign_gen(AxControl* c, const Family& f, int bits, const char* digestName, const char* data) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const Outcome out{c, ctx};
  const auto fail = [&](int code) { return out.fail(code); };
  const AxCryptoSettings& s = AxCryptoConfig();
  const bool kcdsa = f.pkAlg == kKcdsa.pkAlg;
  if (kcdsa && !is_kcdsa_size(bits)) return fail(AXERR_INVALID_INPUT);
  OwnedData pub(ctx), priv(ctx), params(ctx), signature(ctx);
  if (const int rc = T_GenerateKeyPair(ctx, f.pkAlg, bits, &pub.data, &priv.data, &params.data); rc != T_OK)
    return fail(rc);
  if (const int rc = T_WriteFile(ctx, (kcdsa ? s.kcdsaPublicKeyFile : s.rsaPublicKeyFile).c_str(), &pub.data);
      rc != T_OK)
    return fail(rc);
  if (kcdsa) {
    if (const int rc = T_WriteFile(ctx, s.kcdsaParamFile.c_str(), &params.data); rc != T_OK) return fail(rc);
  }
  const CSSM_DATA in = text_bytes(data);
  if (const int rc = T_SignData(ctx, signature_code(f, digestName), 0, &params.data, &priv.data, nullptr, &in,
                                &signature.data);
      rc != T_OK)
    return fail(rc);
  if (kcdsa) {
    if (const int rc = T_WriteFile(ctx, s.kcdsaSignatureFile.c_str(), &signature.data); rc != T_OK)
      return fail(rc);
  }
  return base64_of(out, signature.data);
}

char* verify_gen(AxControl* c, const Family& f, const char* digestName, const char* signatureText,
                 const char* data) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  const Outcome out{c, ctx};
  const auto fail = [&](int code) { return out.fail(code); };
  const AxCryptoSettings& s = AxCryptoConfig();
  const bool kcdsa = f.pkAlg == kKcdsa.pkAlg;
  OwnedData signature(ctx), pub(ctx), params(ctx);
  if (T_Base64DecodeStrict(ctx, signatureText != nullptr ? signatureText : "", &signature.data) != T_OK)
    return fail(kDecodeFailed);
  if (const int rc = T_ReadFile(ctx, (kcdsa ? s.kcdsaPublicKeyFile : s.rsaPublicKeyFile).c_str(), &pub.data);
      rc != T_OK)
    return fail(rc);
  if (kcdsa) {
    if (const int rc = T_ReadFile(ctx, s.kcdsaParamFile.c_str(), &params.data); rc != T_OK) return fail(rc);
  }
  const CSSM_DATA in = text_bytes(data);
  if (const int rc = T_VerifyData(ctx, signature_code(f, digestName), 0, &params.data, &pub.data, &in,
                                  &signature.data);
      rc != T_OK)
    return fail(rc);
  return copy_text(out, data);
}

// The key file the page named, before any prompt: 70000 without the
// certificate manager, 70001 for a path the rule refuses, an empty or an
// unreadable file, -1 when the person will not have it read. The person
// is asked before the file is opened, so that its existence tells the page
// nothing.
int read_key_file(T_CONTEXT* ctx, const char* path, OwnedData* out) {
  if (ctx->certMgrCtx == nullptr) return kNoCertMgr;
  AxPageRequest request(ctx, kAxActionKeyFile);
  const std::optional<std::string> full = path != nullptr ? request.read(path) : std::nullopt;
  if (!full) return kBadFile;
  if (const int answer = request.confirm(); answer != 0) return answer;
  if (T_ReadFile(ctx, full->c_str(), &out->data) != T_OK || out->data.Length == 0) return kBadFile;
  return T_OK;
}

// The password from the prompt (mode 4); false when cancelled.
bool ask_password(AxPasswordRun* run) {
  run->mode = AX_PW_CERT;
  return AxCurrentDialogs().password(*run) == AX_END_OK;
}

}  // namespace

char* AxRSASignGen(AxControl* c, int modulusBits, const char* digestName, const char* data) {
  return sign_gen(c, kRsa, modulusBits, digestName, data);
}

char* AxKCDSASignGen(AxControl* c, int modulusBits, const char* digestName, const char* data) {
  return sign_gen(c, kKcdsa, modulusBits, digestName, data);
}

char* AxRSAVerifyGen(AxControl* c, const char* digestName, const char* signature, const char* data) {
  return verify_gen(c, kRsa, digestName, signature, data);
}

char* AxKCDSAVerify(AxControl* c, const char* digestName, const char* signature, const char* data) {
  return verify_gen(c, kKcdsa, digestName, signature, data);
}

int AxDecryptPrikey(AxControl* c, const char* keyPath, const char*) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  const Outcome out{c, ctx};
  // Writing a private key in the clear is the configuration's choice, never
  // a page's: without it the method stops before anything is asked.
  const AxCryptoSettings& s = AxCryptoConfig();
  if (ctx->certMgrCtx != nullptr && !s.allowPlainKeyExport) return out.code(kBadFile);
  OwnedData encrypted(ctx), key(ctx), random(ctx);
  if (const int rc = read_key_file(ctx, keyPath, &encrypted); rc != T_OK) return out.code(rc);
  AxPasswordRun run;
  if (!ask_password(&run)) return out.code(AXERR_USER_CANCEL);
  if (const int rc = T_PBE_DecryptPrivateKey(ctx, run.text, &encrypted.data, &key.data, &random.data);
      rc != T_OK)
    return out.code(rc);
  if (const int rc = T_WriteFile(ctx, s.decryptedKeyFile.c_str(), &key.data); rc != T_OK)
    return out.code(rc);
  if (const int rc = T_WriteFile(ctx, s.vidRandomFile.c_str(), &random.data); rc != T_OK)
    return out.code(rc);
  return out.code(T_OK);
}

int AxEncryptPrikey(AxControl* c, const char* keyPath, const char* algName) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  const Outcome out{c, ctx};
  OwnedData key(ctx), random(ctx), encrypted(ctx);
  if (const int rc = read_key_file(ctx, keyPath, &key); rc != T_OK) return out.code(rc);
  const AxCryptoSettings& s = AxCryptoConfig();
  // R is optional: a key without one is protected without the attribute.
  const bool withRandom = T_ReadFile(ctx, s.vidRandomFile.c_str(), &random.data) == T_OK;
  AxPasswordRun run;
  if (!ask_password(&run)) return out.code(AXERR_USER_CANCEL);
  const int pbe = algName != nullptr && std::strcmp(algName, "PBE_ENCALGO_SHA1SEED") == 0 ? kPbeSha1Seed
                                                                                         : kPbeDefault;
  if (const int rc = T_PBE_EncryptPrivateKey(ctx, pbe, run.text, withRandom ? &random.data : nullptr,
                                             &key.data, &encrypted.data);
      rc != T_OK)
    return out.code(rc);
  if (const int rc = T_WriteFile(ctx, s.encryptedKeyFile.c_str(), &encrypted.data); rc != T_OK)
    return out.code(rc);
  return out.code(T_OK);
}
