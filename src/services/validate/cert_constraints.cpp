/*
 * Reads the extensions that limit what a certificate may do. TI_IsCaCert only asks and leaves its
 * answer in the context's caCertWord, while TI_ProcessBasicConstraints demands a CA and tightens
 * policy.maxPathLength, which carries over from one certificate of a path to the next.
 * TI_CheckEkuKeyUsage stands apart: it holds two extensions against a fixed table and changes no
 * policy.
 */
#include "services/validate/cert_constraints.h"

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "services/validate/extension_value.h"
#include "services/validate/review_log_internal.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

int TI_IsCaCert(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert, int* isCa) {
  if (vctx == nullptr || cert == nullptr || isCa == nullptr) return T_ERR_CERT_INPUT;
  T_CONTEXT* ctx = vctx->owner;
  *isCa = 0;
  // Cleared before the first exit, so a certificate without the extension does not inherit the
  // answer for the one before.
  vctx->caCertWord = 0;
  const auto& exts = cert->tbsCertificate.extensions;
  if (!exts || asn1::find_extension(*exts, asn1::Oid(asn1::oids::kBasicConstraints)) == nullptr)
    return 0;
  asn1::BasicConstraints bc;
  if (!tk::decode_extension(ctx, &*exts, asn1::oids::kBasicConstraints,
                            asn1::pdu::kBasicConstraints, &bc))
    return TI_SetResult(ctx, T_ERR_ASN1_DECODE);
  *isCa = bc.is_ca() ? 1 : 0;
  vctx->caCertWord = *isCa;
  return 0;
}

int TI_ProcessBasicConstraints(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext) {
  T_CONTEXT* ctx = vctx->owner;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  tk::PduValue<asn1::BasicConstraints> bc(ctx, world.get(), asn1::pdu::kBasicConstraints);
  if (!bc.decode(ext->extnValue.data(), ext->extnValue.size()))
    return TI_SetResult(ctx, T_ERR_ASN1_DECODE);
  TK_REVIEW(ctx, tk::review::kCaCheck);
  if (!bc.get()->is_ca()) return TI_SetResult(ctx, T_ERR_VAL_NOT_CA);
  if (bc.get()->pathLenConstraint) {
    const std::optional<int64_t> n = bc.get()->pathLenConstraint->to_int64();
    // A length that does not fit 64 bits or is negative is refused, not read as "no limit".
    if (!n || *n < 0) return TI_SetResult(ctx, T_ERR_ASN1_DECODE);
    // The limit only shrinks: from 5 a constraint of 2 makes it 2, and a later 4 leaves it at 2.
    // Being non-negative and below an int, the value survives the cast.
    if (*n < vctx->policy.maxPathLength) vctx->policy.maxPathLength = static_cast<int>(*n);
  }
  return 0;
}

int TI_CheckEkuKeyUsage(T_VERIFY_CONTEXT* vctx, const asn1::Extension* eku,
                        const asn1::Extension* keyUsage) {
  struct Purpose {
    asn1::OidLiteral oid;
    std::initializer_list<unsigned> bits;
  };
  // Each row lists the keyUsage bits that go with a purpose; any one of them is enough.
  static const Purpose kPurposes[] = {
      {asn1::oid_literal("1.3.6.1.5.5.7.3.1"),
       {T_KU_DIGITAL_SIGNATURE, T_KU_KEY_ENCIPHERMENT, T_KU_KEY_AGREEMENT}},
      {asn1::oid_literal("1.3.6.1.5.5.7.3.2"), {T_KU_DIGITAL_SIGNATURE, T_KU_KEY_AGREEMENT}},
      {asn1::oid_literal("1.3.6.1.5.5.7.3.3"), {T_KU_DIGITAL_SIGNATURE}},
      {asn1::oid_literal("1.3.6.1.5.5.7.3.4"),
       {T_KU_DIGITAL_SIGNATURE, T_KU_NON_REPUDIATION, T_KU_KEY_ENCIPHERMENT, T_KU_KEY_AGREEMENT}},
      {asn1::oid_literal("1.3.6.1.5.5.7.3.8"), {T_KU_DIGITAL_SIGNATURE, T_KU_NON_REPUDIATION}},
  };
  T_CONTEXT* ctx = vctx->owner;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return -1;
  tk::PduValue<asn1::ExtKeyUsageSyntax> purposes(ctx, world.get(), asn1::pdu::kExtKeyUsageSyntax);
  tk::PduValue<asn1::KeyUsage> bits(ctx, world.get(), asn1::pdu::kKeyUsage);
  if (!purposes.decode(eku->extnValue.data(), eku->extnValue.size()) ||
      !bits.decode(keyUsage->extnValue.data(), keyUsage->extnValue.size()))
    return -1;
  // One agreeing purpose settles it: with only keyEncipherment set, code signing finds no bit, but
  // server authentication next to it does, and the result is 1.
  for (const asn1::Oid& p : *purposes.get())
    for (const Purpose& known : kPurposes)
      if (p == known.oid)
        for (unsigned b : known.bits)
          if (bits.get()->bit(b)) return 1;
  return 0;
}
