/*
 * Checks a request for random bytes, then builds a generator context for this one call and has it
 * fill a freshly allocated block. A non-null out is emptied before the other checks and set again
 * only once the whole block is filled, so a failing call leaves it empty.
 */
#include "foundation/facade/random.h"

#include "cipher/csp/builders.h"
#include "cipher/csp/random_service.h"
#include "env/alloc.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/service_context_internal.h"
#include "plat/secure.h"

namespace {

// What is answered, unstored, when the generator fails.
constexpr int kGeneratorFailed = -1;

int generate(T_CONTEXT* ctx, int kind, uint32_t length, CSSM_DATA* out) {
  facade::ServiceContext random(ctx, CSP_CreateRandomGenContext);
  if (!random.built()) return TI_SetResult(ctx, T_ERR_MEMORY);
  CSP_SetRandomAlgorithm(random.session(), random.holder(), kind, length);
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, 1, length));
  if (block == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  CSSM_DATA bytes{length, block};
  // A byte count other than the one asked for is a failure just like an error code. The block may
  // hold some output by then, so it is wiped before it is freed.
  if (CSP_GenerateRandom(facade::kCspHandle, random.handle(), nullptr, &bytes) != 0 ||
      bytes.Length != length) {
    plat::secure_wipe(block, length);
    T_Free(ctx, block);
    return kGeneratorFailed;
  }
  *out = bytes;
  return T_OK;
}

}  // namespace

int T_GenerateRandom(T_CONTEXT* ctx, int kind, uint32_t length, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  facade::clear(out);
  // ServiceContext passes ctx->session to the builder without a test of its own, so a missing
  // session has to be stopped here.
  if (ctx->session == nullptr || out == nullptr) return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  // The generators' callers never need more; a larger count is a caller's error.
  if (length > T_RANDOM_MAX_BYTES) return TI_SetResult(ctx, T_ERR_KEY_GENERATION);
  return generate(ctx, kind, length, out);
}
