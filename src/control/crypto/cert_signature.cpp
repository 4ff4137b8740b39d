#include "control/crypto/cert_signature.h"

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/pk_algorithm.h"
#include "foundation/x509/algorithm.h"
#include "storage/media/cert_node.h"

namespace {

// An EC key's identifier does not tell ECDSA from EC-KCDSA, so an issuer's
// EC-KCDSA says nothing of the key: EC keys keep their default.
bool of_key_family(int keyAlg, int pkAlg) {
  if (keyAlg == T_KEY_ALG_KCDSA) return TI_IsKcdsaCode(pkAlg);
  if (keyAlg == T_KEY_ALG_EC) return pkAlg == T_PK_ECDSA_SHA1;
  return !TI_IsKcdsaCode(pkAlg) && !TI_IsEcCode(pkAlg) && pkAlg != T_PK_NONE;
}

// The code of the certificate's own signature algorithm; false when it
// does not decode or names no algorithm of the tables.
bool issuer_signature_code(T_CONTEXT* ctx, const CSSM_DATA& cert, int* code) {
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return false;
  tk::PduValue<asn1::Certificate> decoded(ctx, world.get(), asn1::pdu::kCertificate);
  if (!decoded.decode_der_or_base64(cert)) return false;
  const int saved = ctx->lastError;
  const bool known = T_GetAlgorithmCode(ctx, world.get(), &decoded.get()->signatureAlgorithm,
                                        T_ALG_KIND_SIGNATURE, code, nullptr, nullptr) == T_OK;
  ctx->lastError = saved;
  return known;
}

}  // namespace

int AxCertSignatureCode(T_CONTEXT* ctx, const CSSM_DATA& cert, int* pkAlg, int* curve,
                        CSSM_DATA* params) {
  int keyAlg = 0;
  if (const int rc = T_GetCertAlgorithm(ctx, &cert, T_ALG_KIND_KEY, &keyAlg, curve, params);
      rc != T_OK)
    return rc;
  int issued = 0;
  if (!issuer_signature_code(ctx, cert, &issued))
    return T_GetCertAlgorithm(ctx, &cert, T_ALG_KIND_SIGNATURE, pkAlg, curve, nullptr);
  if (of_key_family(keyAlg, issued)) {
    *pkAlg = issued;
    return T_OK;
  }
  int digest = T_HASH_SHA1;
  T_GetHashAlgForSig(ctx, keyAlg, *curve, issued, &digest);
  return T_GetSigAlgForKey(ctx, keyAlg, *curve, digest, pkAlg, nullptr);
}
