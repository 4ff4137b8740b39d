// The OCSP and CMP signature functions: each finds its toolkit context and
// hands over to the family's signer or verifier.
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/family_signature_internal.h"

namespace {

using facade::family_owner;
using facade::kCmpFamily;
using facade::kOcspFamily;

}  // namespace

// The owner is looked up first because it is where results get stored. When there is none, the
// family's own code is only returned, with nothing recorded.
int T_OCSP_Sign(T_VERIFY_CONTEXT* vctx, int pkAlg, int curve, const CSSM_DATA* params,
                const CSSM_DATA* privateKey, const CSSM_DATA* extra, const CSSM_DATA* data,
                CSSM_DATA* signature) {
  T_CONTEXT* ctx = family_owner(vctx);
  if (ctx == nullptr) return kOcspFamily.noContext;
  return facade::family_sign(kOcspFamily, ctx, pkAlg, curve, params, privateKey, extra, data,
                             signature);
}

// This entry has no curve, domain parameters or extra input to pass on, so it suits the RSA codes
// only and calls the family's RSA signer directly.
int TI_OCSP_RSASign(T_VERIFY_CONTEXT* vctx, int pkAlg, const CSSM_DATA* privateKey,
                    const CSSM_DATA* data, CSSM_DATA* signature) {
  T_CONTEXT* ctx = family_owner(vctx);
  if (ctx == nullptr) return kOcspFamily.noContext;
  return facade::family_rsa_sign(kOcspFamily, ctx, pkAlg, privateKey, data, signature);
}

// The parameter buffer is not const because the KCDSA path may fill an empty one with a new block
// of built-in domain parameters, which the caller then has to free. A valid signature is answered
// with 0 here, while TI_EC_Verify and TI_KCDSA_Verify answer 1.
int T_OCSP_VerifySignature(T_VERIFY_CONTEXT* vctx, int pkAlg, int curve, CSSM_DATA* params,
                           const CSSM_DATA* publicKey, const CSSM_DATA* data,
                           const CSSM_DATA* signature) {
  T_CONTEXT* ctx = family_owner(vctx);
  if (ctx == nullptr) return kOcspFamily.noContext;
  return facade::family_verify(kOcspFamily, ctx, pkAlg, curve, params, publicKey, data, signature);
}

// Codes 9 and 10 are read differently by the OCSP signer and verifier: a signature made with code
// 10 uses SHA-1, but this side checks 10 as SHA-512.
int TI_OCSP_RSAVerify(T_VERIFY_CONTEXT* vctx, int pkAlg, const CSSM_DATA* publicKey,
                      const CSSM_DATA* data, const CSSM_DATA* signature) {
  T_CONTEXT* ctx = family_owner(vctx);
  if (ctx == nullptr) return kOcspFamily.noContext;
  return facade::family_rsa_verify(kOcspFamily, ctx, pkAlg, publicKey, data, signature);
}

int T_CMP_Sign(T_CERTMGR_CONTEXT* cmctx, int pkAlg, int curve, const CSSM_DATA* privateKey,
               const CSSM_DATA* extra, const CSSM_DATA* params, const CSSM_DATA* data,
               CSSM_DATA* signature) {
  T_CONTEXT* ctx = family_owner(cmctx);
  if (ctx == nullptr) return kCmpFamily.noContext;
  // The argument order changes here: T_CMP_Sign takes the key, extra and then params, while
  // family_sign wants params, the key and then extra. All three have the same pointer type, so the
  // compiler would not notice a swap.
  return facade::family_sign(kCmpFamily, ctx, pkAlg, curve, params, privateKey, extra, data,
                             signature);
}

int TI_CMP_RSASign(T_CERTMGR_CONTEXT* cmctx, int pkAlg, const CSSM_DATA* privateKey,
                   const CSSM_DATA* data, CSSM_DATA* signature) {
  T_CONTEXT* ctx = family_owner(cmctx);
  if (ctx == nullptr) return kCmpFamily.noContext;
  return facade::family_rsa_sign(kCmpFamily, ctx, pkAlg, privateKey, data, signature);
}

// The CMP family reads each code alike for signing and verifying, so the code given to T_CMP_Sign
// is the one to pass here.
int T_CMP_VerifySignature(T_CERTMGR_CONTEXT* cmctx, int pkAlg, int curve, CSSM_DATA* params,
                          const CSSM_DATA* publicKey, const CSSM_DATA* data,
                          const CSSM_DATA* signature) {
  T_CONTEXT* ctx = family_owner(cmctx);
  if (ctx == nullptr) return kCmpFamily.noContext;
  return facade::family_verify(kCmpFamily, ctx, pkAlg, curve, params, publicKey, data, signature);
}

int TI_CMP_RSAVerify(T_CERTMGR_CONTEXT* cmctx, int pkAlg, const CSSM_DATA* publicKey,
                     const CSSM_DATA* data, const CSSM_DATA* signature) {
  T_CONTEXT* ctx = family_owner(cmctx);
  if (ctx == nullptr) return kCmpFamily.noContext;
  return facade::family_rsa_verify(kCmpFamily, ctx, pkAlg, publicKey, data, signature);
}
