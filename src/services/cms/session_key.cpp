#include "services/cms/session_key.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/secure.h"
#include "storage/config/verify_context.h"

namespace {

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
  T_ClearCMSKeyParams(vctx);
  vctx->keyParams = copy;
  return TI_SetResult(ctx, T_OK);
}
