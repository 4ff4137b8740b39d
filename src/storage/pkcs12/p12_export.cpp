// A selected set of a medium written as a PKCS#12 file.
#include "foundation/text/files.h"
#include "storage/config/result_codes.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/media_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/media/media_items.h"
#include "storage/media/media_vid.h"
#include "storage/pkcs12/p12_build_internal.h"
#include "storage/pkcs12/p12_media.h"

namespace tk::p12 {

using Held = keys::HeldData;

namespace {

// One certificate item with the key item that belongs to it, and how the pair is marked in the
// file.
struct ExportSet {
  int certItem;
  int keyItem;
  uint8_t id;       // localKeyId of key and certificate
  bool withRandom;  // R belongs with the signing key
};

// Appends one key bag and one certificate bag under the same id, which is how a reader pairs them.
// A bag is added before it is filled, so after a failure the lists may end in an incomplete bag
// and must be dropped, as export_sets does.
int add_set(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int storeClass, const ExportSet& set,
            asn1::SafeContents& keyBags, asn1::SafeContents& certBags) {
  Held key(ctx);
  int rc = T_LoadPrivateKey(ctx, mi, set.keyItem, storeClass, &key.d);
  if (rc != T_OK) return rc;
  const CSSM_DATA random = set.withRandom ? TI_MediaVidRandom(mi) : CSSM_DATA{0, nullptr};
  keyBags.emplace_back();
  rc = key_bag(ctx->verifyCtx, mi->password, &key.d, &random, set.id, keyBags.back());
  if (rc != T_OK) return rc;
  Held cert(ctx);
  rc = T_ReadMediaItem(ctx, mi, set.certItem, storeClass, &cert.d);
  if (rc != T_OK) return rc;
  certBags.emplace_back();
  return cert_bag(ctx, keys::view(&cert.d), set.id, certBags.back());
}

int export_sets(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int certItem, int storeClass, const char* pfxPath,
                CSSM_DATA* out) {
  std::vector<ExportSet> sets;
  // A single set gets id 1 and takes R along whichever set it is: item 4 gives {4, 2, 1, true}.
  // Only when both sets go into one file does the key-management set get id 2 and no R.
  if (certItem == T_P12_EXPORT_BOTH)
    sets = {{T_ITEM_SIGN_CERT, T_ITEM_SIGN_KEY, 1, true},
            {T_ITEM_KM_CERT, T_ITEM_KM_KEY, 2, false}};
  else
    sets = {{certItem, certItem == T_ITEM_SIGN_CERT ? T_ITEM_SIGN_KEY : T_ITEM_KM_KEY, 1, true}};
  asn1::SafeContents keyBags, certBags;
  for (const ExportSet& set : sets) {
    const int rc = add_set(ctx, mi, storeClass, set, keyBags, certBags);
    if (rc != T_OK) return rc;
  }
  // The CA bundle is left out when it cannot be read.
  Held ca(ctx);
  // The CA bags are collected in a list of their own and joined only when the whole bundle
  // decoded, so a broken bundle cannot leave part of its certificates in the file.
  if (T_ReadMediaItem(ctx, mi, T_ITEM_CA_CERTS, storeClass, &ca.d) == T_OK) {
    asn1::SafeContents caBags;
    if (ca_cert_bags(ctx, &ca.d, caBags) == T_OK)
      certBags.insert(certBags.end(), caBags.begin(), caBags.end());
  }
  Held pfx(ctx);
  int rc = assemble(ctx->verifyCtx, mi->password, keyBags, certBags, &pfx.d);
  // The file is written before out is set; if writing fails, the caller gets the code and no
  // block.
  if (rc == T_OK && pfxPath != nullptr && pfxPath[0] != '\0')
    rc = T_WriteFile(ctx, pfxPath, &pfx.d);
  // Moves the block to the caller and leaves the holder empty, so that it no longer owns what the
  // caller must free.
  if (rc == T_OK && out != nullptr) *out = std::exchange(pfx.d, CSSM_DATA{0, nullptr});
  return rc;
}

}  // namespace

}  // namespace tk::p12

int T_ExportPkcs12(T_CONTEXT* ctx, T_MEDIA_INFO* mi, int certItem, int storeClass,
                   const char* pfxPath, CSSM_DATA* out) {
  if (ctx == nullptr) return -1;
  if (mi == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  // key_bag and assemble both work through the verification context, so its absence is caught
  // before any item is read.
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  const int rc =
      TI_Guarded([&] { return tk::p12::export_sets(ctx, mi, certItem, storeClass, pfxPath, out); });
  // Reached after success and failure alike. The early returns above need no release, since R is
  // fetched only inside add_set.
  TI_ReleaseMediaVidRandom(ctx, mi);
  return TI_SetResult(ctx, rc);
}
