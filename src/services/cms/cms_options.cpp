/*
 * Sets and reads back the CMS options held in the verification context, and hands out the session
 * key, IV and key parameters kept there. Each entry point first checks the toolkit context, then
 * fetches the verification context through one helper that stores 60000 when it is missing. The
 * key and IV leave as copies the caller owns, while the key parameters leave as a view of the held
 * buffer.
 */
#include "services/cms/cms_options.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/config/verify_context.h"

namespace {

constexpr int kNoVerifyContext = 60000;
// The same number as kNoSessionKey in cms_work_internal.h; keep the two equal.
constexpr int kNoSessionKey = 30034;

// The verification context, or null (60000 stored when the toolkit
// context has none).
T_VERIFY_CONTEXT* verify_context(T_CONTEXT* ctx) {
  if (ctx->verifyCtx == nullptr) TI_SetResult(ctx, kNoVerifyContext);
  return ctx->verifyCtx;
}

void set_options(T_VERIFY_CONTEXT* vctx, int digestAlg, int contentCipher, int certInclusion,
                 int contentInclusion, int contentInfoWrap) {
  // Zero or a negative value keeps the current code, so a caller can change the inclusion options
  // alone. No check is made here that a positive code is a known one.
  if (digestAlg > 0) vctx->digestAlg = digestAlg;
  if (contentCipher > 0) vctx->contentCipher = contentCipher;
  // These three have no "keep" value: 0 is stored like any other, so a caller changing one of them
  // must pass the current values of the others, which T_GetCMSOptions reads.
  vctx->certInclusion = certInclusion;
  vctx->contentInclusion = contentInclusion;
  vctx->contentInfoWrap = contentInfoWrap;
}

// A copy of the held buffer into *out: 0, 30034 when none is held, 20006.
int copy_held(T_CONTEXT* ctx, const CSSM_DATA* held, CSSM_DATA* out) {
  *out = CSSM_DATA{0, nullptr};
  // *out is already empty at this point, so both error returns leave the caller nothing to free.
  if (held == nullptr || held->Data == nullptr) return kNoSessionKey;
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, 1, held->Length));
  if (block == nullptr) return T_ERR_MEMORY;
  std::memcpy(block, held->Data, held->Length);
  *out = CSSM_DATA{held->Length, block};
  return T_OK;
}

}  // namespace

int T_SetCMSOptions(T_CONTEXT* ctx, int digestAlg, int contentCipher, int certInclusion,
                    int contentInclusion, int contentInfoWrap) {
  if (ctx == nullptr) return kNoVerifyContext;
  T_VERIFY_CONTEXT* vctx = verify_context(ctx);
  if (vctx == nullptr) return kNoVerifyContext;
  set_options(vctx, digestAlg, contentCipher, certInclusion, contentInclusion, contentInfoWrap);
  return TI_SetResult(ctx, T_OK);
}

int T_SetCMSOptionsEx(T_CONTEXT* ctx, int digestAlg, int contentCipher, int certInclusion,
                      int contentInclusion, int contentInfoWrap, int oaep) {
  if (ctx == nullptr) return kNoVerifyContext;
  T_VERIFY_CONTEXT* vctx = verify_context(ctx);
  if (vctx == nullptr) return kNoVerifyContext;
  set_options(vctx, digestAlg, contentCipher, certInclusion, contentInclusion, contentInfoWrap);
  // Only this variant touches the OAEP option; T_SetCMSOptions leaves the earlier setting in
  // force, and T_GetCMSOptions does not report it.
  vctx->oaep = oaep;
  return TI_SetResult(ctx, T_OK);
}

int T_GetCMSOptions(T_CONTEXT* ctx, int* digestAlg, int* contentCipher, int* certInclusion,
                    int* contentInclusion, int* contentInfoWrap) {
  if (ctx == nullptr) return kNoVerifyContext;
  const T_VERIFY_CONTEXT* vctx = verify_context(ctx);
  if (vctx == nullptr) return kNoVerifyContext;
  if (digestAlg != nullptr) *digestAlg = vctx->digestAlg;
  if (contentCipher != nullptr) *contentCipher = vctx->contentCipher;
  if (certInclusion != nullptr) *certInclusion = vctx->certInclusion;
  if (contentInclusion != nullptr) *contentInclusion = vctx->contentInclusion;
  if (contentInfoWrap != nullptr) *contentInfoWrap = vctx->contentInfoWrap;
  return TI_SetResult(ctx, T_OK);
}

int T_GetSessionKey(T_CONTEXT* ctx, CSSM_DATA* key, CSSM_DATA* iv) {
  if (ctx == nullptr) return kNoVerifyContext;
  const T_VERIFY_CONTEXT* vctx = verify_context(ctx);
  if (vctx == nullptr) return kNoVerifyContext;
  if (key != nullptr) {
    // A failure here returns before the IV is looked at, so *iv keeps whatever the caller had in
    // it.
    if (const int rc = copy_held(ctx, vctx->sessionKey, key); rc != T_OK) {
      return TI_SetResult(ctx, rc);
    }
  }
  if (iv != nullptr) {
    if (const int rc = copy_held(ctx, vctx->sessionIv, iv); rc != T_OK) {
      // The call gives both values or neither: a key already copied is wiped, then freed, and its
      // output emptied, so the caller has no key to clean up after an error.
      if (key != nullptr && key->Data != nullptr) {
        plat::secure_wipe(key->Data, key->Length);
        T_Free(ctx, key->Data);
        *key = CSSM_DATA{0, nullptr};
      }
      return TI_SetResult(ctx, rc);
    }
  }
  return TI_SetResult(ctx, T_OK);
}

int T_GetCMSKeyParams(T_CONTEXT* ctx, CSSM_DATA* out) {
  if (ctx == nullptr) return kNoVerifyContext;
  const T_VERIFY_CONTEXT* vctx = verify_context(ctx);
  if (vctx == nullptr) return kNoVerifyContext;
  // Only the pointer and length are copied, so the view lasts no longer than the held buffer. With
  // none held the result is still 0, so a caller should empty *out beforehand to tell the cases
  // apart.
  if (out != nullptr && vctx->keyParams != nullptr) *out = *vctx->keyParams;
  return TI_SetResult(ctx, T_OK);
}
