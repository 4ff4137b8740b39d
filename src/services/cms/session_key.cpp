#include "services/cms/session_key.h"

#include "env/alloc.h"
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
