// The set of a PKCS#12 file stored on a medium.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/text/dn_utils.h"
#include "foundation/text/files.h"
#include "foundation/x509/cert_text.h"
#include "plat/secure.h"
#include "storage/config/config_common.h"
#include "storage/config/result_codes.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/media/cert_node.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/set_change.h"
#include "storage/media/user_question.h"
#include "storage/pkcs12/p12_media.h"
#include "storage/pkcs12/pkcs12.h"

namespace tk::p12 {

namespace {

constexpr char kCaption[] = "\xc0\xce\xc1\xf5\xbc\xad \xb0\xfc\xb8\xae";  // 인증서 관리
// 이미 인증서가 있습니다. 바꾸시겠습니까?
constexpr char kReplaceQuestion[] =
    "\xc0\xcc\xb9\xcc \xc0\xce\xc1\xf5\xbc\xad\xb0\xa1 \xc0\xd6\xbd\xc0\xb4\xcf\xb4\xd9. "
    "\xb9\xd9\xb2\xd9\xbd\xc3\xb0\xda\xbd\xc0\xb4\xcf\xb1\xee?";
constexpr unsigned kOkCancel = 0x1, kQuestionIcon = 0x20, kTopMost = 0x40000;

// The working copy of the target record: its own R, and a password that is
// wiped with it.
class RecordCopy {
 public:
  RecordCopy(T_CONTEXT* ctx, const T_MEDIA_INFO& target) : ctx_(ctx), mi_(target) {
    mi_.vidRandom = T_MEDIA_BYTES{0, nullptr};
  }
  ~RecordCopy() {
    TI_ReleaseMediaVidRandom(ctx_, &mi_);
    plat::secure_wipe(mi_.password, sizeof mi_.password);
  }
  RecordCopy(const RecordCopy&) = delete;
  RecordCopy& operator=(const RecordCopy&) = delete;
  T_MEDIA_INFO* get() { return &mi_; }

 private:
  T_CONTEXT* ctx_;
  T_MEDIA_INFO mi_;
};

using Held = keys::HeldData;

// 3 (signing) when the key usage names digitalSignature, else 4.
int cert_item_of(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info) {
  const int saved = ctx->lastError;
  int usage = T_ITEM_KM_CERT;
  if (T_GetKeyUsageKind(ctx, info.keyUsage, &usage) != T_OK) usage = T_ITEM_KM_CERT;
  ctx->lastError = saved;
  return usage;
}

// Protection code 7 for a yessign subject, else 8.
int protection_for(T_CONTEXT* ctx, const char* subject) {
  std::string org(std::strlen(subject) + 1, '\0');
  const int saved = ctx->lastError;
  T_GetOrgFromDN(ctx, subject, org.data());
  ctx->lastError = saved;
  org.resize(std::strlen(org.c_str()));
  for (char& c : org) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return org == "YESSIGN" ? T_PBE_SHA1_SEED : T_PBE2_SHA1_SEED;
}

// The stored key under the protection for the subject, the configured
// code restored afterwards.
int protect_key(T_CONTEXT* ctx, T_MEDIA_INFO* mi, const char* subject, const CSSM_DATA* key,
                CSSM_DATA* out) {
  T_CONFIG_COMMON* cfg = T_GetConfigInfo(ctx);
  if (cfg == nullptr) return T_ERR_NOT_INITIALISED;
  const int configured = cfg->CM_PRIKEY_ENCALG;
  cfg->CM_PRIKEY_ENCALG = protection_for(ctx, subject);
  const int rc = TI_ProtectPrivateKey(ctx, mi, key, out);
  cfg->CM_PRIKEY_ENCALG = configured;
  return rc;
}

// The key, the certificate and the CA certificates replace the set on the
// medium together or not at all. The key belongs to the own certificates;
// a certificate of another class is a change of its own, made after the
// key is in place.
int store_set(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int storeClass, int certItem, const CSSM_DATA& key,
              const CSSM_DATA& cert, const CSSM_DATA& ca) {
  const int keyItem = certItem == T_ITEM_SIGN_CERT ? T_ITEM_SIGN_KEY : T_ITEM_KM_KEY;
  media::SetChange own(ctx, mi, T_CLASS_OWN);
  int rc = own.status();
  if (rc == T_OK) rc = own.write(keyItem, &key);
  if (rc != T_OK) return rc;
  if (storeClass != T_CLASS_OWN) {
    if ((rc = own.commit()) != T_OK) return T_ERR_KEY_STORE;
    media::SetChange other(ctx, mi, storeClass);
    rc = other.status();
    if (rc == T_OK) rc = other.write(certItem, &cert);
    if (rc == T_OK && keys::filled(&ca)) rc = other.write(T_ITEM_CA_CERTS, &ca);
    return rc == T_OK ? other.commit() : rc;
  }
  rc = own.write(certItem, &cert);
  if (rc == T_OK && keys::filled(&ca)) rc = own.write(T_ITEM_CA_CERTS, &ca);
  if (rc != T_OK) return rc;
  rc = own.commit();
  // A key that could not be stored reads as the key saving reports it.
  return rc != T_OK && own.failed_item() == keyItem ? T_ERR_KEY_STORE : rc;
}

int import_file(T_CONTEXT* ctx, const char* pfxPath, const T_MEDIA_INFO& target, int storeClass) {
  RecordCopy copy(ctx, target);
  T_MEDIA_INFO* mi = copy.get();
  Held file(ctx), key(ctx), random(ctx), cert(ctx), ca(ctx);
  int rc = T_ReadFile(ctx, pfxPath, &file.d);
  if (rc == T_OK) rc = T_ReadPkcs12(ctx, mi->password, &file.d, &key.d, &random.d, &cert.d, &ca.d);
  if (rc != T_OK) return rc;
  if (!keys::filled(&key.d) || !keys::filled(&cert.d)) return -1;
  if (random.d.Length > 0 && (rc = TI_SetMediaVidRandom(ctx, mi, &random.d)) != T_OK) return rc;

  auto info = std::make_unique<T_CERT_TEXT_INFO>();
  rc = T_GetCertTextInfo(ctx, &cert.d, info.get());
  if (rc != T_OK) return rc;
  const int certItem = cert_item_of(ctx, *info);
  if (std::strlen(info->subject) >= sizeof mi->userFolder) return T_ERR_MEDIA_INPUT;
  std::memset(mi->userFolder, 0, sizeof mi->userFolder);
  std::memcpy(mi->userFolder, info->subject, std::strlen(info->subject));

  Held existing(ctx);
  const int saved = ctx->lastError;
  const bool present = T_ReadMediaItem(ctx, mi, certItem, storeClass, &existing.d) == T_OK;
  ctx->lastError = saved;
  if (present &&
      TI_AskQuestion(kReplaceQuestion, kCaption, kOkCancel | kQuestionIcon | kTopMost) != 1)
    return T_OK;

  mi->folderScheme = T_SCHEME_NPKI;
  Held stored(ctx);
  rc = protect_key(ctx, mi, info->subject, &key.d, &stored.d);
  if (rc != T_OK) return rc;
  return store_set(ctx, mi, storeClass, certItem, stored.d, cert.d, ca.d);
}

}  // namespace

}  // namespace tk::p12

int T_ImportPkcs12File(T_CONTEXT* ctx, const char* pfxPath, const T_MEDIA_INFO* target, int ignored,
                       int storeClass) {
  (void)ignored;
  if (ctx == nullptr) return -1;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (pfxPath == nullptr || pfxPath[0] == '\0' || target == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const int rc =
      TI_Guarded([&] { return tk::p12::import_file(ctx, pfxPath, *target, storeClass); });
  return TI_SetResult(ctx, rc);
}
