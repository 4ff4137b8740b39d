// The PKCS#11 road of signed data.
#include "services/cms/signed_data_token.h"

#include <iterator>
#include <vector>

#include "env/env.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/facade/digest.h"
#include "services/cms/cms_algorithms.h"
#include "services/cms/cms_internal.h"
#include "services/cms/signed_data.h"
#include "services/cms/signed_data_verify_internal.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/verify_context.h"
#include "storage/token/pkcs11_binding.h"
#include "storage/token/token_handling.h"
#include "storage/token/token_templates_internal.h"

namespace {

using tk::cms::has_bytes;
using tk::cms::OwnedBlock;
using namespace tk::token;

// MD2 has no digest identifier in these messages.
constexpr int kNoDigestIdentifier = 60003;

// Chooses the digest that goes into the DigestInfo from the signature code alone. Codes without a
// case, such as 2, 7 or -1, end up as SHA-1, so a new signature code that uses another digest
// needs its own case here.
int digest_of_signature(int pkAlg) {
  switch (pkAlg) {
    case 0: return T_HASH_MD2;
    case 1: return T_HASH_MD5;
    case 5: case 6: case 16: return T_HASH_HAS160;
    case 8: case 11: return T_HASH_SHA256;
    case 9: return T_HASH_SHA384;
    case 10: return T_HASH_SHA512;
    default: return T_HASH_SHA1;
  }
}

// Signing and checking meet here: TI_MakeDigestInfo arrives with a digest derived from a signature
// code, TI_VerifyByToken with the digest code itself. The identifier is made first, so a digest
// without one ends the call before the content is hashed.
int digest_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, int hashAlg, const CSSM_DATA& content,
                CSSM_DATA* out) {
  asn1::DigestInfo info;
  if (TI_MakeCmsDigestAlgId(hashAlg, &info.digestAlgorithm) != T_OK) return kNoDigestIdentifier;
  OwnedBlock digest(ctx);
  if (T_Digest(ctx, hashAlg, &content, digest.get()) != T_OK) return T_ERR_CMS_DIGEST;
  const auto bytes = tk::cms::bytes_of(*digest);
  info.digest.assign(bytes.begin(), bytes.end());
  return tk::cms::encode_block(ctx, world, asn1::pdu::kDigestInfo, &info, out);
}

// Binds the token T_OpenPkcs11Token chose when an earlier signature
// released it.
bool bind_token(T_CONTEXT* ctx) {
  T_TOKEN_STATE& s = TI_TokenState();
  // Both fields must be set for the binding to count as live; release_token zeroes the session,
  // which makes this test fail and the module load again.
  if (s.functions != nullptr && s.session != 0) return true;
  // An empty file name means there is no chosen module to load again.
  if (TI_TokenModuleFile()[0] == '\0') return false;
  // Each step uses what the one before it filled in: the function list, then the slot, then the
  // session. A failure halfway leaves the earlier fields set, and release_token takes them down,
  // since TI_SignPkcs11ByDN calls it after a failed binding too.
  return T_LoadPkcs11Module(ctx, &s.functions, &s.module, TI_TokenModuleFile()) == 0 &&
         T_FindPkcs11Slot(ctx, s.functions, &s.slot) == 0 &&
         T_OpenPkcs11Session(ctx, s.functions, s.slot, &s.session) == 0;
}

// The session closed and the module released, the locked flags kept.
void release_token(T_CONTEXT* ctx) {
  T_TOKEN_STATE& s = TI_TokenState();
  // The session is closed through the module's function list, so this has to come before the
  // unload.
  if (s.functions != nullptr) T_ClosePkcs11Session(ctx, s.functions, &s.session, nullptr);
  T_UnloadPkcs11Module(ctx, &s.functions, &s.module);
  s.session = 0;
}

int sign_with_bound_token(T_CONTEXT* ctx, const char* pin, const char* dn,
                          const CSSM_DATA* tokenObject, const CSSM_DATA& digestInfo,
                          CSSM_DATA* signature) {
  if (!bind_token(ctx)) return -1;
  T_TOKEN_STATE& s = TI_TokenState();
  // Login comes before the key search because PKCS#11 shows private objects only to a logged-in
  // user. The lock flags are passed by address from the process-wide state, so they outlast this
  // session.
  if (const int rc = T_LoginPkcs11(ctx, s.functions, s.session, &s.kmPinLocked, &s.signPinLocked,
                                   pin, kSignUse);
      rc != 0) {
    return rc;
  }
  Bytes subject, id;
  if (const int rc = subject_der(ctx, dn, &subject); rc != T_OK) return rc;
  // Both keys of a set can sign: the label and the id pick the signing one.
  const bool withId = object_id(ctx, tokenObject, &id);
  // A CK_ATTRIBUTE holds a pointer to its value, so subject and id must stay alive and unchanged
  // until the search is over.
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kPrivateKeyClass, sizeof kPrivateKeyClass),
                          attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa),
                          attr(CKA_TOKEN, kTrue),
                          attr(CKA_SUBJECT, subject),
                          attr(CKA_SIGN, kTrue),
                          text_attr(CKA_LABEL, kSignKeyLabel),
                          attr(CKA_ID, id)};
  CK_OBJECT_HANDLE key = 0;
  // CKA_ID has to remain the last entry: without an id the count falls from 7 to 6, which cuts
  // exactly that entry off and leaves subject and label to find the key.
  const int count = static_cast<int>(std::size(templ)) - (withId ? 0 : 1);
  if (T_FindPkcs11Object(ctx, s.functions, &s, &key, templ, count) != 0) return -1;
  return T_SignPkcs11(ctx, s.functions, s.session, key, &digestInfo, signature);
}

// A session of its own for a check: on the bound token when there is one
// (finalising the module would end that binding), else on the first
// configured driver's module, released at the end.
class CheckSession {
 public:
  // On a borrowed binding module_ stays null, which later tells the destructor to close the
  // session but leave the module loaded.
  explicit CheckSession(T_CONTEXT* ctx) : ctx_(ctx) {
    const T_TOKEN_STATE& s = TI_TokenState();
    if (s.functions != nullptr) {
      functions_ = s.functions;
      slot_ = s.slot;
    } else {
      const T_PKCS11_DRIVER* driver =
          ctx->certMgrCtx != nullptr ? ctx->certMgrCtx->pkcs11Drivers : nullptr;
      // When a step fails the constructor returns with ok_ false. If the module loaded but no slot
      // was found, the members already set let the destructor unload it.
      if (driver == nullptr ||
          T_LoadPkcs11Module(ctx, &functions_, &module_, driver->moduleFile) != 0 ||
          T_FindPkcs11Slot(ctx, functions_, &slot_) != 0)
        return;
    }
    ok_ = T_OpenPkcs11Session(ctx, functions_, slot_, &session_) == 0;
  }
  ~CheckSession() {
    // Session first, module second: the close still needs the loaded function list.
    if (functions_ != nullptr) T_ClosePkcs11Session(ctx_, functions_, &session_, nullptr);
    if (module_ != nullptr) T_UnloadPkcs11Module(ctx_, &functions_, &module_);
  }
  CheckSession(const CheckSession&) = delete;
  CheckSession& operator=(const CheckSession&) = delete;

  bool ok() const { return ok_; }
  CK_FUNCTION_LIST* functions() const { return functions_; }
  CK_SESSION_HANDLE session() const { return session_; }

 private:
  T_CONTEXT* ctx_;
  CK_FUNCTION_LIST* functions_ = nullptr;
  // Set only when this object loaded the module itself, and so has to unload it.
  void* module_ = nullptr;
  CK_SLOT_ID slot_ = 0;
  CK_SESSION_HANDLE session_ = 0;
  bool ok_ = false;
};

// The CKA_ID of the DN's signing certificate.
bool signing_cert_id(T_CONTEXT* ctx, const CheckSession& c, const Bytes& subject, Bytes* id) {
  // A temporary state that carries nothing but the check's session, so the search runs there and
  // not on the process-wide one.
  T_TOKEN_STATE view{};
  view.session = c.session();
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kCertificateClass, sizeof kCertificateClass),
                          attr(CKA_CERTIFICATE_TYPE, &kX509, sizeof kX509),
                          attr(CKA_TOKEN, kTrue), text_attr(CKA_LABEL, kSignCertLabel),
                          attr(CKA_SUBJECT, subject)};
  CK_OBJECT_HANDLE cert = 0;
  if (T_FindPkcs11Object(ctx, c.functions(), &view, &cert, templ, 5) != 0) return false;
  // With a null pValue, C_GetAttributeValue reports the length alone; a second call then fetches
  // the bytes. Lengths from 1 to 1024 are accepted, and CK_UNAVAILABLE_INFORMATION means the token
  // gives no value.
  CK_ATTRIBUTE value{CKA_ID, nullptr, 0};
  if (c.functions()->C_GetAttributeValue(c.session(), cert, &value, 1) != CKR_OK ||
      value.ulValueLen == 0 || value.ulValueLen == CK_UNAVAILABLE_INFORMATION ||
      value.ulValueLen > 1024)
    return false;
  id->resize(value.ulValueLen);
  value.pValue = id->data();
  // The length must come back the same: for a 20-byte id the buffer is sized to 20 and the second
  // call has to report 20 again.
  return c.functions()->C_GetAttributeValue(c.session(), cert, &value, 1) == CKR_OK &&
         value.ulValueLen == id->size();
}

}  // namespace

// Empty content is accepted here and gets the digest of zero bytes; only a null block is refused.
// TI_SignDigestInfoByToken is stricter and wants at least one byte.
int TI_MakeDigestInfo(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pkAlg, const CSSM_DATA* content,
                      CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (content == nullptr || out == nullptr) return T_ERR_CMS_INPUT;
  return digest_info(ctx, world, digest_of_signature(pkAlg), *content, out);
}

int TI_SignPkcs11ByDN(T_CONTEXT* ctx, const char* pin, const char* signerDn,
                      const CSSM_DATA* tokenObject, const CSSM_DATA* digestInfo,
                      CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  // These refusals happen before the binding is touched, so there is nothing to release.
  if (!has_bytes(digestInfo) || signature == nullptr) return -1;
  const int rc = sign_with_bound_token(ctx, pin, signerDn, tokenObject, *digestInfo, signature);
  // Runs for every outcome of the signing, a failed binding included. The next signature therefore
  // loads the module and logs in again.
  release_token(ctx);
  return rc;
}

int TI_SignDigestInfoByToken(T_CONTEXT* ctx, int pkAlg, const char* signerDn, const char* pin,
                             const CSSM_DATA* tokenObject, const CSSM_DATA* /*publicKey*/,
                             const CSSM_DATA* content, CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (!has_bytes(tokenObject) || !has_bytes(content) || signature == nullptr)
    return T_ERR_CMS_INPUT;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  OwnedBlock info(ctx);
  if (const int rc = TI_MakeDigestInfo(ctx, world.get(), pkAlg, content, info.get()); rc != T_OK)
    return rc;
  CSSM_DATA made{0, nullptr};
  const int rc = TI_SignPkcs11ByDN(ctx, pin, signerDn, tokenObject, info.get(), &made);
  if (rc != 0) return rc;
  // The length is still in bits here, so anything under 8 is less than one byte. The block has not
  // reached the caller yet and is freed on the spot.
  if (made.Data == nullptr || made.Length < 8) {
    T_Free(ctx, made.Data);
    return -1;
  }
  // A 2048-bit signature becomes 256 bytes. The division must happen once, before the block is
  // handed over, because the message builder takes the length as bytes.
  made.Length /= 8;  // the token layer counts bits
  *signature = made;
  return T_OK;
}

int TI_EncodeSignedDataByToken(T_VERIFY_CONTEXT* vctx, const char* signerDn, const char* pin,
                               const CSSM_DATA* tokenObject, T_CMS_CERT_SET* set,
                               const CSSM_DATA* publicKey, int pkAlg, int hashAlg, int curve,
                               const CSSM_DATA* /*params*/, const CSSM_DATA* content,
                               CSSM_DATA* out) {
  // The context comes from the verification context's owner, so a null vctx and a missing owner
  // end with the same code.
  T_CONTEXT* ctx = vctx != nullptr ? vctx->owner : nullptr;
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (set == nullptr || out == nullptr) return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  *out = CSSM_DATA{0, nullptr};
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  OwnedBlock signature(ctx);
  // Each attempt binds, logs in and releases by itself, so the retry below starts on a freshly
  // loaded module and not on the session that failed.
  int rc = TI_SignDigestInfoByToken(ctx, pkAlg, signerDn, pin, tokenObject, publicKey, content,
                                    signature.get());
  // A PIN answer is not retried: a second wrong PIN brings the lock nearer.
  const bool pinAnswer = rc == static_cast<int>(CKR_PIN_INCORRECT) ||
                         rc == static_cast<int>(CKR_PIN_LEN_RANGE) ||
                         rc == static_cast<int>(CKR_PIN_LOCKED);
  if (rc != T_OK && !pinAnswer)
    rc = TI_SignDigestInfoByToken(ctx, pkAlg, signerDn, pin, tokenObject, publicKey, content,
                                  signature.get());
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  return TI_SetResult(ctx, TI_Guarded([&] {
                        // The token signed a digest chosen from pkAlg, while hashAlg goes to the
                        // builder alone, so the caller has to pass a pair that names the same
                        // digest.
                        return TI_BuildSignedData(vctx, world.get(), set, pkAlg, hashAlg, curve,
                                                  content, signature.get(), true, out);
                      }));
}

int TI_VerifyPkcs11ByDN(T_CONTEXT* ctx, const char* pin, const char* signerDn,
                        const CSSM_DATA* digestInfo, const CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_MEDIA_CONTEXT;
  if (!has_bytes(digestInfo) || !has_bytes(signature)) return -1;
  // The destructor closes this session on each of the returns below.
  CheckSession c(ctx);
  if (!c.ok()) return -1;
  // The session is the check's own, but the lock flags are the shared ones, so a login here and a
  // login for signing see the same PIN state.
  T_TOKEN_STATE& s = TI_TokenState();
  if (const int rc = T_LoginPkcs11(ctx, c.functions(), c.session(), &s.kmPinLocked,
                                   &s.signPinLocked, pin, kSignUse);
      rc != 0) {
    return rc;
  }
  Bytes subject, id;
  if (const int rc = subject_der(ctx, signerDn, &subject); rc != T_OK) return rc;
  // The key is reached in two hops: the DN finds the certificate, and the certificate's id finds
  // the public key. The template below therefore names no subject.
  if (!signing_cert_id(ctx, c, subject, &id)) return -1;
  CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, &kPublicKeyClass, sizeof kPublicKeyClass),
                          attr(CKA_KEY_TYPE, &kRsa, sizeof kRsa), attr(CKA_TOKEN, kTrue),
                          text_attr(CKA_LABEL, kPublicKeyLabel), attr(CKA_ID, id),
                          attr(CKA_VERIFY, kTrue)};
  T_TOKEN_STATE view{};
  view.session = c.session();
  CK_OBJECT_HANDLE key = 0;
  if (T_FindPkcs11Object(ctx, c.functions(), &view, &key, templ, 6) != 0) return -1;
  return T_VerifyPkcs11(ctx, c.functions(), c.session(), key, digestInfo, signature);
}

int TI_VerifyByToken(T_CONTEXT* ctx, const char* pin, const char* signerDn, int hashAlg,
                     const CSSM_DATA* data, const CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  if (data == nullptr) return T_ERR_CMS_INPUT;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  OwnedBlock info(ctx);
  // The message already names its digest, so hashAlg is used directly and no signature code is
  // mapped.
  if (const int rc = digest_info(ctx, world.get(), hashAlg, *data, info.get()); rc != T_OK)
    return rc;
  return TI_VerifyPkcs11ByDN(ctx, pin, signerDn, info.get(), signature);
}

int T_VerifySignedDataByToken(T_CONTEXT* ctx, const char* pin, const char* signerDn,
                              const CSSM_DATA* message, const CSSM_DATA* detachedContent,
                              const CSSM_DATA* signerCert) {
  // The lambda holds its captures by reference, which is enough because the check runs before
  // TI_VerifySignedDataWith returns. It is asked only after the software check has failed, and it
  // takes the place of the CryptoAPI check.
  const T_CMS_SECOND_CHECK token = [&](int hashAlg, const CSSM_DATA& data,
                                       const CSSM_DATA& signature) {
    return TI_VerifyByToken(ctx, pin, signerDn, hashAlg, &data, &signature);
  };
  return TI_VerifySignedDataWith(ctx, message, detachedContent, signerCert, &token);
}
