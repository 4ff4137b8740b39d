// Copying one certificate set from one medium to another.
#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/config/result_codes.h"
#include "storage/keys/media_keys.h"
#include "storage/media/cert_list.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/set_change.h"

namespace {

// A toolkit block owned for one scope; wiped when it held a secret.
class Block {
 public:
  Block(T_CONTEXT* ctx, bool secret) : ctx_(ctx), secret_(secret) {}
  ~Block() {
    if (secret_ && d_.Data != nullptr) plat::secure_wipe(d_.Data, d_.Length);
    T_Free(ctx_, d_.Data);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  CSSM_DATA* get() { return &d_; }
  bool filled() const { return d_.Data != nullptr && d_.Length > 0; }

 private:
  T_CONTEXT* ctx_;
  bool secret_;
  CSSM_DATA d_{0, nullptr};
};

int copy_set(T_CONTEXT* ctx, T_MEDIA_INFO* from, T_MEDIA_INFO* to, int usage, int storeClass) {
  const int keyItem = usage == 3 ? T_ITEM_SIGN_KEY : T_ITEM_KM_KEY;
  const int certItem = usage == 3 ? T_ITEM_SIGN_CERT : T_ITEM_KM_CERT;
  // The key is opened here and protected again under the target's
  // password: a stored key copied as it is would keep the source's.
  Block key(ctx, true);
  int rc = T_LoadPrivateKey(ctx, from, keyItem, storeClass, key.get());
  if (rc != T_OK) return rc;
  Block cert(ctx, false);
  rc = T_ReadMediaItem(ctx, from, certItem, storeClass, cert.get());
  if (rc != T_OK) return rc;
  Block bundle(ctx, false);
  if (T_ReadMediaItem(ctx, from, T_ITEM_CA_CERTS, storeClass, bundle.get()) != T_OK)
    *bundle.get() = CSSM_DATA{0, nullptr};
  const CSSM_DATA r = TI_MediaVidRandom(from);
  rc = TI_SetMediaVidRandom(ctx, to, &r);
  Block stored(ctx, true);
  if (rc == T_OK) rc = TI_ProtectPrivateKey(ctx, to, key.get(), stored.get());
  if (rc != T_OK) return rc;
  // The certificate, its key and the bundle replace what the target held
  // all together, or not at all.
  tk::media::SetChange change(ctx, to, storeClass);
  rc = change.status();
  if (rc == T_OK) rc = change.write(certItem, cert.get());
  if (rc == T_OK) rc = change.write(keyItem, stored.get());
  if (rc == T_OK && bundle.filled()) rc = change.write(T_ITEM_CA_CERTS, bundle.get());
  if (rc != T_OK) return rc;
  rc = change.commit();
  // A key that could not be stored reads as the key saving reports it.
  return rc != T_OK && change.failed_item() == keyItem ? T_ERR_KEY_STORE : rc;
}

}  // namespace

int T_CopyCertToMedia(T_CONTEXT* ctx, T_MEDIA_INFO* from, T_MEDIA_INFO* to, int usage,
                      int storeClass) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (from == nullptr || to == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const int rc = TI_Guarded([&] { return copy_set(ctx, from, to, usage, storeClass); });
  TI_ReleaseMediaVidRandom(ctx, from);
  return TI_SetResult(ctx, rc);
}
