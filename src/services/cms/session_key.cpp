/*
 * Manages the session key, IV and key parameters held in a verification context, and fills cipher
 * records with random keys and IVs. Setters copy their input first, then wipe and free the old
 * blocks, then attach the new ones, so a failed allocation keeps the old state. A single record
 * outside the context remembers whether the held key was set on purpose and for which cipher. Key
 * generation writes only to the caller's record; the result reaches the context through a separate
 * set call.
 */
#include "services/cms/session_key.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/random.h"
#include "foundation/facade/symmetric.h"
#include "plat/secure.h"
#include "services/cms/cms_work_internal.h"
#include "services/cms/content_cipher_internal.h"
#include "storage/config/verify_context.h"

namespace {

// The session key the page chose on purpose: whose verification context
// it is and the content cipher it was chosen for. One record serves, as
// the control runs one toolkit context a process; a key held in another
// context is never taken for chosen, which only costs a fresh key.
struct Choice {
  // A null context matches no query, because TI_SessionKeyChosenFor rejects null before it
  // compares.
  const T_VERIFY_CONTEXT* vctx = nullptr;
  int cipher = -1;
};
Choice g_chosen;

// Takes the pointer by reference and nulls it, so a second call does nothing. The bytes are wiped
// before they go back to the allocator, as Length and Data are needed for that.
void wipe_and_free(T_CONTEXT* ctx, CSSM_DATA*& data) {
  if (data == nullptr) return;
  if (data->Data != nullptr) plat::secure_wipe(data->Data, data->Length);
  T_Free(ctx, data->Data);
  T_Free(ctx, data);
  data = nullptr;
}

}  // namespace

void T_ClearSessionKey(T_VERIFY_CONTEXT* vctx) {
  if (vctx == nullptr) return;
  wipe_and_free(vctx->owner, vctx->sessionKey);
  wipe_and_free(vctx->owner, vctx->sessionIv);
  // Another context's choice is left alone. Dropping this one also keeps the record from holding
  // the address of a context whose key is gone.
  if (g_chosen.vctx == vctx) g_chosen = {};
}

void T_ClearCMSKeyParams(T_VERIFY_CONTEXT* vctx) {
  if (vctx == nullptr) return;
  wipe_and_free(vctx->owner, vctx->keyParams);
}

int T_SetCMSKeyParams(T_CONTEXT* ctx, const CSSM_DATA* params) {
  constexpr int kNoContext = 60000;
  constexpr int kNoInput = 60001;
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, kNoContext);
  if (params == nullptr || params->Data == nullptr || params->Length == 0)
    return TI_SetResult(ctx, kNoInput);
  auto* copy = static_cast<CSSM_DATA*>(T_Alloc(ctx, 1, sizeof(CSSM_DATA)));
  auto* bytes = static_cast<uint8_t*>(T_Alloc(ctx, 1, params->Length));
  if (copy == nullptr || bytes == nullptr) {
    T_Free(ctx, copy);
    T_Free(ctx, bytes);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  std::memcpy(bytes, params->Data, params->Length);
  *copy = CSSM_DATA{params->Length, bytes};
  // The old parameters go only after the copy is complete, so params may even point at the block
  // held now.
  T_ClearCMSKeyParams(vctx);
  vctx->keyParams = copy;
  return TI_SetResult(ctx, T_OK);
}

namespace {

// A new block holding a copy, or null (a null or empty source gives null too).
CSSM_DATA* copy_of(T_CONTEXT* ctx, const CSSM_DATA* source) {
  if (!tk::cms::has_bytes(source)) return nullptr;
  auto* copy = static_cast<CSSM_DATA*>(T_Alloc(ctx, 1, sizeof(CSSM_DATA)));
  if (copy == nullptr) return nullptr;
  if (tk::cms::copy_block(ctx, tk::cms::bytes_of(*source), copy) != T_OK) {
    T_Free(ctx, copy);
    return nullptr;
  }
  return copy;
}

}  // namespace

int T_SetSessionKey(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* iv) {
  return TI_HoldSessionKey(ctx, key, iv, 1);
}

// Common path for chosen and merely held keys; ctx must have a verification context, which becomes
// the owner of both copies.
int TI_HoldSessionKey(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* iv, int chosen) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (vctx == nullptr) return TI_SetResult(ctx, tk::cms::kNoContext);
  if (!tk::cms::has_bytes(key)) return TI_SetResult(ctx, tk::cms::kNoInput);
  CSSM_DATA* newKey = copy_of(ctx, key);
  CSSM_DATA* newIv = copy_of(ctx, iv);
  // A null newIv is a failure only when an IV was given. With a 16-byte key and a null iv, newIv
  // is null and the key is still accepted; with an 8-byte iv, null means the copy failed.
  if (newKey == nullptr || (tk::cms::has_bytes(iv) && newIv == nullptr)) {
    wipe_and_free(ctx, newKey);
    wipe_and_free(ctx, newIv);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  // This also resets the choice record for this context, so it must run before the record is set
  // below. With chosen 0 the record then stays reset, and a key chosen earlier cannot vouch for
  // the new one.
  T_ClearSessionKey(vctx);
  vctx->sessionKey = newKey;
  vctx->sessionIv = newIv;
  // The cipher is recorded as it is now; if contentCipher changes later, a query for the new
  // cipher no longer matches.
  if (chosen != 0) g_chosen = {vctx, vctx->contentCipher};
  return TI_SetResult(ctx, T_OK);
}

bool TI_SessionKeyChosenFor(const T_VERIFY_CONTEXT* vctx, int cipher) {
  return vctx != nullptr && g_chosen.vctx == vctx && g_chosen.cipher == cipher &&
         tk::cms::has_bytes(vctx->sessionKey);
}

int TI_GenSessionKey(T_CONTEXT* ctx, T_CIPHER_PARAM* param) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (param == nullptr) return TI_SetResult(ctx, tk::cms::kNoInput);
  if (param->mode != T_MODE_CBC) return TI_SetResult(ctx, tk::cms::kNotCbc);
  const tk::cms::KeySizes* sizes = tk::cms::session_key_sizes(param->algorithm);
  if (sizes == nullptr) return TI_SetResult(ctx, tk::cms::kUnknownAlgorithm);
  // A key pointer without a positive length counts as no key.
  const bool drawKey = param->key == nullptr || param->keyLength <= 0;
  tk::cms::Block key(ctx);
  tk::cms::Block iv(ctx);
  // With a key present, the short circuit skips the first draw and only the IV is drawn. The
  // record is not touched until both draws have succeeded.
  if ((drawKey && T_GenerateRandom(ctx, T_RANDOM_DES, sizes->key, &key) != T_OK) ||
      T_GenerateRandom(ctx, T_RANDOM_DES, sizes->iv, &iv) != T_OK)
    return TI_SetResult(ctx, tk::cms::kRandomFailed);
  if (drawKey) {
    param->keyLength = static_cast<int32_t>(sizes->key);
    param->key = key.release().Data;
  }
  // The IV is replaced even when the record already has one, so a kept key gets a new IV on each
  // call.
  param->ivLength = static_cast<int32_t>(sizes->iv);
  param->iv = iv.release().Data;
  return TI_SetResult(ctx, T_OK);
}

// The code is dropped here; given a context, the caller can still read it as the stored result.
void T_GenSymmetricKey(T_CONTEXT* ctx, T_CIPHER_PARAM* param) { TI_GenSessionKey(ctx, param); }
