/*
 * Maps between the toolkit's integer algorithm codes and the AlgorithmIdentifier values of CMS
 * messages. Writing goes through constant tables that are scanned for the code, except for
 * elliptic-curve signatures, whose identifier comes from the OCSP signature helper because it
 * carries a curve. Reading relies on the general algorithm lookup and then settles the one case
 * where the signature identifier does not name its digest. Nothing here keeps state beyond the
 * result code stored on the toolkit context.
 */
#include "services/cms/cms_algorithms.h"

#include "foundation/facade/digest.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/pk_algorithm.h"
#include "foundation/x509/algorithm.h"
#include "services/cms/cms_codes.h"
#include "storage/config/verify_context.h"

namespace {

using asn1::oid_literal;

struct CodeOid {
  int code;
  asn1::OidLiteral oid;
};

constexpr CodeOid kDigestOids[] = {
    {T_HASH_MD5, oid_literal("1.2.840.113549.2.5")},
    {T_HASH_SHA1, oid_literal("1.3.14.3.2.26")},
    {T_HASH_HAS160, oid_literal("1.2.410.200004.1.2")},
    {T_HASH_SHA256, oid_literal("2.16.840.1.101.3.4.2.1")},
    {T_HASH_SHA384, oid_literal("2.16.840.1.101.3.4.2.2")},
    {T_HASH_SHA512, oid_literal("2.16.840.1.101.3.4.2.3")},
};

// Elliptic-curve codes have no row because TI_MakeCmsSigAlgId branches off before it searches this
// table. RSA with HAS-160 has none either, so that code can be read from a signer but not written.
constexpr CodeOid kSignatureOids[] = {
    {T_PK_RSA_MD5, oid_literal("1.2.840.113549.1.1.4")},
    {T_PK_RSA_SHA1, oid_literal("1.2.840.113549.1.1.5")},
    {T_PK_RSA_SHA256, oid_literal("1.2.840.113549.1.1.11")},
    {T_PK_RSA_SHA384, oid_literal("1.2.840.113549.1.1.12")},
    {T_PK_RSA_SHA512, oid_literal("1.2.840.113549.1.1.13")},
    {T_PK_KCDSA_SHA1, oid_literal("1.2.410.200004.1.9")},
    {T_PK_KCDSA_HAS160, oid_literal("1.2.410.200004.1.8")},
    {T_PK_KCDSA_SHA256, oid_literal("1.2.410.200004.1.27")},
};

// The RSA signature code of each digest, for a signer that names
// rsaEncryption and leaves the digest to digestAlgorithm.
constexpr std::pair<int, int> kRsaByDigest[] = {
    {T_HASH_MD5, T_PK_RSA_MD5},       {T_HASH_SHA1, T_PK_RSA_SHA1},
    {T_HASH_HAS160, T_PK_RSA_HAS160}, {T_HASH_SHA256, T_PK_RSA_SHA256},
    {T_HASH_SHA384, T_PK_RSA_SHA384}, {T_HASH_SHA512, T_PK_RSA_SHA512},
};

constexpr asn1::OidLiteral kRsaEncryption = oid_literal("1.2.840.113549.1.1.1");

// The pointer returned refers into a constant table, so it stays valid for the whole run and is
// never freed.
template <std::size_t N>
const asn1::OidLiteral* oid_of(const CodeOid (&table)[N], int code) {
  for (const CodeOid& row : table)
    if (row.code == code) return &row.oid;
  return nullptr;
}

int rsa_for_digest(int hashAlg) {
  for (const auto& [digest, signature] : kRsaByDigest)
    if (digest == hashAlg) return signature;
  // Signature codes in the table are positive, so a negative value can only mean that no row
  // matched.
  return -1;
}

}  // namespace

int TI_MakeCmsDigestAlgId(int hashAlg, asn1::AlgorithmIdentifier* out) {
  const asn1::OidLiteral* oid = oid_of(kDigestOids, hashAlg);
  // No context is passed in, so the code can only be returned, not stored.
  if (oid == nullptr || out == nullptr) return T_ERR_CMS_ALGORITHM;
  out->algorithm = *oid;
  out->parameters = asn1::Any::of_null();
  return T_OK;
}

int TI_MakeCmsSigAlgId(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int pkAlg, int curve,
                       asn1::AlgorithmIdentifier* out) {
  if (vctx == nullptr) return T_ERR_CMS_NO_CONTEXT;
  T_CONTEXT* ctx = vctx->owner;
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_CMS_INPUT);
  if (TI_IsEcCode(pkAlg)) {
    // The named curve goes into the parameters exactly as an OCSP request
    // names it; EC-KCDSA names its own algorithm with them.
    const int rc = T_OCSP_MakeSigAlgIdWithoutParams(vctx, world, T_PK_ECDSA_SHA1, curve, out);
    // The helper is asked for ECDSA with SHA-1 even for EC-KCDSA; only the OID is then replaced,
    // and the curve parameters it built stay. This must follow the call, which fills *out.
    if (rc == T_OK && pkAlg == T_PK_ECKCDSA_HAS160) out->algorithm = kEcKcdsaWithHas160;
    // An encoding failure keeps its own code, and every other failure of the helper is folded into
    // 60004.
    return TI_SetResult(ctx, rc == T_OK || rc == T_ERR_ASN1_ENCODE ? rc : T_ERR_CMS_ALGORITHM);
  }
  const asn1::OidLiteral* oid = oid_of(kSignatureOids, pkAlg);
  if (oid == nullptr) return TI_SetResult(ctx, T_ERR_CMS_ALGORITHM);
  out->algorithm = *oid;
  out->parameters = asn1::Any::of_null();
  return TI_SetResult(ctx, T_OK);
}

int TI_GetSignerAlgorithms(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::SignerInfo& signer,
                           int* hashAlg, int* pkAlg) {
  // The digest is resolved first, and its code is needed below. If it fails, the signature lookup
  // is not run.
  if (T_GetAlgorithmCode(ctx, world, &signer.digestAlgorithm, T_ALG_KIND_DIGEST, hashAlg, nullptr,
                         nullptr) != T_OK ||
      T_GetAlgorithmCode(ctx, world, &signer.signatureAlgorithm, T_ALG_KIND_SIGNATURE, pkAlg,
                         nullptr, nullptr) != T_OK) {
    return TI_SetResult(ctx, T_ERR_CMS_ALGORITHM);
  }
  // The OID itself is compared, and the code looked up above is overwritten. For example,
  // rsaEncryption with SHA-256 (6) becomes RSA with SHA-256 (8).
  if (signer.signatureAlgorithm.algorithm == asn1::Oid(kRsaEncryption)) {
    *pkAlg = rsa_for_digest(*hashAlg);
    if (*pkAlg < 0) return TI_SetResult(ctx, T_ERR_CMS_ALGORITHM);
  }
  return TI_SetResult(ctx, T_OK);
}
