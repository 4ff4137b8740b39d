/*
 * Turns raw attribute bytes into decoded certificates and CRLs, and tells whether a CRL is
 * current. Each decoded value stays in a PduValue until release() hands it to the caller, so the
 * early returns need no cleanup of their own. TI_DecodeCrlValue and T_CheckCrlValidity both rest
 * on TI_CheckCrlDates, which stores its own error code; the first may then replace that code, and
 * the second discards the CRL and reports only the outcome.
 */
#include "services/ldap/ldap_values.h"

#include <cstring>
#include <string_view>

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "plat/clock.h"
#include "services/ldap/ldap_codes.h"
#include "services/validate/cert_checks.h"
#include "storage/config/verify_context.h"

namespace {

constexpr std::string_view kPlainExtras = " '()+,-./:=?";

T_CONTEXT* owner_of(T_VERIFY_CONTEXT* vctx) { return vctx != nullptr ? vctx->owner : nullptr; }

bool has_value(const T_LDAP_VALUES* values, std::size_t index) {
  return values != nullptr && index < values->size();
}

}  // namespace

int TI_IsNullValue(T_VERIFY_CONTEXT*, const T_LDAP_VALUES* values, std::size_t index) {
  if (!has_value(values, index)) return 0;
  const std::vector<uint8_t>& v = (*values)[index];
  // The length is compared first so that memcmp never reads past a shorter value. The match is
  // exact: "null" in lower case or "NULL" with a trailing zero byte is an ordinary value.
  return v.size() == 4 && std::memcmp(v.data(), "NULL", 4) == 0 ? 1 : 0;
}

int TI_IsPlainDnText(T_CONTEXT*, const char* text) {
  if (text == nullptr) return -1;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // A single character outside the set decides the result: "CN=Foo, O=Bar" gives 1, while
    // "CN=Foo_Bar" gives 0 at the underscore. Bytes above 0x7F also give 0, whether char is signed
    // or not.
    if (!alnum && kPlainExtras.find(c) == std::string_view::npos) return 0;
  }
  return 1;
}

int TI_DecodeCertValue(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const T_LDAP_VALUES* values,
                       std::size_t index, asn1::Certificate** out) {
  T_CONTEXT* ctx = owner_of(vctx);
  if (ctx == nullptr || out == nullptr || !has_value(values, index))
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  if (world == nullptr) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  const std::vector<uint8_t>& v = (*values)[index];
  tk::PduValue<asn1::Certificate> cert(ctx, world, asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(
          CSSM_DATA{static_cast<uint32_t>(v.size()), const_cast<uint8_t*>(v.data())}))
    return TI_SetResult(ctx, T_ERR_CERT_DECODE);
  *out = cert.release();
  // Success stores no result, so an earlier code may still stand in the context; callers must go
  // by the return value.
  return T_OK;
}

int TI_CheckCrlDates(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl) {
  if (crl == nullptr) return 1;
  const int64_t now = plat::now();
  const asn1::TBSCertList& tbs = crl->tbsCertList;
  const int64_t from = TI_TimeOf(tbs.thisUpdate);
  // Without nextUpdate the end is set to now, which makes the upper comparison below hold.
  const int64_t until = tbs.nextUpdate ? TI_TimeOf(*tbs.nextUpdate) : now;
  // Both ends are inclusive: with bounds 1000 and 2000, a now of 2000 passes and 2001 fails. A
  // bound of -1 is refused explicitly, because a start of -1 would otherwise satisfy from <= now.
  if (from != -1 && until != -1 && from <= now && now <= until) return 0;
  TI_SetResult(owner_of(vctx), T_ERR_CRL_EXPIRED);
  return 1;
}

asn1::CertificateList* TI_DecodeCrlValue(T_VERIFY_CONTEXT* vctx, const T_LDAP_VALUES* values,
                                         std::size_t index) {
  T_CONTEXT* ctx = owner_of(vctx);
  if (ctx == nullptr) return nullptr;
  if (!has_value(values, index)) return TI_SetResult(ctx, T_ERR_CERT_INPUT), nullptr;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT), nullptr;
  const std::vector<uint8_t>& v = (*values)[index];
  tk::PduValue<asn1::CertificateList> crl(ctx, world.get(), asn1::pdu::kCertificateList);
  if (!crl.decode_der_or_base64(
          CSSM_DATA{static_cast<uint32_t>(v.size()), const_cast<uint8_t*>(v.data())}))
    return TI_SetResult(ctx, T_ERR_CRL_DECODE), nullptr;
  if (TI_CheckCrlDates(vctx, crl.get()) != 0) {
    // Overwrites the 50027 just stored by TI_CheckCrlDates, with 50028 when caCertWord is nonzero.
    TI_SetResult(ctx, vctx->caCertWord != 0 ? T_ERR_CA_CRL_EXPIRED : T_ERR_CRL_EXPIRED);
    return nullptr;
  }
  return crl.release();
}

int T_CheckCrlValidity(T_CONTEXT* ctx, const CSSM_DATA* crl) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  tk::PduValue<asn1::CertificateList> decoded(ctx, world.get(), asn1::pdu::kCertificateList);
  // The null test must come first, as the decode call dereferences crl.
  if (crl == nullptr || !decoded.decode_der_or_base64(*crl)) {
    // The world's diagnostic reaches the detail text when the world goes.
    TI_SetResult(ctx, T_ERR_CRL_DECODE);
    return 1;
  }
  // A return of 1 covers both an undecodable and an outdated CRL; only the stored code tells them
  // apart.
  return TI_CheckCrlDates(ctx->verifyCtx, decoded.get()) == 0 ? TI_SetResult(ctx, T_OK) : 1;
}
