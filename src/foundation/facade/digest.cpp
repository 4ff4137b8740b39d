/*
 * Computes a digest in one pass through the service layer's init, update and final calls, which
 * share one context built for the call. The result is collected in a local array and copied to the
 * caller only after the final step has succeeded, so the output record emptied at the start stays
 * empty on failure.
 */
#include "foundation/facade/digest.h"

#include <array>

#include "cipher/csp/builders.h"
#include "cipher/csp/digest_service.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/service_context_internal.h"

namespace {

// SHA-512's, the longest digest.
constexpr std::size_t kLongestDigest = 64;

int digest(T_CONTEXT* ctx, int hashAlg, const CSSM_DATA& in, CSSM_DATA* out) {
  facade::ServiceContext context(ctx, CSP_CreateDigestContext);
  if (!context.built()) return T_ERR_MEMORY;
  // No result is checked here; a code the service layer does not know shows up as a failed init.
  CSP_SetDigestAlgorithm(context.session(), context.holder(), hashAlg);
  if (CSP_DigestDataInit(facade::kCspHandle, context.handle(), nullptr) != 0) {
    return T_ERR_DIGEST_INIT;
  }
  const CSSM_DATA input = facade::service_input(in);
  if (CSP_DigestDataUpdate(facade::kCspHandle, context.handle(), &input, 1) != 0) {
    // Init has opened a digest in the context, so a failure from here on has to end it.
    csp::end_digest(context.holder()->context);
    return T_ERR_DIGEST_UPDATE;
  }
  std::array<uint8_t, kLongestDigest> value{};
  // Length goes in as the room, 64, and comes back as the digest length, 20 for SHA-1.
  CSSM_DATA result{static_cast<uint32_t>(value.size()), value.data()};
  if (CSP_DigestDataFinal(facade::kCspHandle, context.handle(), &result) != 0) {
    csp::end_digest(context.holder()->context);
    return T_ERR_DIGEST_FINAL;
  }
  if (facade::deliver(ctx, std::span(value).first(result.Length), out) != T_OK) {
    return T_ERR_CRYPTO_MEMORY;
  }
  return T_OK;
}

}  // namespace

int T_Digest(T_CONTEXT* ctx, int hashAlg, const CSSM_DATA* in, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_CRYPTO_MEMORY);
  facade::clear(out);
  if (ctx->session == nullptr || in == nullptr) return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  return TI_SetResult(ctx, digest(ctx, hashAlg, *in, out));
}
