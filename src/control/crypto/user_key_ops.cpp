// The operations with the user's own certificate set: RSA decryption with
// the key-management (or signing) key, and a bare signature value.
#include <cstring>

#include "control/crypto/cert_signature.h"
#include "control/crypto/op_result.h"
#include "control/operations.h"
#include "control/owned_data.h"
#include "control/page/page_request.h"
#include "control/page/page_texts.h"
#include "control/select/certset.h"
#include "control/verify/cert_verify.h"
#include "env/result.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/signature.h"
#include "foundation/text/base64.h"
#include "foundation/x509/algorithm.h"
#include "plat/secure.h"
#include "services/validate/validate_front.h"
#include "storage/config/ca_list.h"
#include "storage/config/config_common.h"
#include "storage/keys/media_keys.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"

namespace {

constexpr int kNoMemory = 20006;
constexpr int kDecodeFailed = 20010;

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

const T_CONFIG_COMMON* config(T_CONTEXT* ctx) { return T_GetConfigInfo(ctx); }

char* copy_result(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& bytes) {
  auto* text = static_cast<char*>(T_Alloc(ctx, 1, bytes.Length));
  if (text == nullptr) return AxStoreText(c, ctx, kNoMemory, nullptr);
  // Length is tested first because an empty result may have a null Data pointer, which memcpy must
  // not be given.
  if (bytes.Length != 0) std::memcpy(text, bytes.Data, bytes.Length);
  return AxStoreText(c, ctx, T_OK, text);
}

// A key of the current set, opened on a scratch copy of the record so that
// the VID random the opening may hand out never stays in the object.
int load_key(T_CONTEXT* ctx, const T_MEDIA_INFO& current, int item, CSSM_DATA* out) {
  T_MEDIA_INFO scratch = current;
  // The copied vidRandom would still point at current's own block; clearing it keeps the release
  // below away from that block.
  scratch.vidRandom = {};
  const int rc = T_LoadPrivateKey(ctx, &scratch, item, T_CLASS_OWN, out);
  // Release comes before the wipe, which would destroy the pointer it needs. The record holds the
  // password too, so the copy is wiped whether or not the key was loaded.
  TI_ReleaseMediaVidRandom(ctx, &scratch);
  plat::secure_wipe(&scratch, sizeof scratch);
  return rc;
}

// A held set serves a page's request only with the person's yes.
int confirm_use(AxControl* c, T_CONTEXT* ctx, const char* action, const char* content) {
  // Returns 0 for consent; the callers store any other answer as the error and stop before a key
  // is loaded.
  AxPageRequest request(ctx, action);
  request.certificate(c->current.userFolder);
  if (content != nullptr) request.content(content);
  AxAskForHeldSet(c, request);
  return request.confirm();
}

// The current set's password is wiped after every use.
struct PasswordWipe {
  // The destructor runs at scope exit, so one object declared after the set is opened covers each
  // later return.
  AxControl* c;
  ~PasswordWipe() { plat::secure_wipe(c->current.password, sizeof c->current.password); }
};

}  // namespace

// Decrypts a Base64 RSA ciphertext with a private key of the user's set. The steps run in a fixed
// order: open the set, ask the person, decode the text, load the key, decrypt. The OwnedData
// objects hold the intermediate blocks, and copy_result makes the separate block that is returned.
char* AxAsymmDecrypt(AxControl* c, const char* dn, const char* passwd, const char* data) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  if (!given(data)) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  const T_CONFIG_COMMON* cfg = config(ctx);
  // Without a configuration, or with the option at zero, the key-management key is used. The same
  // item opens the set and loads the key, so the two calls must stay in step.
  const int item = cfg != nullptr && cfg->PKCS_ENC_SIGNCERTOP != 0 ? T_ITEM_SIGN_KEY : T_ITEM_KM_KEY;
  if (const int rc = AxOpenCertset(c, dn, passwd, item); rc != T_OK) return AxStoreText(c, ctx, rc, nullptr);
  PasswordWipe wipe{c};
  if (const int rc = confirm_use(c, ctx, kAxActionDecrypt, nullptr); rc != 0)
    return AxStoreText(c, ctx, rc, nullptr);
  OwnedData cipherText(ctx), key(ctx), plain(ctx);
  if (T_Base64DecodeStrict(ctx, data, &cipherText.data) != T_OK)
    return AxStoreText(c, ctx, kDecodeFailed, nullptr);
  if (const int rc = load_key(ctx, c->current, item, &key.data); rc != T_OK)
    return AxStoreText(c, ctx, rc, nullptr);
  if (const int rc = T_RSA_PrivateDecrypt(ctx, &key.data, &cipherText.data, &plain.data); rc != T_OK)
    return AxStoreText(c, ctx, rc, nullptr);
  return copy_result(c, ctx, plain.data);
}

// Signs the data text and returns the signature value in Base64. A current set on T_MEDIA_CSP
// skips the opening, the key loading and the algorithm lookup, and dn and passwd go unused there.
// Other media load the signing key and take the algorithm, curve and parameters from the signing
// certificate.
char* AxEncryptedDigest(AxControl* c, const char* dn, const char* passwd, const char* data) {
  T_CONTEXT* ctx = AxToolkitContextOrReport(c);
  if (ctx == nullptr) return nullptr;
  if (!given(data)) return AxStoreText(c, ctx, AXERR_INVALID_INPUT, nullptr);
  const bool capi = c->current.mediaKind == T_MEDIA_CSP;
  if (!capi) {
    if (const int rc = AxOpenCertset(c, dn, passwd, 1); rc != T_OK) return AxStoreText(c, ctx, rc, nullptr);
  }
  PasswordWipe wipe{c};
  if (const int rc = confirm_use(c, ctx, kAxActionSignatureValue, data); rc != 0)
    return AxStoreText(c, ctx, rc, nullptr);
  OwnedData key(ctx), cert(ctx), params(ctx), signature(ctx);
  int algorithm = 0, curve = 0;
  if (!capi) {
    if (const int rc = load_key(ctx, c->current, T_ITEM_SIGN_KEY, &key.data); rc != T_OK)
      return AxStoreText(c, ctx, rc, nullptr);
  }
  // Read for both kinds of media, since the optional check below needs the certificate even where
  // the algorithm lookup is skipped.
  if (const int rc = T_ReadMediaItem(ctx, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN, &cert.data); rc != T_OK)
    return AxStoreText(c, ctx, rc, nullptr);
  if (!capi) {
    if (const int rc = AxCertSignatureCode(ctx, cert.data, &algorithm, &curve, &params.data); rc != T_OK)
      return AxStoreText(c, ctx, rc, nullptr);
  }
  const T_CONFIG_COMMON* cfg = config(ctx);
  // The certificate is checked only when a configuration exists and turns the option on; a failed
  // check stops the signing.
  if (cfg != nullptr && cfg->PKCS_SIGN_CVOP != 0) {
    if (const int rc = AxVerifyCert(ctx, &cert.data, &c->current, T_ITEM_SIGN_CERT, T_CLASS_OWN); rc != T_OK)
      return AxStoreText(c, ctx, rc, nullptr);
  }
  // The terminating zero is not signed: the text abc gives a Length of 3.
  const CSSM_DATA in{static_cast<uint32_t>(std::strlen(data)),
                     reinterpret_cast<uint8_t*>(const_cast<char*>(data))};
  const int rc = capi ? T_SignDataWithCSP(ctx, 2, &in, &signature.data)
                      : T_SignData(ctx, algorithm, curve, &params.data, &key.data, nullptr, &in,
                                   &signature.data);
  if (rc != T_OK) return AxStoreText(c, ctx, rc, nullptr);
  return AxStoreBase64(c, ctx, signature.data);
}
