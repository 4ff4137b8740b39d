/*
 * Looks up a certificate's serial number in one CRL and turns a hit into a result code.
 * TI_CheckRevocation has the CRL's dates checked, then walks the entries; at the first equal
 * serial it writes the revocation time into the verification context and stores the code in the
 * owning context. That code takes two steps: TI_EntryReason reduces the entry to a number, and
 * TI_RevocationCode maps the number through a table with separate columns for end and CA
 * certificates.
 */
#include "services/validate/revocation.h"

#include <cstdio>
#include <cstring>

#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_numbers.h"
#include "plat/clock.h"
#include "services/ldap/ldap_values.h"
#include "services/validate/cert_checks.h"
#include "storage/config/verify_context.h"

namespace {

struct ReasonCodes {
  int endCert;
  int caCert;
};

// By CRLReason value 0 to 8; 7 is not a reason.
constexpr ReasonCodes kReasonCodes[] = {
    {50106, 50101},  // unspecified
    {50052, 50096},  // keyCompromise
    {50104, 50099},  // cACompromise
    {50053, 50097},  // affiliationChanged
    {50105, 50100},  // superseded
    {50054, 50098},  // cessationOfOperation
    {50051, 50095},  // certificateHold
    {50010, 50103},  // (unused value)
    {50107, 50102},  // removeFromCRL
};
constexpr ReasonCodes kOtherReason{50010, 50103};

}  // namespace

int TI_EntryReason(const asn1::RevokedCertificate& entry) {
  if (!entry.crlEntryExtensions) return -1;
  const asn1::Extension* ext =
      asn1::find_extension(*entry.crlEntryExtensions, asn1::Oid(asn1::oids::kCrlReason));
  if (ext == nullptr) return -1;
  const auto reason = asn1::decode<asn1::CRLReason>(ext->extnValue, "CRLReason");
  if (!reason) return -1;
  const std::optional<int64_t> v = reason->to_int64();
  // A negative or oversized value becomes 1000, so an encoded -1 is not mistaken for "no reason";
  // TI_RevocationCode then picks kOtherReason.
  return v && *v >= 0 && *v <= 1000 ? static_cast<int>(*v) : 1000;
}

void TI_SetRevocationTime(T_VERIFY_CONTEXT* vctx, const asn1::Time& when) {
  vctx->revocationTime[0] = '\0';
  const int64_t t = TI_TimeOf(when);
  const std::optional<plat::CivilTime> local = t == -1 ? std::nullopt : plat::to_local_time(t);
  if (!local) return;
  char text[64];
  // The remainders keep each number within its column, giving 19 characters such as "2024-03-05
  // 09:07:00".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
                static_cast<int>(local->year % 10000), local->month % 100, local->day % 100,
                local->hour % 100, local->minute % 100, local->second % 100);
  std::memcpy(vctx->revocationTime, text, sizeof vctx->revocationTime - 1);
  vctx->revocationTime[sizeof vctx->revocationTime - 1] = '\0';
}

int TI_RevocationCode(int reason, int isCa) {
  // Reason 1 gives 50052 for an end certificate and 50096 for a CA; reason 9 is past the table and
  // gives 50010 or 50103. The conditional yields a temporary, which the const reference keeps
  // alive until the return.
  const ReasonCodes& codes = reason == -1 ? ReasonCodes{50010, 50010}
                             : reason >= 0 && reason < static_cast<int>(std::size(kReasonCodes))
                                 ? kReasonCodes[reason]
                                 : kOtherReason;
  return isCa ? codes.caCert : codes.endCert;
}

int TI_CheckRevocation(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                       const asn1::Certificate* cert) {
  if (crl == nullptr || cert == nullptr || vctx == nullptr) return 0;
  T_CONTEXT* ctx = vctx->owner;
  // The dates come first: an out-of-date CRL gives -1 even when it lists the serial.
  if (TI_CheckCrlDates(vctx, crl) != 0) {
    TI_SetResult(ctx, 50027);
    return -1;
  }
  if (!crl->tbsCertList.revokedCertificates) return 0;
  const auto& serial = cert->tbsCertificate.serialNumber.bytes;
  for (const asn1::RevokedCertificate& entry : *crl->tbsCertList.revokedCertificates) {
    // Only the serial is compared, so the caller must pass a CRL that belongs to the certificate's
    // issuer.
    if (entry.userCertificate.bytes != serial) continue;
    TI_SetRevocationTime(vctx, entry.revocationDate);
    TI_SetResult(ctx, TI_RevocationCode(TI_EntryReason(entry), vctx->caCertWord != 0));
    return 1;
  }
  return 0;
}
