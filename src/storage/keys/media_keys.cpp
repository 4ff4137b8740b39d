// Opening and saving the private keys of a selected certificate.
#include "storage/keys/media_keys.h"

#include <array>
#include <string>

#include "env/result.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/facade/digest.h"
#include "foundation/text/files.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/keys/stored_key_internal.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/media/storage_path.h"

namespace tk::keys {

namespace {

constexpr int kDigestSha1 = 2;
constexpr int kDefaultProtection = T_PBE_SHA1_SEED;

bool is_key_item(int item) { return item == T_ITEM_SIGN_KEY || item == T_ITEM_KM_KEY; }

// Sets the flag on the first media node only, and does nothing when there is no list. lastError is
// put back so that the lookup cannot disturb the caller's error state.
void set_gpki_flag(T_CONTEXT* ctx, int value) {
  const int saved = ctx->lastError;
  if (T_MEDIA_NODE* first = T_GetMediaList(ctx)) first->gpkiKeyFlag = value;
  ctx->lastError = saved;
}

// Reads the stored item, decodes its envelope, opens it with the record's password and passes any
// R found to the record. rc carries the first failure past the remaining steps to the shared
// cleanup.
int load(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass, CSSM_DATA* out) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  CSSM_DATA stored{0, nullptr};
  int rc = T_ReadMediaItem(ctx, mi, keyItem, storeClass, &stored);
  asn1::EncryptedPrivateKeyInfo epki;
  // The failure code is the caller's choice: re-encryption passes T_ERR_ASN1_DECODE to the same
  // decoder.
  if (rc == T_OK) rc = decode_stored_key(ctx, &stored, T_ERR_KEY_NOT_ENCRYPTED, epki);
  CSSM_DATA random{0, nullptr};
  if (rc == T_OK) rc = open_stored_key(ctx, mi->password, &stored, epki, out, &random);
  if (rc == T_OK && filled(&random)) rc = TI_SetMediaVidRandom(ctx, mi, &random);
  // out can already hold the opened key when storing R fails, so it is wiped here and the caller
  // gets no key with an error.
  if (rc != T_OK) wipe_free(ctx, out);
  wipe_free(ctx, &random);
  wipe_free(ctx, &stored);
  return rc;
}

// Shared by saving and by TI_ProtectPrivateKey. It reads certMgrCtx unchecked, relying on both
// entry points to have tested it.
int protect(T_CONTEXT* ctx, T_MEDIA_INFO* mi, const CSSM_DATA* key, CSSM_DATA* encrypted) {
  const int configured = ctx->certMgrCtx->config.CM_PRIKEY_ENCALG;
  const int protection = configured < 1 ? kDefaultProtection : configured;
  // A smart card keeps R in a file of its own beside the key.
  const CSSM_DATA r =
      mi->mediaKind == T_MEDIA_SMARTCARD ? CSSM_DATA{0, nullptr} : TI_MediaVidRandom(mi);
  // Written for both outcomes, so a record of another kind clears a 1 left by an earlier key.
  set_gpki_flag(ctx, mi->keyStoreKind == 2 ? 1 : 0);
  *encrypted = CSSM_DATA{0, nullptr};
  int rc = T_PBE_EncryptPrivateKey(ctx, protection, mi->password, filled(&r) ? &r : nullptr, key,
                                   encrypted);
  // Success with an empty block becomes an error, which keeps save from writing an empty item over
  // a stored key.
  if (rc == T_OK && !filled(encrypted)) rc = T_ERR_KEY_ENCRYPT;
  if (rc != T_OK) wipe_free(ctx, encrypted);
  return rc;
}

int save(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass, int withHash,
         const CSSM_DATA* key) {
  CSSM_DATA encrypted{0, nullptr};
  int rc = protect(ctx, mi, key, &encrypted);
  // Whatever code the write returns is reduced to T_ERR_KEY_STORE.
  if (rc == T_OK && T_WriteMediaItem(ctx, mi, keyItem, storeClass, &encrypted) != T_OK)
    rc = T_ERR_KEY_STORE;
  wipe_free(ctx, &encrypted);
  // Runs only once the key is stored, and hashes the unprotected key octets, not the encrypted
  // copy. Its return value is dropped; T_SavePrivateKeyWithHash then stores the result of the save
  // over any code the hash step left in the context.
  if (rc == T_OK && withHash != 0) T_WriteKeyHash(ctx, mi, keyItem, storeClass, key);
  return rc;
}

int write_hash(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
               const CSSM_DATA* key) {
  CSSM_DATA digest{0, nullptr};
  int rc = T_Digest(ctx, kDigestSha1, key, &digest);
  if (rc != T_OK) return rc;
  std::array<char, T_MEDIA_PATH_SIZE> dir{};
  std::array<char, T_MEDIA_PATH_SIZE> file{};
  // Only the folder is used below; the file name returned with it is ignored.
  if (T_GetMediaItemPath(ctx, mi, keyItem, storeClass, 0, dir.data(), file.data()) != T_OK) {
    rc = T_ERR_KEY_STORE;
  } else {
    std::string path = dir.data();
    // A folder "C:\keys" gets a separator and becomes "C:\keys\signKey.hash", while "C:\" already
    // ends in one. An empty folder stays empty, which leaves a bare relative file name.
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += keyItem == T_ITEM_KM_KEY ? "kmKey.hash" : "signKey.hash";
    if (T_WriteFile(ctx, path.c_str(), &digest) != T_OK) rc = T_ERR_KEY_STORE;
  }
  wipe_free(ctx, &digest);
  return rc;
}

}  // namespace

}  // namespace tk::keys

int T_LoadPrivateKey(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                     CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  // Rejected calls return before *out is emptied, so the caller's buffer keeps its former
  // contents.
  if (mi == nullptr || out == nullptr) return T_ERR_CONFIG_INPUT;
  if (!tk::keys::is_key_item(keyItem)) return T_ERR_KEY_ITEM;
  *out = CSSM_DATA{0, nullptr};
  const int rc = TI_Guarded([&] { return tk::keys::load(ctx, mi, keyItem, storeClass, out); });
  return TI_SetResult(ctx, rc);
}

int T_SavePrivateKeyWithHash(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                             int withHash, const CSSM_DATA* key) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // protect reads the configured algorithm through certMgrCtx, so it must exist by then.
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (mi == nullptr || !tk::keys::filled(key)) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  if (!tk::keys::is_key_item(keyItem)) return TI_SetResult(ctx, T_ERR_KEY_ITEM);
  const int rc =
      TI_Guarded([&] { return tk::keys::save(ctx, mi, keyItem, storeClass, withHash, key); });
  return TI_SetResult(ctx, rc);
}

// Nothing is written to the medium, but the GPKI flag of the media list is still updated. protect
// empties out first and leaves it empty on failure.
int TI_ProtectPrivateKey(T_CONTEXT* ctx, T_MEDIA_INFO* mi, const CSSM_DATA* key, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (mi == nullptr || !tk::keys::filled(key) || out == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const int rc = TI_Guarded([&] { return tk::keys::protect(ctx, mi, key, out); });
  return TI_SetResult(ctx, rc);
}

int T_SavePrivateKey(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                     const CSSM_DATA* key) {
  return T_SavePrivateKeyWithHash(ctx, mi, keyItem, storeClass, 0, key);
}

int T_WriteKeyHash(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                   const CSSM_DATA* key) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (mi == nullptr || !tk::keys::filled(key)) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  // Other media count as success, so a caller can ask for the hash without looking at the medium
  // first.
  if (mi->mediaKind != T_MEDIA_FILE) return TI_SetResult(ctx, T_OK);
  const int rc =
      TI_Guarded([&] { return tk::keys::write_hash(ctx, mi, keyItem, storeClass, key); });
  return TI_SetResult(ctx, rc);
}
