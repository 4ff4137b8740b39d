/*
 * Decides whether a decoded trust list names a certificate, by hashing the encoded certificate
 * with the list's own digest algorithm and searching the listed subjects for that hash. Form,
 * dates and usage are tested first, so an unfit list is refused before anything is hashed. The
 * list's signature is not looked at here; the caller has to verify it beforehand.
 */
#include "services/validate/trust_list_check.h"

#include <algorithm>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/digest.h"
#include "foundation/x509/algorithm.h"
#include "plat/clock.h"
#include "services/validate/cert_checks.h"
#include "services/validate/validate_codes.h"
#include "storage/config/verify_context.h"

namespace {

constexpr asn1::OidLiteral kTrustedRootUsage = asn1::oid_literal("1.2.410.200004.8.1.1.1");

// Both end points count as inside. Without ctlNextUpdate the list has no end. The tests for -1
// matter because a start of -1 would otherwise pass as a time long past.
bool current(const asn1::CertificateTrustList& ctl) {
  const int64_t now = plat::now();
  const int64_t from = TI_TimeOf(ctl.ctlThisUpdate);
  const int64_t until = ctl.ctlNextUpdate ? TI_TimeOf(*ctl.ctlNextUpdate) : INT64_MAX;
  return from != -1 && until != -1 && from <= now && now <= until;
}

}  // namespace

int TI_CheckCtl(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* topCert,
                const asn1::CertificateTrustList* ctl) {
  if (vctx == nullptr || vctx->owner == nullptr) return T_ERR_CERT_NO_CONTEXT;
  T_CONTEXT* ctx = vctx->owner;
  if (topCert == nullptr || topCert->Data == nullptr || ctl == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // Version 1 is encoded as 0, and an absent version is accepted as well.
  if (ctl->version && ctl->version->to_int64() != 0) return TI_SetResult(ctx, T_ERR_VAL_CTL_FORMAT);
  if (!current(*ctl)) return TI_SetResult(ctx, T_ERR_VAL_CTL_DATES);
  if (!ctl->sequenceNumber || ctl->sequenceNumber->bytes.empty())
    return TI_SetResult(ctx, T_ERR_VAL_CTL_FORMAT);
  if (std::none_of(ctl->subjectUsage.begin(), ctl->subjectUsage.end(),
                   [](const asn1::Oid& u) { return u == kTrustedRootUsage; }))
    return TI_SetResult(ctx, T_ERR_VAL_CTL_FORMAT);
  int digestAlg = 0;
  const int rc = T_GetAlgorithmCode(ctx, nullptr, &ctl->subjectAlgorithm, T_ALG_KIND_DIGEST,
                                    &digestAlg, nullptr, nullptr);
  if (rc != 0) return TI_SetResult(ctx, T_ERR_UNKNOWN_ALGORITHM);
  CSSM_DATA digest{0, nullptr};
  if (T_Digest(ctx, digestAlg, topCert, &digest) != 0) {
    T_Free(ctx, digest.Data);
    return TI_SetResult(ctx, T_ERR_UNKNOWN_ALGORITHM);
  }
  // A list without trustedSubjects leaves this false and ends as not trusted. The sizes are
  // compared first so that std::equal cannot read past the digest.
  bool listed = false;
  if (ctl->trustedSubjects)
    for (const asn1::TrustedSubject& s : *ctl->trustedSubjects)
      listed = listed ||
               (s.subjectIdentifier.size() == digest.Length &&
                std::equal(s.subjectIdentifier.begin(), s.subjectIdentifier.end(), digest.Data));
  T_Free(ctx, digest.Data);
  return TI_SetResult(ctx, listed ? 0 : T_ERR_VAL_NOT_TRUSTED);
}
