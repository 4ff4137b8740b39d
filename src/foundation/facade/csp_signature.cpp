// The CryptoAPI variants of the signature facade, through the platform's
// providers (none where there is no CryptoAPI).
#include <algorithm>
#include <vector>

#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/signature.h"
#include "plat/capi.h"

namespace {

// The smart-card provider whose signature key signs.
constexpr const char* kCardProvider = "Fujitsu Smart Card CSP v2.0";

// Keeps a hashing failure apart from a signing failure. A status without a case here, kInvalid
// included, counts as a provider fault (40020).
int sign_code(plat::CapiStatus status) {
  switch (status) {
    case plat::CapiStatus::kOk:
      return T_OK;
    case plat::CapiStatus::kHashFailed:
      return T_ERR_SIGN_DIGEST;
    case plat::CapiStatus::kSignFailed:
      return T_ERR_PRIVATE_ENCRYPT;
    default:
      return T_ERR_PROVIDER;
  }
}

// A signature that does not match (kInvalid) gets 30029, so the caller can tell it from a provider
// that did not work. kSignFailed has no case here and falls to 40020.
int verify_code(plat::CapiStatus status) {
  switch (status) {
    case plat::CapiStatus::kOk:
      return T_OK;
    case plat::CapiStatus::kHashFailed:
      return T_ERR_SIGN_DIGEST;
    case plat::CapiStatus::kInvalid:
      return T_ERR_PUBLIC_DECRYPT;
    default:
      return T_ERR_PROVIDER;
  }
}

}  // namespace

int T_SignDataWithCSP(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA* data, CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_SIGN_NO_CONTEXT;
  // Emptied before the checks that follow, so an early return leaves no old block that could be
  // taken for a new signature.
  facade::clear(signature);
  if (!facade::has_bytes(data) || signature == nullptr) return TI_SetResult(ctx, T_ERR_SIGN_INPUT);
  // Checked before the card is touched.
  if (pkAlg != T_PK_RSA_SHA1) return TI_SetResult(ctx, T_ERR_UNDEFINED_ALGORITHM);
  return TI_SetResult(
      ctx, facade::guarded([&] {
        std::vector<uint8_t> value;
        // The signature is built in a local vector; when the provider fails, nothing is delivered
        // and the caller's record stays empty.
        const int rc = sign_code(plat::capi_sign_sha1(kCardProvider, facade::view(*data), value));
        if (rc != T_OK) return rc;
        // The provider gives the least significant byte first.
        std::reverse(value.begin(), value.end());
        // Delivery comes after the reversal, so provider bytes 03 02 01 reach the caller as 01 02
        // 03.
        return facade::deliver(ctx, value, signature);
      }));
}

int T_VerifyDataWithCSP(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA* publicKey,
                        const CSSM_DATA* data, const CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_SIGN_NO_CONTEXT;
  // Missing input is reported before the algorithm code is looked at, as in signing: a call with
  // both faults gives 60001.
  if (!facade::has_bytes(publicKey) || !facade::has_bytes(data) || !facade::has_bytes(signature)) {
    return TI_SetResult(ctx, T_ERR_SIGN_INPUT);
  }
  if (pkAlg != T_PK_RSA_SHA1) return TI_SetResult(ctx, T_ERR_UNDEFINED_ALGORITHM);
  return TI_SetResult(
      ctx, facade::guarded([&] {
        return verify_code(plat::capi_verify_sha1(facade::view(*publicKey), facade::view(*data),
                                                  facade::view(*signature)));
      }));
}
