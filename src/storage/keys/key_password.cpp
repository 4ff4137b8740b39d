// Changing the password of a stored private key.
#include "env/result.h"
#include "foundation/asn1/pdu_value.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/keys/gpki_keys.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/keys/stored_key_internal.h"
#include "storage/media/media_items.h"
#include "storage/media/set_change.h"
#include "storage/media/media_vid.h"

namespace tk::keys {

namespace {

// A configured value below 1 counts as unset: 0 gives T_PBE_SHA1_SEED, while 1 is used as it
// stands. certMgrCtx is read unchecked, so the caller must have tested it.
int protection_code(T_CONTEXT* ctx) {
  const int configured = ctx->certMgrCtx->config.CM_PRIKEY_ENCALG;
  return configured < 1 ? T_PBE_SHA1_SEED : configured;
}

int reencrypt(T_CONTEXT* ctx, const char* oldPassword, const char* newPassword,
              const CSSM_DATA* stored, const CSSM_DATA* vidRandom, CSSM_DATA* out) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  asn1::EncryptedPrivateKeyInfo epki;
  int rc = decode_stored_key(ctx, stored, T_ERR_ASN1_DECODE, epki);
  if (rc != T_OK) return rc;
  // Branches off before anything is opened. The library changes the password itself, so neither
  // vidRandom nor the configured protection plays a part for these keys.
  if (epki.encryptionAlgorithm.algorithm == asn1::Oid(oids::kGpkiKey))
    return TI_GPKI_ChangeKeyPassword(ctx, stored, oldPassword, newPassword, out);
  CSSM_DATA key{0, nullptr};
  CSSM_DATA random{0, nullptr};
  rc = open_stored_key(ctx, oldPassword, stored, epki, &key, &random);
  if (rc == T_OK) {
    // The R carried by the key wins over the caller's. With an empty random and a filled vidRandom
    // the latter is used; with both empty the key is protected without R.
    const CSSM_DATA* r = filled(&random) ? &random : (filled(vidRandom) ? vidRandom : nullptr);
    rc = T_PBE_EncryptPrivateKey(ctx, protection_code(ctx), newPassword, r, &key, out);
  }
  // Reached after a failed open or encryption too, so the opened key and its R are wiped on either
  // outcome.
  wipe_free(ctx, &key);
  wipe_free(ctx, &random);
  return rc;
}

// Reads, re-encrypts, writes and commits under one SetChange. Each step runs only if the one
// before it succeeded, so a wrong old password ends the work before anything is written.
int change(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass, const char* oldPassword,
           const char* newPassword) {
  // The key read is the key replaced: the set stays locked in between.
  tk::media::SetChange set(ctx, mi, storeClass);
  if (set.status() != T_OK) return set.status();
  CSSM_DATA stored{0, nullptr};
  int rc = set.read(keyItem, &stored);
  // A smart card keeps R in a file of its own beside the key.
  const CSSM_DATA r =
      mi->mediaKind == T_MEDIA_SMARTCARD ? CSSM_DATA{0, nullptr} : TI_MediaVidRandom(mi);
  CSSM_DATA renewed{0, nullptr};
  if (rc == T_OK)
    rc = TI_ReencryptPrivateKey(ctx, oldPassword, newPassword, &stored, filled(&r) ? &r : nullptr,
                                &renewed);
  if (rc == T_OK) rc = set.write(keyItem, &renewed);
  if (rc == T_OK) rc = set.commit();
  wipe_free(ctx, &renewed);
  wipe_free(ctx, &stored);
  return rc;
}

}  // namespace

}  // namespace tk::keys

int TI_ReencryptPrivateKey(T_CONTEXT* ctx, const char* oldPassword, const char* newPassword,
                           const CSSM_DATA* encryptedKey, const CSSM_DATA* vidRandom,
                           CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // protection_code reads through certMgrCtx later, so this test has to come first.
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (oldPassword == nullptr || newPassword == nullptr || !tk::keys::filled(encryptedKey) ||
      out == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  *out = CSSM_DATA{0, nullptr};
  const int rc = TI_Guarded([&] {
    return tk::keys::reencrypt(ctx, oldPassword, newPassword, encryptedKey, vidRandom, out);
  });
  return TI_SetResult(ctx, rc);
}

int T_ChangeKeyPassword(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int keyItem, int storeClass,
                        const char* oldPassword, const char* newPassword) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (mi == nullptr || oldPassword == nullptr || newPassword == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  // Preset so that an unsupported item skips the change but still reaches the release below.
  int rc = T_ERR_KEY_ITEM;
  if (keyItem == T_ITEM_SIGN_KEY || keyItem == T_ITEM_KM_KEY) {
    rc = TI_Guarded(
        [&] { return tk::keys::change(ctx, mi, keyItem, storeClass, oldPassword, newPassword); });
  }
  // Must follow the change, which takes the record's R from mi. It also runs after a failure or a
  // wrong item, though not after the early returns above. The result is stored last, so the
  // context ends with the code of the change.
  TI_ReleaseMediaVidRandom(ctx, mi);
  return TI_SetResult(ctx, rc);
}
