/*
 * Decides whether a certificate or CRL was signed with a given key. The functions that take an
 * issuer certificate pass its key to the WithKey variants; these compare the inner and outer
 * algorithm, then call verify_signed with the failure code for their kind of object. verify_signed
 * sends DSA with SHA-1 or SHA-256 to dsa_verifies and other algorithms, by their toolkit codes, to
 * T_OCSP_VerifySignature. Success is 1 and failures are non-zero too, so callers compare with 1.
 */
#include "services/validate/cert_signature.h"

#include <span>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/pk_algorithm.h"
#include "foundation/x509/algorithm.h"
#include "pubkey/dsa/dsa.h"
#include "storage/config/verify_context.h"

namespace {

inline constexpr int kCertSignatureFailed = 50008;
inline constexpr int kCrlSignatureFailed = 50009;

constexpr asn1::OidLiteral kDsaKey = asn1::oid_literal("1.2.840.10040.4.1");
constexpr asn1::OidLiteral kDsaWithSha1 = asn1::oid_literal("1.2.840.10040.4.3");
constexpr asn1::OidLiteral kDsaWithSha256 = asn1::oid_literal("2.16.840.1.101.3.4.3.2");

// Borrows the bytes without a copy: they must outlive the record. The const_cast is there because
// CSSM_DATA has no const pointer, so whatever gets the record must not write through it.
CSSM_DATA view(std::span<const uint8_t> bytes) {
  return CSSM_DATA{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// Absent parameters and an encoded NULL (05 00) both mean "none".
bool is_null(const std::optional<asn1::Any>& p) {
  return !p || (p->encoding.size() == 2 && p->encoding[0] == 0x05 && p->encoding[1] == 0x00);
}

// A DSA signature: the digest of the signed bytes under y with the key's
// own domain parameters, else the inherited ones.
bool dsa_verifies(T_CONTEXT* ctx, int hash, std::span<const uint8_t> signedBytes,
                  const asn1::BitString& signature, const asn1::SubjectPublicKeyInfo& key,
                  const asn1::Any* inherited) {
  const asn1::Any* params =
      !is_null(key.algorithm.parameters) ? &*key.algorithm.parameters : inherited;
  // Without parameters from either source there is nothing to verify with. Both bit strings must
  // be whole octets, because their bytes are used as they stand.
  if (params == nullptr || signature.unusedBits != 0 || key.subjectPublicKey.unusedBits != 0)
    return false;
  DSA_KEY dsa;
  DSA_InitKey(&dsa);
  const auto& y = key.subjectPublicKey.bytes;
  // The key is put together from two places: the domain parameters from the algorithm identifier,
  // y from the public key bits.
  if (DSA_DecodeParams(&dsa, params->encoding.data(),
                       static_cast<int32_t>(params->encoding.size())) != 1 ||
      DSA_DecodePublicKey(&dsa, y.data(), static_cast<int32_t>(y.size())) != 1)
    return false;
  const CSSM_DATA data = view(signedBytes);
  CSSM_DATA digest{0, nullptr};
  if (T_Digest(ctx, hash, &data, &digest) != 0) return false;
  // The result is held so that the digest is freed whichever way it goes.
  const bool ok =
      DSA_Verify(digest.Data, static_cast<int32_t>(digest.Length), signature.bytes.data(),
                 static_cast<int32_t>(signature.bytes.size()), &dsa) == 1;
  T_Free(ctx, digest.Data);
  return ok;
}

// Verifies signed bytes under a subjectPublicKey: 1, or the code stored
// (failure gives `failed`).
int verify_signed(T_VERIFY_CONTEXT* vctx, std::span<const uint8_t> signedBytes,
                  const asn1::AlgorithmIdentifier& signatureAlg, const asn1::BitString& signature,
                  const asn1::SubjectPublicKeyInfo& spki, const asn1::Any* inherited, int failed) {
  T_CONTEXT* ctx = vctx->owner;
  const bool dsa1 = signatureAlg.algorithm == kDsaWithSha1;
  if (dsa1 || signatureAlg.algorithm == kDsaWithSha256) {
    // The key must be a DSA key as well; otherwise the bytes of another key type would be read as
    // y.
    if (!(spki.algorithm.algorithm == kDsaKey)) return TI_SetResult(ctx, failed);
    const int hash = dsa1 ? T_HASH_SHA1 : T_HASH_SHA256;
    return dsa_verifies(ctx, hash, signedBytes, signature, spki, inherited)
               ? 1
               : TI_SetResult(ctx, failed);
  }
  int sigCode = 0;
  int rc = T_GetAlgorithmCode(ctx, nullptr, &signatureAlg, T_ALG_KIND_SIGNATURE, &sigCode, nullptr,
                              nullptr);
  // An algorithm that cannot be mapped keeps its own code, so a caller can tell "cannot check"
  // from "checked and failed".
  if (rc != 0) return TI_SetResult(ctx, rc);
  // MD2 and MD5 collide: a signature over them proves nothing.
  if (sigCode == T_PK_RSA_MD2 || sigCode == T_PK_RSA_MD5) return TI_SetResult(ctx, failed);
  int keyCode = 0;
  int curve = 0;
  CSSM_DATA params{0, nullptr};
  // From here on params may own a block, and every exit below frees it.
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
  // T_OCSP_VerifySignature reports success as 0, which becomes 1 here.
  return rc == 0 ? 1 : TI_SetResult(ctx, failed);
}

}  // namespace

// Uses the same test for missing parameters as dsa_verifies, so the two agree on which keys need
// inherited ones, an encoded NULL included.
bool TI_KeyInheritsParameters(const asn1::SubjectPublicKeyInfo& key) {
  return key.algorithm.algorithm == kDsaKey && is_null(key.algorithm.parameters);
}

int TI_VerifyCertSignatureWithKey(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert,
                                  const asn1::SubjectPublicKeyInfo& key,
                                  const asn1::Any* inherited) {
  // The owner is tested as well, because the result codes are stored there.
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  // The algorithm inside the signed part must be the one outside it.
  if (!(cert.tbsCertificate.signature == cert.signatureAlgorithm))
    return TI_SetResult(vctx->owner, kCertSignatureFailed);
  return verify_signed(vctx, cert.tbsCertificate.raw.bytes, cert.signatureAlgorithm, cert.signature,
                       key, inherited, kCertSignatureFailed);
}

int TI_VerifyCrlSignatureWithKey(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList& crl,
                                 const asn1::SubjectPublicKeyInfo& key,
                                 const asn1::Any* inherited) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  // As for a certificate, the algorithm named inside the signed part must equal the outer one,
  // which is then used to verify.
  if (!(crl.tbsCertList.signature == crl.signatureAlgorithm))
    return TI_SetResult(vctx->owner, kCrlSignatureFailed);
  return verify_signed(vctx, crl.tbsCertList.raw.bytes, crl.signatureAlgorithm, crl.signature, key,
                       inherited, kCrlSignatureFailed);
}

int TI_VerifyCertSignature(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                           const asn1::Certificate* issuer) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (cert == nullptr || issuer == nullptr) return TI_SetResult(vctx->owner, T_ERR_CERT_INPUT);
  // Nothing is inherited on this way in: a DSA issuer key without parameters of its own gives
  // 50008. A path walk that knows the parameters from above calls the WithKey variant.
  return TI_VerifyCertSignatureWithKey(vctx, *cert, issuer->tbsCertificate.subjectPublicKeyInfo,
                                       nullptr);
}

int TI_VerifyCrlSignature(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                          const asn1::Certificate* issuer) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (crl == nullptr || issuer == nullptr) return TI_SetResult(vctx->owner, T_ERR_CERT_INPUT);
  // Here too a DSA key lacking its own parameters fails, with 50009.
  return TI_VerifyCrlSignatureWithKey(vctx, *crl, issuer->tbsCertificate.subjectPublicKeyInfo,
                                      nullptr);
}
