/*
 * Turns the subject or issuer name of a decoded certificate into DN text through one helper, which
 * receives a null certificate as a null name and so checks all arguments in one place.
 */
#include "storage/chain/cert_dn_text.h"

#include "env/result.h"
#include "foundation/x509/dn_text.h"
#include "storage/config/cm_context.h"

namespace {

constexpr int kNameDoesNotConvert = 10006;

int dn_text_of(T_CERTMGR_CONTEXT* cm, const asn1::Name* name, char** out) {
  // Without an owner there is no context to record the result in, so the code is returned
  // directly.
  if (cm == nullptr || cm->owner == nullptr) return T_ERR_NOT_INITIALISED;
  T_CONTEXT* ctx = cm->owner;
  if (name == nullptr || out == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  *out = nullptr;
  const int rc = T_NameToDNText(ctx, name, out);
  // Lack of memory keeps its own code; every other failure becomes 10006.
  if (rc == T_ERR_MEMORY) return TI_SetResult(ctx, rc);
  return TI_SetResult(ctx, rc == 0 ? 0 : kNameDoesNotConvert);
}

}  // namespace

int TI_SubjectDNTextOf(T_CERTMGR_CONTEXT* cm, const asn1::Certificate* cert, char** out) {
  return dn_text_of(cm, cert != nullptr ? &cert->tbsCertificate.subject : nullptr, out);
}

int TI_IssuerDNTextOf(T_CERTMGR_CONTEXT* cm, const asn1::Certificate* cert, char** out) {
  return dn_text_of(cm, cert != nullptr ? &cert->tbsCertificate.issuer : nullptr, out);
}
