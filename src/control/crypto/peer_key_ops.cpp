// The operations with another party's certificate: RSA encryption to a
// recipient, and the check of a bare signature value by a sender.
#include <cstring>

#include "control/cms/recipients.h"
#include "control/crypto/cert_signature.h"
#include "control/crypto/op_result.h"
#include "control/operations.h"
#include "control/verify/cert_verify.h"
#include "control/verify/validate_ops.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/signature.h"
#include "foundation/x509/algorithm.h"
#include "services/validate/validate_front.h"
#include "storage/chain/cert_search.h"
#include "storage/config/config_common.h"
#include "storage/config/verify_context.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_info.h"

namespace {

constexpr int kDecodeFailed = 20010;
// The padding takes at least 11 bytes of a block, so a 2048-bit key (256 bytes) leaves room for
// 245 bytes of data in one.
constexpr int kEncryptToKey = 2;  // PKCS#1 v1.5 block type 2
constexpr int kLocalOnly = 1;
constexpr int kDirectoriesOnly = 2;

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

CSSM_DATA text_bytes(const char* text) {
  return {static_cast<uint32_t>(std::strlen(text)),
          reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
}

// The path option set for one validation and put back after it.
class PathOptionOn {
 public:
  // A null context is allowed and turns both constructor and destructor into no-ops.
  explicit PathOptionOn(T_VERIFY_CONTEXT* vctx)
      : vctx_(vctx), saved_(vctx != nullptr ? vctx->pathValidationOp : 0) {
    if (vctx_ != nullptr) vctx_->pathValidationOp = 1;
  }
  // Restoring in the destructor covers the early return on a failed validation too. Copying is
  // ruled out because a second object would write the saved value back at a time of its own.
  ~PathOptionOn() {
    if (vctx_ != nullptr) vctx_->pathValidationOp = saved_;
  }
  PathOptionOn(const PathOptionOn&) = delete;
  PathOptionOn& operator=(const PathOptionOn&) = delete;

 private:
  T_VERIFY_CONTEXT* vctx_;
  int saved_;
};

// The sender's signing certificate: the local media first when the
// configuration keeps certificates there, else or failing that the
// directories.
int find_sender(T_CONTEXT* ctx, const char* sender, T_NAMED_CERT_ENTRY** list) {
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // The local result counts only if the search succeeded and found an entry. An error there is not
  // reported: the directories are tried next, and their code is the one returned.
  if (cfg != nullptr && cfg->PKCS_ENC_LOCALKMCERT != 0 &&
      T_FindCerts(ctx, sender, T_ITEM_SIGN_CERT, kLocalOnly, list) == 0 && *list != nullptr)
    return 0;
  return T_FindCerts(ctx, sender, T_ITEM_SIGN_CERT, kDirectoriesOnly, list);
}

int verify_signature(T_CONTEXT* ctx, const CSSM_DATA& cert, const char* data,
                     const char* signature) {
  OwnedData params(ctx), publicKey(ctx), value(ctx);
  int algorithm = 0, curve = 0;
  // Algorithm, curve and parameters come from the certificate and not from the caller, so the
  // signer must have derived them from the same certificate in the same way.
  int rc = AxCertSignatureCode(ctx, cert, &algorithm, &curve, &params.data);
  if (rc == T_OK) rc = T_GetCertPublicKey(ctx, &cert, &publicKey.data);
  if (rc != T_OK) return rc;
  // Decoded only after the key is at hand, so a certificate problem is reported ahead of a
  // malformed signature.
  if (T_Base64DecodeStrict(ctx, signature, &value.data) != T_OK) return kDecodeFailed;
  const CSSM_DATA in = text_bytes(data);
  return T_VerifyData(ctx, algorithm, curve, &params.data, &publicKey.data, &in, &value.data);
}

}  // namespace

char* AxAsymmEncrypt(AxControl* c, const char* recipientDn, const char* data) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  if (!given(recipientDn) || !given(data)) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  const T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  // Without a configuration the key-management certificate is used; a nonzero PKCS_ENC_SIGNCERTOP
  // selects the signing certificate.
  const int item = cfg != nullptr && cfg->PKCS_ENC_SIGNCERTOP != 0 ? T_ITEM_SIGN_CERT : T_ITEM_KM_CERT;
  // Values 1 and 3 set the flag; 0, 2 or a missing configuration leave it false.
  const bool serverCert =
      cfg != nullptr && (cfg->PKCS_ENC_LOCALKMCERT == 1 || cfg->PKCS_ENC_LOCALKMCERT == 3);
  AxRecipients recipients(ctx);
  int rc = AxFindRecipients(c, ctx, recipientDn, item, serverCert, &recipients.list);
  // Validation depends on the configuration: with PKCS_SIGN_CVOP at zero, or no configuration, the
  // certificate found is used without this check.
  if (rc == T_OK && cfg != nullptr && cfg->PKCS_SIGN_CVOP != 0)
    rc = AxValidateRecipients(c, recipients.list);
  OwnedData publicKey(ctx), cipherText(ctx);
  // From here each step runs only while rc is still T_OK, so the list is not dereferenced after a
  // failed lookup. The key is taken from the first entry.
  if (rc == T_OK) rc = T_GetCertPublicKey(ctx, &recipients.list->cert, &publicKey.data);
  const CSSM_DATA in = text_bytes(data);
  if (rc == T_OK) rc = T_RSA_PublicEncrypt(ctx, &publicKey.data, &in, &cipherText.data, kEncryptToKey);
  if (rc != T_OK) return AxStoreText(c, ctx, rc, nullptr);
  return AxStoreBase64(c, ctx, cipherText.data);
}

int AxVerifyEncryptedDigest(AxControl* c, const char* senderDn, const char* data,
                            const char* signature, int vflag) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return AXERR_NOT_INITIALIZED;
  if (!given(senderDn) || !given(data) || !given(signature))
    return AxStore(c, ctx, AXERR_INVALID_INPUT);
  AxRecipients senders(ctx);
  int rc = find_sender(ctx, senderDn, &senders.list);
  if (rc != T_OK) return AxStore(c, ctx, rc);
  // A reference into the list, valid as long as senders lives, which is until the function
  // returns.
  const CSSM_DATA& cert = senders.list->cert;
  // With vflag zero the certificate is not validated, and the result speaks only of the signature
  // value under its key.
  if (vflag != 0) {
    // The control's validation (whose chain step makes the stored root the
    // trusted one), then the path once more for signing.
    PathOptionOn pathOn(ctx->verifyCtx);
    rc = AxVerifyCert(ctx, &cert, nullptr, T_ITEM_SIGN_CERT, T_CLASS_OTHER);
    // Reached only if the first validation passed. Both run under the path option, which is put
    // back at the end of this block, before the signature is checked.
    if (rc == T_OK) rc = T_ValidateCert(ctx, &cert, T_USAGE_SIGNING);
    if (rc != T_OK) return AxStore(c, ctx, rc);
  }
  return AxStore(c, ctx, verify_signature(ctx, cert, data, signature));
}
