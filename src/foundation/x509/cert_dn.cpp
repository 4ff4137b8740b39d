/*
 * Gives the issuer or subject of a certificate as DN text, from a decoded certificate or from an
 * encoded one. Each public function only picks the name; the two shared helpers check the
 * arguments and find the context, and both end in name_text, which does the formatting and settles
 * the error code.
 */
#include "foundation/asn1/pdu_numbers.h"
#include "env/result.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/dn_text.h"
#include "foundation/x509/verify_context.h"
#include "foundation/x509/x509_internal.h"

namespace {

// A name as DN text: 0, 10006 or 20006, stored.
int name_text(T_CONTEXT* ctx, const asn1::Name& name, char** text) {
  const int rc = T_NameToDNText(ctx, &name, text);
  // Running out of memory keeps its own code; every other failure is stored again as a name format
  // error.
  if (rc == T_OK || rc == T_ERR_MEMORY) return rc;
  return TI_SetResult(ctx, T_ERR_NAME_FORMAT);
}

int decoded_name_text(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs, bool issuer,
                      char** text) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (tbs == nullptr || text == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  return name_text(ctx, issuer ? tbs->issuer : tbs->subject, text);
}

int encoded_name_text(T_CONTEXT* ctx, const CSSM_DATA* certificate, bool issuer, char** text) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (certificate == nullptr || text == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // The decoded names belong to this local object, so the text has to be made before it goes out
  // of scope.
  tk::x509::EncodedCertificate cert(ctx, *certificate);
  if (cert.code() != T_OK) return cert.code();
  const asn1::TBSCertificate& tbs = cert.get().tbsCertificate;
  return name_text(ctx, issuer ? tbs.issuer : tbs.subject, text);
}

}  // namespace

int T_GetIssuerDNText(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs, char** text) {
  return decoded_name_text(vctx, tbs, true, text);
}

int T_GetSubjectDNText(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs, char** text) {
  return decoded_name_text(vctx, tbs, false, text);
}

int T_GetCertSubjectDN(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text) {
  return encoded_name_text(ctx, certificate, false, text);
}

int T_GetCertIssuerDN(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text) {
  const int rc = encoded_name_text(ctx, certificate, true, text);
  // The specific code remains stored in the context. With a null context there is nowhere to store
  // it, so it is returned directly.
  return rc == T_OK || ctx == nullptr ? rc : -1;
}
