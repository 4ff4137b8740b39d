#include "services/validate/cert_signature.h"

#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/x509/algorithm.h"
#include "storage/config/verify_context.h"

namespace {

inline constexpr int kCertSignatureFailed = 50008;
inline constexpr int kCrlSignatureFailed = 50009;

CSSM_DATA view(const std::vector<uint8_t>& bytes) {
  return CSSM_DATA{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// Verifies signed bytes under the issuer's subjectPublicKey: 1, or the
// code stored (failure gives `failed`).
int verify_signed(T_VERIFY_CONTEXT* vctx, const std::vector<uint8_t>& signedBytes,
                  const asn1::AlgorithmIdentifier& signatureAlg, const asn1::BitString& signature,
                  const asn1::Certificate& issuer, int failed) {
  T_CONTEXT* ctx = vctx->owner;
  int sigCode = 0;
  int rc = T_GetAlgorithmCode(ctx, nullptr, &signatureAlg, T_ALG_KIND_SIGNATURE, &sigCode, nullptr,
                              nullptr);
  if (rc != 0) return TI_SetResult(ctx, rc);
  const asn1::SubjectPublicKeyInfo& spki = issuer.tbsCertificate.subjectPublicKeyInfo;
  int keyCode = 0;
  int curve = 0;
  CSSM_DATA params{0, nullptr};
  rc = T_GetAlgorithmCode(ctx, nullptr, &spki.algorithm, T_ALG_KIND_KEY, &keyCode, &curve, &params);
  if (rc != 0) {
    T_Free(ctx, params.Data);
    return TI_SetResult(ctx, rc);
  }
  if (signature.unusedBits != 0 || spki.subjectPublicKey.unusedBits != 0) {
    T_Free(ctx, params.Data);
    return TI_SetResult(ctx, failed);
  }
  const CSSM_DATA key = view(spki.subjectPublicKey.bytes);
  const CSSM_DATA data = view(signedBytes);
  const CSSM_DATA sig = view(signature.bytes);
  rc = T_OCSP_VerifySignature(vctx, sigCode, curve, &params, &key, &data, &sig);
  T_Free(ctx, params.Data);
  return rc == 0 ? 1 : TI_SetResult(ctx, failed);
}

}  // namespace

int TI_VerifyCertSignature(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                           const asn1::Certificate* issuer) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (cert == nullptr || issuer == nullptr) return TI_SetResult(vctx->owner, T_ERR_CERT_INPUT);
  return verify_signed(vctx, cert->tbsCertificate.raw.bytes, cert->signatureAlgorithm,
                       cert->signature, *issuer, kCertSignatureFailed);
}

int TI_VerifyCrlSignature(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                          const asn1::Certificate* issuer) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (crl == nullptr || issuer == nullptr) return TI_SetResult(vctx->owner, T_ERR_CERT_INPUT);
  return verify_signed(vctx, crl->tbsCertList.raw.bytes, crl->signatureAlgorithm, crl->signature,
                       *issuer, kCrlSignatureFailed);
}
