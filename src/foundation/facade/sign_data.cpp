// T_SignData and T_VerifyData: the signature facade by T_PK_ALGORITHM code.
#include "foundation/facade/asn1_work_internal.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/rsa_signature_internal.h"
#include "foundation/facade/signature.h"

namespace {

using facade::has_bytes;

// The family is found by elimination: after T_PK_NONE, KCDSA and EC, whatever is left goes to RSA
// with the digest rsa_digest_of picks. The code -1, which T_MakeSignatureForCert uses when there
// is no certificate, therefore signs as RSA.
int sign(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pkAlg, int curve, const CSSM_DATA* params,
         const CSSM_DATA& privateKey, const CSSM_DATA* extra, const CSSM_DATA& data,
         CSSM_DATA* signature) {
  if (pkAlg == T_PK_NONE) return T_ERR_UNDEFINED_ALGORITHM;
  if (TI_IsKcdsaCode(pkAlg)) {
    const CSSM_DATA none{0, nullptr};
    // The caller may leave params null; KCDSA then gets an empty buffer instead. Its own failure
    // code is not returned: each failure becomes T_ERR_MAKE_SIGNATURE.
    return TI_KCDSA_Sign(ctx, pkAlg, &privateKey, params != nullptr ? params : &none, &data,
                         signature) == T_OK
               ? T_OK
               : T_ERR_MAKE_SIGNATURE;
  }
  if (TI_IsEcCode(pkAlg)) {
    return TI_EC_Sign(ctx, pkAlg, curve, &privateKey, extra, &data, signature) == T_OK
               ? T_OK
               : T_ERR_MAKE_SIGNATURE;
  }
  return facade::rsa_sign_digest_info(ctx, world, facade::rsa_digest_of(pkAlg), privateKey, data,
                                      signature, T_ERR_SIGN_DIGEST);
}

// Tests the families in the same order as sign, so a code is verified by the family that signed
// with it. KCDSA and EC report a valid signature as 1; any other value, an error as much as a
// mismatch, becomes T_ERR_MESSAGE_SIGNATURE.
int verify(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pkAlg, int curve, CSSM_DATA* params,
           const CSSM_DATA& publicKey, const CSSM_DATA& data, const CSSM_DATA& signature) {
  if (pkAlg == T_PK_NONE) return T_ERR_UNDEFINED_ALGORITHM;
  if (TI_IsKcdsaCode(pkAlg)) {
    // params goes through as given, null included, and is not const because an empty buffer
    // receives the built-in set.
    return TI_KCDSA_Verify(ctx, pkAlg, &publicKey, params, &data, &signature) == 1
               ? T_OK
               : T_ERR_MESSAGE_SIGNATURE;
  }
  if (TI_IsEcCode(pkAlg)) {
    return TI_EC_Verify(ctx, pkAlg, curve, &publicKey, &data, &signature) == 1
               ? T_OK
               : T_ERR_MESSAGE_SIGNATURE;
  }
  return facade::rsa_verify_digest_info(ctx, world, facade::rsa_digest_of(pkAlg), publicKey, data,
                                        signature, T_ERR_SIGN_DIGEST);
}

}  // namespace

int T_SignData(T_CONTEXT* ctx, int pkAlg, int curve, const CSSM_DATA* params,
               const CSSM_DATA* privateKey, const CSSM_DATA* extra, const CSSM_DATA* data,
               CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_SIGN_NO_CONTEXT;
  // Cleared before the checks, so that a refused call does not leave an earlier signature to be
  // taken for a new one.
  facade::clear(signature);
  if (!has_bytes(privateKey) || !has_bytes(data) || signature == nullptr) {
    return TI_SetResult(ctx, T_ERR_SIGN_INPUT);
  }
  // Only the RSA path uses the world, but it is made for every code, so T_ERR_ASN1_INIT can end a
  // KCDSA or EC call too. It must outlive sign, which works on its raw pointer.
  facade::WorkWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(
      ctx, sign(ctx, world.get(), pkAlg, curve, params, *privateKey, extra, *data, signature));
}

int T_VerifyData(T_CONTEXT* ctx, int pkAlg, int curve, CSSM_DATA* params,
                 const CSSM_DATA* publicKey, const CSSM_DATA* data, const CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_SIGN_NO_CONTEXT;
  // These three are dereferenced below, so they are tested first; params is left to the KCDSA
  // path, the only one that reads it.
  if (!has_bytes(publicKey) || !has_bytes(data) || !has_bytes(signature)) {
    return TI_SetResult(ctx, T_ERR_SIGN_INPUT);
  }
  facade::WorkWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(
      ctx, verify(ctx, world.get(), pkAlg, curve, params, *publicKey, *data, *signature));
}
