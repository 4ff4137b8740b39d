/*
 * Looks up extensions by OID and decodes the ones callers ask for by type. The typed getters
 * differ only in the OID, the PDU number and the result type they pass to decoded_extension, which
 * finds the entry through T_FindExtension, decodes it in a temporary ASN.1 world and hands the
 * value to the caller. A null result can mean that the extension is absent or that something
 * failed.
 */
#include "foundation/asn1/pdu_numbers.h"
#include "env/result.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/verify_context.h"
#include "foundation/x509/x509_internal.h"

namespace {

// The value of the extension with the OID decoded under the PDU, or null.
template <class T>
T* decoded_extension(T_VERIFY_CONTEXT* vctx, const asn1::Extensions* list,
                     const asn1::OidLiteral& id, int pdu) {
  // Without an owning context there is nowhere to store a reason, so null is returned silently.
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return nullptr;
  if (list == nullptr) {
    TI_SetResult(ctx, T_ERR_CERT_INPUT);
    return nullptr;
  }
  // Lives only for this call; it is checked before use because its set-up can fail.
  tk::x509::WorkingWorld world(ctx);
  if (!world.ok()) {
    TI_SetResult(ctx, T_ERR_ASN1_INIT);
    return nullptr;
  }
  const ObjectID oid = TI_OidView(id);
  const asn1::Extension* ext = T_FindExtension(vctx, list, &oid);
  // An absent extension is an ordinary outcome, so no error is stored here. A caller cannot tell
  // it from a failed decode by the pointer alone.
  if (ext == nullptr) return nullptr;
  // T and pdu must describe the same ASN.1 type; nothing here checks that they agree.
  tk::x509::PduValue<T> value(ctx, world.get(), pdu);
  if (!value.decode(ext->extnValue.data(), ext->extnValue.size())) return nullptr;
  // Gives up ownership, so the value outlives the local holder and becomes the caller's to free.
  return value.release();
}

}  // namespace

// Returns the first entry whose OID matches; a later duplicate is never seen. The pointer leads
// into the list itself, so it must not be freed and holds only while the list is unchanged.
const asn1::Extension* T_FindExtension(T_VERIFY_CONTEXT*, const asn1::Extensions* list,
                                       const ObjectID* oid) {
  if (list == nullptr || oid == nullptr) return nullptr;
  for (const asn1::Extension& e : *list) {
    // A view in the ObjectID form that T_CompareOid takes; equality is reported as 0.
    const ObjectID id = TI_OidView(e.extnID);
    if (T_CompareOid(nullptr, &id, oid) == 0) return &e;
  }
  return nullptr;
}

// A null list, as for a certificate without extensions, counts as 0 rather than as an error.
int T_CountCriticalExtensions(T_CONTEXT*, const asn1::Extensions* list) {
  if (list == nullptr) return 0;
  int count = 0;
  for (const asn1::Extension& e : *list) count += e.is_critical() ? 1 : 0;
  return count;
}

asn1::AuthorityKeyIdentifier* T_GetAuthorityKeyId(T_VERIFY_CONTEXT* vctx,
                                                  const asn1::Extensions* list) {
  return decoded_extension<asn1::AuthorityKeyIdentifier>(
      vctx, list, asn1::oids::kAuthorityKeyIdentifier, asn1::pdu::kAuthorityKeyIdentifier);
}

asn1::SubjectKeyIdentifier* T_GetSubjectKeyId(T_VERIFY_CONTEXT* vctx,
                                              const asn1::Extensions* list) {
  return decoded_extension<asn1::SubjectKeyIdentifier>(
      vctx, list, asn1::oids::kSubjectKeyIdentifier, asn1::pdu::kSubjectKeyIdentifier);
}

// Takes the extensions of a CRL, unlike the two key identifier getters above, which serve
// certificates as well.
asn1::IssuingDistributionPoint* T_GetIssuingDistPoint(T_VERIFY_CONTEXT* vctx,
                                                      const asn1::Extensions* crlExtensions) {
  return decoded_extension<asn1::IssuingDistributionPoint>(vctx, crlExtensions,
                                                           asn1::oids::kIssuingDistributionPoint,
                                                           asn1::pdu::kIssuingDistributionPoint);
}

asn1::BaseCRLNumber* T_GetCRLNumber(T_VERIFY_CONTEXT* vctx, const asn1::Extensions* crlExtensions) {
  return decoded_extension<asn1::BaseCRLNumber>(vctx, crlExtensions, asn1::oids::kCrlNumber,
                                                asn1::pdu::kBaseCRLNumber);
}
