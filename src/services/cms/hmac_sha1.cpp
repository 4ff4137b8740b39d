/*
 * Computes and checks HMAC-SHA1 values. Both public functions pass through checked() and then
 * TI_HMAC_SHA1, which returns its code without storing it, so they store the result themselves.
 * Making copies the 20 bytes out, and checking compares them with the given MAC.
 */
#include "services/cms/hmac_sha1.h"

#include <array>

#include "cipher/mac/hmac.h"
#include "services/cms/cms_work_internal.h"

namespace {

using namespace tk::cms;

int checked(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* data) {
  if (ctx == nullptr) return kNoContext;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, kNoContext);
  // Only a null key record fails here. An empty key passes and is refused by TI_HMAC_SHA1.
  if (key == nullptr || !has_bytes(data)) return TI_SetResult(ctx, kNoInput);
  return T_OK;
}

}  // namespace

int TI_HMAC_SHA1(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* data, uint8_t out[20]) {
  if (!has_bytes(key) || !has_bytes(data) || key->Length > INT32_MAX || data->Length > INT32_MAX)
    return kHmacFailed;
  HMAC_SHA1_CTX hmac{};
  // The HMAC state is derived from the key, so it is wiped on return.
  plat::WipeOnExit wipe(&hmac, sizeof hmac);
  HMAC_SHA1_Init(ctx, &hmac, key->Data, static_cast<int32_t>(key->Length));
  HMAC_SHA1_Update(ctx, &hmac, data->Data, static_cast<int32_t>(data->Length));
  HMAC_SHA1_Final(ctx, &hmac, out, nullptr);
  return T_OK;
}

int T_GenHMACsha1(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* data, CSSM_DATA* out) {
  if (const int rc = checked(ctx, key, data); rc != T_OK) return rc;
  if (out == nullptr) return TI_SetResult(ctx, kNoInput);
  std::array<uint8_t, SHA1_DIGEST_SIZE> mac{};
  if (const int rc = TI_HMAC_SHA1(ctx, key, data, mac.data()); rc != T_OK)
    return TI_SetResult(ctx, rc);
  return TI_SetResult(ctx, copy_block(ctx, mac, out));
}

int T_VerifyHMACsha1(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* data,
                     const CSSM_DATA* mac) {
  if (const int rc = checked(ctx, key, data); rc != T_OK) return rc;
  std::array<uint8_t, SHA1_DIGEST_SIZE> expected{};
  // The expected value is itself the valid MAC of the data, so it must not stay on the stack.
  plat::WipeOnExit wipe(expected.data(), expected.size());
  // A missing MAC or an empty key reports a plain mismatch.
  if (!has_bytes(mac) || TI_HMAC_SHA1(ctx, key, data, expected.data()) != T_OK)
    return TI_SetResult(ctx, kHmacMismatch);
  return TI_SetResult(ctx, plat::ct_equal(bytes_of(*mac), expected) ? T_OK : kHmacMismatch);
}
