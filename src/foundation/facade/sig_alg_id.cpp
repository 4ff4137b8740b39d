// The signature AlgorithmIdentifiers of OCSP requests and CMP messages.
#include <optional>

#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pkcs_keys.h"
#include "foundation/facade/asn1_work_internal.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/family_signature_internal.h"
#include "foundation/facade/ocsp_cmp_signature.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/x509/algorithm.h"

namespace {

using asn1::oid_literal;

// One row of a lookup table. oid_of scans the rows in order and returns the first match, so a code
// needs just one row in its table.
struct CodeOid {
  int code;
  asn1::OidLiteral oid;
};

constexpr asn1::OidLiteral kEcdsaWithSha1 = oid_literal("1.2.840.10045.4.1");

// The OIDs both families give alone (no parameters).
constexpr CodeOid kSignatureOids[] = {
    {T_PK_RSA_MD5, oid_literal("1.2.840.113549.1.1.4")},
    {T_PK_RSA_SHA1, oid_literal("1.2.840.113549.1.1.5")},
    {T_PK_RSA_SHA256, oid_literal("1.2.840.113549.1.1.11")},
    {T_PK_KCDSA_SHA1, oid_literal("1.2.410.200004.1.9")},
    {T_PK_KCDSA_HAS160, oid_literal("1.2.410.200004.1.8")},
    {T_PK_KCDSA_SHA256, oid_literal("1.2.410.200004.1.27")},
};

// The named curves an OCSP request can name.
constexpr CodeOid kNamedCurves[] = {
    {3, oid_literal("1.3.132.0.1")},
    {5, oid_literal("1.2.840.10045.3.0.1")},
    {7, oid_literal("1.3.132.0.8")},
};

// The pointer returned points into the constexpr table itself, so it stays valid for the whole
// run. Null means that the table has no row for the code; the callers turn it into
// T_ERR_UNDEFINED_ALGORITHM.
template <std::size_t N>
const asn1::OidLiteral* oid_of(const CodeOid (&table)[N], int code) {
  for (const CodeOid& row : table) {
    if (row.code == code) return &row.oid;
  }
  return nullptr;
}

// ecdsa-with-SHA1 with the named curve as EcpkParameters.
int ecdsa_with_curve(T_CONTEXT* ctx, T_ASN1_WORLD* world, int curve,
                     asn1::AlgorithmIdentifier* out) {
  const asn1::OidLiteral* curveOid = oid_of(kNamedCurves, curve);
  // Curve 5 finds 1.2.840.10045.3.0.1; curve 4 has no row and ends here, before a world is made.
  if (curveOid == nullptr) return T_ERR_UNDEFINED_ALGORITHM;
  // Declared outside the if so that a world made here lives until the encoding and the reading of
  // its detail text are done. A world from the caller is used as it is.
  std::optional<facade::WorkWorld> own;
  if (world == nullptr) {
    own.emplace(ctx);
    if (!own->ok()) return T_ERR_ASN1_INIT;
    world = own->get();
  }
  asn1::EcpkParameters params;
  params.value = asn1::Oid(*curveOid);
  const auto encoded = facade::encode_pdu(ctx, world, asn1::pdu::kEcpkParameters, &params);
  if (!encoded) {
    facade::set_detail_text(ctx, *world);
    return T_ERR_ASN1_ENCODE;
  }
  // Written only once the encoding has succeeded, so the failures above leave out as the caller
  // passed it.
  out->algorithm = kEcdsaWithSha1;
  out->parameters = asn1::Any{*encoded};
  return T_OK;
}

// ECDSA branches off first because it is the one code here that carries parameters; for the others
// world and curve are ignored. EC-KCDSA has no row in kSignatureOids and is refused, although
// T_CMP_MakeSigAlgId takes it.
int ocsp_alg_id(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pkAlg, int curve,
                asn1::AlgorithmIdentifier* out) {
  if (out == nullptr) return T_ERR_CERT_INPUT;
  if (pkAlg == T_PK_ECDSA_SHA1) return ecdsa_with_curve(ctx, world, curve, out);
  const asn1::OidLiteral* oid = oid_of(kSignatureOids, pkAlg);
  if (oid == nullptr) return T_ERR_UNDEFINED_ALGORITHM;
  out->algorithm = *oid;
  // The caller may reuse its structure: without the reset, curve parameters from an earlier ECDSA
  // result would stay beside an OID that has none.
  out->parameters.reset();
  return T_OK;
}

}  // namespace

// The buffer is not read, so both OCSP functions give the same result: an ECDSA code gets its
// curve as parameters from either of them.
int T_OCSP_MakeSigAlgId(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int pkAlg, int curve,
                        const CSSM_DATA*, asn1::AlgorithmIdentifier* out) {
  return T_OCSP_MakeSigAlgIdWithoutParams(vctx, world, pkAlg, curve, out);
}

int T_OCSP_MakeSigAlgIdWithoutParams(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int pkAlg,
                                     int curve, asn1::AlgorithmIdentifier* out) {
  T_CONTEXT* ctx = facade::family_owner(vctx);
  // Without an owner context there is nowhere to store the code, so it is only returned.
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  return TI_SetResult(ctx,
                      facade::guarded([&] { return ocsp_alg_id(ctx, world, pkAlg, curve, out); }));
}

int T_CMP_MakeSigAlgId(T_CERTMGR_CONTEXT* cmctx, T_ASN1_WORLD*, int pkAlg, int,
                       asn1::AlgorithmIdentifier* out) {
  T_CONTEXT* ctx = facade::family_owner(cmctx);
  if (ctx == nullptr) return T_ERR_CMP_NO_CONTEXT;
  return TI_SetResult(ctx, facade::guarded([&] {
                        if (out == nullptr) return T_ERR_CMP_INPUT;
                        // ECDSA gets the bare OID here, since the curve argument is not read. Both
                        // elliptic-curve codes are tested before the table because it has no rows
                        // for them.
                        const asn1::OidLiteral* oid = pkAlg == T_PK_ECDSA_SHA1 ? &kEcdsaWithSha1
                                                      : pkAlg == T_PK_ECKCDSA_HAS160
                                                          ? &kEcKcdsaWithHas160
                                                          : oid_of(kSignatureOids, pkAlg);
                        if (oid == nullptr) return T_ERR_UNDEFINED_ALGORITHM;
                        out->algorithm = *oid;
                        out->parameters.reset();
                        return T_OK;
                      }));
}
