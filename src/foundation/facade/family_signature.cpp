/*
 * Signs and verifies for the OCSP and CMP families by sending a signature code to elliptic-curve,
 * KCDSA or RSA code, in that order. A SignatureFamily table supplies what differs: the result
 * codes, whether code 9 means KCDSA, and the digest for RSA. The RSA functions can also be called
 * directly, so they repeat the input checks and do not apply the KCDSA reading of code 9. None of
 * the four signing and verifying functions checks the context for null or returns the family's
 * noContext code.
 */
#include "foundation/facade/family_signature_internal.h"

#include "foundation/facade/asn1_work_internal.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/pk_algorithm.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/rsa_signature_internal.h"

namespace facade {

namespace {

// The RSA digests the families share; they differ in codes 9 and 10.
int family_digest(int pkAlg, int code9, int code10) {
  switch (pkAlg) {
    case T_PK_RSA_MD2:
      return T_HASH_MD2;
    case T_PK_RSA_MD5:
      return T_HASH_MD5;
    case T_PK_RSA_SHA256:
      return T_HASH_SHA256;
    case T_PK_RSA_SHA384:
      return code9;
    case T_PK_RSA_SHA512:
      return code10;
    default:
      // Codes without a case, not only RSA with SHA-1, end up here.
      return T_HASH_SHA1;
  }
}

// Both codes give SHA-1: code 10 signs with T_HASH_SHA1 in either family.
int sha1_for_9_and_10(int pkAlg) { return family_digest(pkAlg, T_HASH_SHA1, T_HASH_SHA1); }
// Here the codes keep their own digests, so code 10 is verified with SHA-512.
int ocsp_verify_digest(int pkAlg) { return family_digest(pkAlg, T_HASH_SHA384, T_HASH_SHA512); }

// With the flag set, code 9 is taken as KCDSA before the RSA branch can see it; the family's
// digest function then meets code 9 only in a direct RSA call.
bool is_kcdsa(int pkAlg, bool reads9AsKcdsa) {
  return TI_IsKcdsaCode(pkAlg) || (reads9AsKcdsa && pkAlg == T_PK_RSA_SHA384);
}

}  // namespace

// The two flags differ: code 9 signs as KCDSA but is verified as RSA with SHA-384.
const SignatureFamily kOcspFamily = {
    T_ERR_CERT_NO_CONTEXT, T_ERR_CERT_INPUT,  T_ERR_OCSP_DIGEST, true, false,
    sha1_for_9_and_10,     ocsp_verify_digest};

const SignatureFamily kCmpFamily = {
    T_ERR_CMP_NO_CONTEXT, T_ERR_CMP_INPUT,  T_ERR_CMP_DIGEST, true, true,
    sha1_for_9_and_10,    sha1_for_9_and_10};

// Reads a T_CONTEXT pointer from the very start of the family's context, so that field must stay
// first in the structure.
T_CONTEXT* family_owner(const void* familyContext) {
  return familyContext != nullptr ? *static_cast<T_CONTEXT* const*>(familyContext) : nullptr;
}

int family_sign(const SignatureFamily& family, T_CONTEXT* ctx, int pkAlg, int curve,
                const CSSM_DATA* params, const CSSM_DATA* privateKey, const CSSM_DATA* extra,
                const CSSM_DATA* data, CSSM_DATA* signature) {
  clear(signature);
  if (!has_bytes(privateKey) || !has_bytes(data) || signature == nullptr) {
    return TI_SetResult(ctx, family.missingInput);
  }
  if (TI_IsEcCode(pkAlg)) {
    const int rc = TI_EC_Sign(ctx, pkAlg, curve, privateKey, extra, data, signature);
    // Whatever code the signer gave is replaced by 30030, so callers see one code for a failed
    // private-key operation.
    return TI_SetResult(ctx, rc == T_OK ? T_OK : T_ERR_PRIVATE_ENCRYPT);
  }
  if (is_kcdsa(pkAlg, family.signKcdsa9)) {
    // Missing parameters are passed as an empty record, so the KCDSA signer gets a non-null
    // pointer.
    const CSSM_DATA none{0, nullptr};
    const int rc =
        TI_KCDSA_Sign(ctx, pkAlg, privateKey, params != nullptr ? params : &none, data, signature);
    return TI_SetResult(ctx, rc == T_OK ? T_OK : T_ERR_PRIVATE_ENCRYPT);
  }
  return family_rsa_sign(family, ctx, pkAlg, privateKey, data, signature);
}

int family_rsa_sign(const SignatureFamily& family, T_CONTEXT* ctx, int pkAlg,
                    const CSSM_DATA* privateKey, const CSSM_DATA* data, CSSM_DATA* signature) {
  clear(signature);
  if (!has_bytes(privateKey) || !has_bytes(data) || signature == nullptr) {
    return TI_SetResult(ctx, family.missingInput);
  }
  WorkWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_SetResult(
      ctx, rsa_sign_digest_info(ctx, world.get(), family.signDigest(pkAlg), *privateKey, *data,
                                signature, family.digestFailure));
}

int family_verify(const SignatureFamily& family, T_CONTEXT* ctx, int pkAlg, int curve,
                  CSSM_DATA* params, const CSSM_DATA* publicKey, const CSSM_DATA* data,
                  const CSSM_DATA* signature) {
  if (!has_bytes(publicKey) || !has_bytes(data) || !has_bytes(signature)) {
    return TI_SetResult(ctx, family.missingInput);
  }
  if (TI_IsEcCode(pkAlg)) {
    const int rc = TI_EC_Verify(ctx, pkAlg, curve, publicKey, data, signature);
    // Only 1 means a good signature; 0 and error values alike become 30029.
    return TI_SetResult(ctx, rc == 1 ? T_OK : T_ERR_PUBLIC_DECRYPT);
  }
  if (is_kcdsa(pkAlg, family.verifyKcdsa9)) {
    // Unlike in signing, null parameters are passed on as they are.
    const int rc = TI_KCDSA_Verify(ctx, pkAlg, publicKey, params, data, signature);
    return TI_SetResult(ctx, rc == 1 ? T_OK : T_ERR_PUBLIC_DECRYPT);
  }
  return family_rsa_verify(family, ctx, pkAlg, publicKey, data, signature);
}

int family_rsa_verify(const SignatureFamily& family, T_CONTEXT* ctx, int pkAlg,
                      const CSSM_DATA* publicKey, const CSSM_DATA* data,
                      const CSSM_DATA* signature) {
  if (!has_bytes(publicKey) || !has_bytes(data) || !has_bytes(signature)) {
    return TI_SetResult(ctx, family.missingInput);
  }
  WorkWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  // The family's digest code goes along, so a hashing failure is reported as 50044 or 80005.
  return TI_SetResult(
      ctx, rsa_verify_digest_info(ctx, world.get(), family.verifyDigest(pkAlg), *publicKey, *data,
                                  *signature, family.digestFailure));
}

}  // namespace facade
