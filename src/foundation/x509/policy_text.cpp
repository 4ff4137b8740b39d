/*
 * Renders a certificatePolicies value as up to three comma-separated texts: policy OIDs, CPS URIs
 * and user notices. policy_texts decodes the value and fills a PolicyTexts, sending each qualifier
 * through add_qualifier when qualifiers are wanted. The entry points copy the texts to the
 * caller's fields only after the whole value succeeded. Callers that need just the OIDs go through
 * oid_text, which leaves qualifiers undecoded.
 */
#include <new>
#include <span>
#include <string>

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/x509/cert_text.h"
#include "foundation/x509/cert_text_internal.h"
#include "foundation/x509/verify_context.h"
#include "foundation/x509/x509_internal.h"

namespace {

using tk::x509::decode_failure;
using tk::x509::PduValue;
using tk::x509::put_text;

// The three texts of a certificatePolicies extension.
struct PolicyTexts {
  // Dotted policy OIDs, in the order of the extension.
  std::string ids;
  // The URIs of all policies in one list; which policy a URI came from is not kept.
  std::string cps;
  std::string notices;
};

// Puts the comma before an item, not after it, so unlike the alternative name texts the list never
// ends in one.
void join(std::string& list, std::string_view item) {
  if (!list.empty()) list += ',';
  list += item;
}

// The explicit text of a user notice in code page 949 ("" without one).
int notice_text(T_CONTEXT* ctx, const asn1::UserNotice& notice, std::string& out) {
  using D = asn1::DisplayText;
  out.clear();
  // A notice without explicit text is valid and gives an empty string; a notice reference is not
  // shown.
  if (!notice.explicitText) return T_OK;
  const auto& v = notice.explicitText->value;
  switch (v.index()) {
    case D::kIa5String:
      // IA5 and visible strings are copied without conversion, while UTF-8 and BMP text must be
      // converted.
      out = std::get<D::kIa5String>(v).value;
      return T_OK;
    case D::kVisibleString:
      out = std::get<D::kVisibleString>(v).value;
      return T_OK;
    case D::kUtf8String:
      return tk::x509::utf8_to_cp949(ctx, std::get<D::kUtf8String>(v).value, out);
    default:
      // Takes BMPString as the one alternative left. If DisplayText gained another, std::get would
      // throw std::bad_variant_access here.
      return tk::x509::bmp_to_cp949(ctx, std::get<D::kBmpString>(v).value, out);
  }
}

int add_notice(T_CONTEXT* ctx, const asn1::UserNotice& notice, PolicyTexts& texts) {
  std::string text;
  const int rc = notice_text(ctx, notice, text);
  // Empty notices are left out so that they add no stray comma; a conversion error goes back to
  // the caller unchanged.
  if (rc == T_OK && !text.empty()) join(texts.notices, text);
  return rc;
}

// One qualifier into the texts; -1 when it does not decode.
int add_qualifier(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::PolicyQualifierInfo& info,
                  PolicyTexts& texts) {
  const asn1::Octets& bytes = info.qualifier.encoding;
  if (info.policyQualifierId == asn1::oids::kQualifierCps) {
    PduValue<asn1::Qualifier> q(ctx, world, asn1::pdu::kQualifier);
    if (!q.decode(bytes.data(), bytes.size())) return -1;
    const auto& v = q.get()->value;
    // The qualifier type is a choice, so a user notice can turn up under the CPS identifier; it is
    // then filed by its content rather than its identifier.
    if (v.index() == asn1::Qualifier::kUserNotice)
      return add_notice(ctx, std::get<asn1::Qualifier::kUserNotice>(v), texts);
    join(texts.cps, std::get<asn1::Qualifier::kCpsUri>(v).value);
  } else if (info.policyQualifierId == asn1::oids::kQualifierUserNotice) {
    PduValue<asn1::UserNotice> notice(ctx, world, asn1::pdu::kUserNotice);
    if (!notice.decode(bytes.data(), bytes.size())) return -1;
    return add_notice(ctx, *notice.get(), texts);
  }
  // Reached for a stored CPS URI and also for an unknown qualifier identifier, which is skipped
  // without an error.
  return T_OK;
}

// The texts of an encoded certificatePolicies value; qualifiers only when
// asked. 0, 10001 (diagnostic copied), -1 or 20006, stored.
int policy_texts(T_CONTEXT* ctx, T_ASN1_WORLD* world, std::span<const uint8_t> value,
                 bool qualifiers, PolicyTexts& texts) try {
  PduValue<asn1::CertificatePolicies> policies(ctx, world, asn1::pdu::kCertificatePolicies);
  if (!policies.decode(value.data(), value.size()))
    return decode_failure(ctx, world, T_ERR_ASN1_ENCODE);
  for (const asn1::PolicyInformation& p : *policies.get()) {
    join(texts.ids, p.policyIdentifier.text());
    // Tested after the OID has been added, so a policy without qualifiers is still listed.
    if (!qualifiers || !p.policyQualifiers) continue;
    for (const asn1::PolicyQualifierInfo& info : *p.policyQualifiers) {
      const int rc = add_qualifier(ctx, world, info, texts);
      // One bad qualifier ends the whole conversion. The texts are then incomplete, and the
      // callers do not use them.
      if (rc != T_OK) return TI_SetResult(ctx, rc);
    }
  }
  return TI_SetResult(ctx, T_OK);
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}

// Shared by the two OID-only entry points. The text buffer must hold T_CERT_POLICY_FIELD bytes and
// is left untouched unless the call succeeds.
int oid_text(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Octets* value, char* text) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (value == nullptr || text == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  PolicyTexts texts;
  const int rc = policy_texts(ctx, world, *value, false, texts);
  if (rc == T_OK) put_text(text, T_CERT_POLICY_FIELD, texts.ids);
  return rc;
}

}  // namespace

int TI_CertPoliciesToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                          char* policyField, char* cpsField, char* noticeField) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (ext == nullptr || policyField == nullptr || cpsField == nullptr || noticeField == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // Emptied before decoding, so after a later failure all three fields hold empty strings and not
  // old content.
  policyField[0] = cpsField[0] = noticeField[0] = '\0';
  PolicyTexts texts;
  const int rc = policy_texts(ctx, world, ext->extnValue, true, texts);
  if (rc != T_OK) return rc;
  put_text(policyField, T_CERT_POLICY_FIELD, texts.ids);
  put_text(cpsField, sizeof T_CERT_TEXT_INFO::cpsUris, texts.cps);
  put_text(noticeField, sizeof T_CERT_TEXT_INFO::userNotices, texts.notices);
  // The success code was already stored in the context by policy_texts.
  return T_OK;
}

int TI_PolicyExtToOidText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                          char* text) {
  // A null extension is passed on as a null value, so oid_text checks the context first and then
  // reports the input error.
  return oid_text(vctx, world, ext != nullptr ? &ext->extnValue : nullptr, text);
}

int TI_PolicyDataToOidText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* value,
                           char* text) {
  // A null pointer is accepted when the length is 0: it becomes an empty value and goes to the
  // decoder. With any other length it is an input error.
  if (value == nullptr || (value->Data == nullptr && value->Length != 0))
    return oid_text(vctx, world, nullptr, text);
  // The bytes are copied because oid_text takes an Octets object; the caller's block is only read.
  const asn1::Octets bytes(value->Data, value->Data + value->Length);
  return oid_text(vctx, world, &bytes, text);
}
