/*
 * Turns the decoded values of single certificate extensions into display text in caller-supplied
 * character fields. Each entry point follows the same path: maker_context finds the owning context
 * and checks arguments, a PduValue decodes the extension's octets in the caller's ASN.1 world, a
 * std::string is built, and put_text or put_hex cuts it to the width of the field. No width is
 * passed in, so every buffer must be as large as the constant or T_CERT_TEXT_INFO member named in
 * the call. Results are stored in the context as well as returned, except when there is no context
 * to store them in.
 */
#include <array>
#include <new>
#include <string>

#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/x509/cert_text.h"
#include "foundation/x509/cert_text_internal.h"
#include "foundation/x509/verify_context.h"
#include "foundation/x509/x509_internal.h"

namespace {

using tk::x509::decode_failure;
using tk::x509::NameKinds;
using tk::x509::PduValue;
using tk::x509::put_hex;
using tk::x509::put_text;

// The index is the bit number in the KeyUsage bit string, so the order must not change. Each name
// but the last carries its own comma, which lets the names be appended as they are: bits 5 and 8
// give "keyCertSign,decipherOnly".
constexpr std::array<const char*, 9> kKeyUsageNames = {
    "digitalSignature,", "nonRepudiation,", "keyEncipherment,",
    "dataEncipherment,", "keyAgreement,",   "keyCertSign,",
    "cRLSign,",          "encipherOnly,",   "decipherOnly"};

// Pairs a key purpose OID with the text shown for it; the text includes its separating comma.
struct Purpose {
  asn1::OidLiteral oid;
  const char* name;
};
// Only purposes listed here are ever shown. An OID missing from the table adds nothing to the text
// and is not an error.
constexpr std::array<Purpose, 9> kPurposes = {{
    {asn1::oid_literal("1.3.6.1.5.5.7.3.1"), "id-kp-serverAuth,"},
    {asn1::oid_literal("1.3.6.1.5.5.7.3.2"), "id-kp-clientAuth,"},
    {asn1::oid_literal("1.3.6.1.5.5.7.3.3"), "id-kp-codeSigning,"},
    {asn1::oid_literal("1.3.6.1.5.5.7.3.4"), "id-kp-emailProtection,"},
    {asn1::oid_literal("1.3.6.1.5.5.7.3.5"), "id-kp-ipsecEndSystem,"},
    {asn1::oid_literal("1.3.6.1.5.5.7.3.6"), "id-kp-ipsecTunnel,"},
    {asn1::oid_literal("1.3.6.1.5.5.7.3.7"), "id-kp-ipsecUser,"},
    {asn1::oid_literal("1.3.6.1.5.5.7.3.8"), "id-kp-timeStamping,"},
    {asn1::oid_literal("1.3.6.1.5.5.7.3.9"), "id_kp_OCSPSigning,"},
}};

// "No key usage is given."
constexpr const char* kNoKeyUsage =
    "\xc5\xb0 \xbb\xe7\xbf\xeb\xc0\xc7 \xc1\xa4\xba\xb8\xb0\xa1 \xbe\xf8\xbd\xc0\xb4\xcf\xb4\xd9.";
// "Subject kind=CA" / "Subject kind=subscriber certificate"
constexpr const char* kSubjectCa = "\xc1\xd6\xc3\xbc\xc1\xbe\xb7\xf9=CA";
constexpr const char* kSubjectEndEntity =
    "\xc1\xd6\xc3\xbc\xc1\xbe\xb7\xf9=\xb0\xa1\xc0\xd4\xc0\xda \xc0\xce\xc1\xf5\xbc\xad";
// ", path length limit=" and "none"
constexpr const char* kPathLength = ", \xb0\xe6\xb7\xce\xb1\xe6\xc0\xcc \xc1\xa6\xc7\xd1=";
constexpr const char* kNoLimit = "\xbe\xf8\xbd\xbf";

// The owning context of a text maker's arguments; code gets 50000 or 50001
// when they are not usable.
T_CONTEXT* maker_context(T_VERIFY_CONTEXT* vctx, const asn1::Extension* ext, const void* field,
                         int& code) {
  // Null both for a null verification context and for one whose first field is null.
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  // The context is tested first because TI_SetResult needs one: without it the code is only
  // returned, whereas an input error is also stored.
  code = ctx == nullptr                       ? T_ERR_CERT_NO_CONTEXT
         : ext == nullptr || field == nullptr ? TI_SetResult(ctx, T_ERR_CERT_INPUT)
                                              : T_OK;
  return ctx;
}

// Decodes the octets inside extnValue, not the extension around them. After false the value must
// not be read; the callers here return at once.
template <class T>
bool decode_value(PduValue<T>& value, const asn1::Extension& ext) {
  return value.decode(ext.extnValue.data(), ext.extnValue.size());
}

// Removes one comma at most and accepts an empty text, so "a,b," becomes "a,b" while "a,," keeps a
// comma.
void drop_last_comma(std::string& text) {
  if (!text.empty() && text.back() == ',') text.pop_back();
}

// The subject alternative names of the kinds into the field.
int alt_names_text(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                   char* field, NameKinds kinds) try {
  int code = T_OK;
  T_CONTEXT* ctx = maker_context(vctx, ext, field, code);
  if (code != T_OK) return code;
  PduValue<asn1::SubjectAltName> names(ctx, world, asn1::pdu::kSubjectAltName);
  // The world's diagnostic text is copied to the context on this path, which is why the world is
  // passed along with the code.
  if (!decode_value(names, *ext)) return decode_failure(ctx, world, T_ERR_ASN1_ENCODE);
  std::string text;
  // Fails only when a directory name cannot be turned into DN text. The field has not been touched
  // yet, so it keeps its old content on every failure.
  if (!tk::x509::general_names_text(ctx, *names.get(), kinds, text))
    return TI_SetResult(ctx, T_ERR_NAME_FORMAT);
  drop_last_comma(text);
  put_text(field, T_CERT_ALT_NAME_FIELD, text);
  return TI_SetResult(ctx, T_OK);
} catch (const std::bad_alloc&) {
  // Locals of a function try block are out of scope in its handler, so the context is fetched
  // again from the parameter.
  return TI_SetResult(TI_VerifyOwner(vctx), T_ERR_MEMORY);
}

}  // namespace

// Walks the named bits from 0 to 8 and appends the name of each one set. When none is set, a fixed
// sentence is written instead of an empty field.
int TI_KeyUsageToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                      char* field) {
  int code = T_OK;
  T_CONTEXT* ctx = maker_context(vctx, ext, field, code);
  if (code != T_OK) return code;
  PduValue<asn1::KeyUsage> usage(ctx, world, asn1::pdu::kKeyUsage);
  if (!decode_value(usage, *ext)) return decode_failure(ctx, world, T_ERR_ASN1_DECODE);
  std::string text;
  for (std::size_t bit = 0; bit < kKeyUsageNames.size(); ++bit)
    if (usage.get()->bit(bit)) text += kKeyUsageNames[bit];
  // sizeof on the record member yields the field's width without needing a record, so resizing the
  // member moves this limit with it.
  put_text(field, sizeof T_CERT_TEXT_INFO::keyUsage, text.empty() ? kNoKeyUsage : text);
  return TI_SetResult(ctx, T_OK);
}

// Builds the text from up to two parts, the subject kind and the path length. A CA with limit 0
// gets kSubjectCa, kPathLength and "0"; a CA without a limit gets kNoLimit in place of the number;
// an end entity without a limit gets only kSubjectEndEntity.
int TI_BasicConstraintsToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                              const asn1::Extension* ext, char* field) {
  int code = T_OK;
  T_CONTEXT* ctx = maker_context(vctx, ext, field, code);
  if (code != T_OK) return code;
  PduValue<asn1::BasicConstraints> bc(ctx, world, asn1::pdu::kBasicConstraints);
  if (!decode_value(bc, *ext)) return decode_failure(ctx, world, T_ERR_ASN1_ENCODE);
  const asn1::BasicConstraints& v = *bc.get();
  std::string text = v.is_ca() ? kSubjectCa : kSubjectEndEntity;
  // Tested before is_ca(), so a limit present in the certificate is shown even when the subject is
  // not a CA.
  if (v.pathLenConstraint) {
    const auto length = v.pathLenConstraint->to_int64();
    text += kPathLength;
    // to_int64() gives no value for an integer it cannot represent; the raw octets are then shown
    // in hex, so no wrong number appears.
    text += length ? std::to_string(*length) : "0x" + tk::x509::hex_of(v.pathLenConstraint->bytes);
  } else if (v.is_ca()) {
    text += kPathLength;
    text += kNoLimit;
  }
  put_text(field, sizeof T_CERT_TEXT_INFO::basicConstraints, text);
  return TI_SetResult(ctx, T_OK);
}

// Lists the known purposes in the order of the certificate, not of the table, and repeats a
// purpose that occurs twice. When none is known the field becomes an empty string and the call
// still succeeds.
int TI_ExtKeyUsageToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                         char* field) {
  int code = T_OK;
  T_CONTEXT* ctx = maker_context(vctx, ext, field, code);
  if (code != T_OK) return code;
  PduValue<asn1::ExtKeyUsageSyntax> purposes(ctx, world, asn1::pdu::kExtKeyUsageSyntax);
  if (!decode_value(purposes, *ext)) return decode_failure(ctx, world, T_ERR_ASN1_ENCODE);
  std::string text;
  for (const asn1::Oid& oid : *purposes.get())
    for (const Purpose& p : kPurposes)
      if (oid == p.oid) text += p.name;
  drop_last_comma(text);
  put_text(field, sizeof T_CERT_TEXT_INFO::extKeyUsage, text);
  return TI_SetResult(ctx, T_OK);
}

// Shows every kind of name that general_name_text can render, including URIs, other names and IP
// addresses.
int TI_SubjectAltNameToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                            char* field) {
  return alt_names_text(vctx, world, ext, field, NameKinds::kAll);
}

// The narrower form: kinds outside mail, DNS and directory names lose their text, though their
// separating commas remain.
int T_GetSubjectAltNameText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                            char* text) {
  return alt_names_text(vctx, world, ext, text, NameKinds::kMailDnsDn);
}

// Writes each of the three optional parts to its own field. A part absent from the extension
// leaves its field untouched, so the caller must set the fields to empty strings beforehand.
int TI_AuthorityKeyIdToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                            char* keyIdField, char* issuerField, char* serialField) try {
  int code = T_OK;
  T_CONTEXT* ctx = maker_context(vctx, ext, keyIdField, code);
  if (code != T_OK) return code;
  // maker_context checks just one field pointer, so the other two are checked here before anything
  // is written.
  if (issuerField == nullptr || serialField == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  PduValue<asn1::AuthorityKeyIdentifier> aki(ctx, world, asn1::pdu::kAuthorityKeyIdentifier);
  if (!decode_value(aki, *ext)) return decode_failure(ctx, world, T_ERR_ASN1_ENCODE);
  const asn1::AuthorityKeyIdentifier& v = *aki.get();
  if (v.keyIdentifier) put_hex(keyIdField, T_CERT_KEY_ID_FIELD, *v.keyIdentifier);
  if (v.authorityCertIssuer) {
    std::string names;
    // The key identifier may already be in its field when this fails, so a failed call can leave
    // partial output.
    if (!tk::x509::general_names_text(ctx, *v.authorityCertIssuer, NameKinds::kAll, names))
      return TI_SetResult(ctx, T_ERR_NAME_FORMAT);
    put_text(issuerField, T_CERT_AKI_NAMES_FIELD, names);
  }
  if (v.authorityCertSerialNumber)
    put_hex(serialField, sizeof T_CERT_TEXT_INFO::authorityCertSerial,
            v.authorityCertSerialNumber->bytes);
  return TI_SetResult(ctx, T_OK);
} catch (const std::bad_alloc&) {
  return TI_SetResult(TI_VerifyOwner(vctx), T_ERR_MEMORY);
}

// The key identifier alone, from the same extension as TI_AuthorityKeyIdToText.
int TI_AKIKeyIdToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                      char* text) {
  int code = T_OK;
  T_CONTEXT* ctx = maker_context(vctx, ext, text, code);
  if (code != T_OK) return code;
  PduValue<asn1::AuthorityKeyIdentifier> aki(ctx, world, asn1::pdu::kAuthorityKeyIdentifier);
  if (!decode_value(aki, *ext)) return decode_failure(ctx, world, T_ERR_ASN1_ENCODE);
  // Cleared after decoding and before the optional part is tested: an extension without a key
  // identifier succeeds with an empty string, while a failed decode leaves the buffer as it was.
  text[0] = '\0';
  if (aki.get()->keyIdentifier) put_hex(text, T_CERT_KEY_ID_FIELD, *aki.get()->keyIdentifier);
  return TI_SetResult(ctx, T_OK);
}

// Here the key identifier is the whole value rather than an optional part, so a successful decode
// always writes the field.
int TI_SubjectKeyIdToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                          char* field) {
  int code = T_OK;
  T_CONTEXT* ctx = maker_context(vctx, ext, field, code);
  if (code != T_OK) return code;
  PduValue<asn1::SubjectKeyIdentifier> ski(ctx, world, asn1::pdu::kSubjectKeyIdentifier);
  if (!decode_value(ski, *ext)) return decode_failure(ctx, world, T_ERR_ASN1_ENCODE);
  put_hex(field, T_CERT_KEY_ID_FIELD, *ski.get());
  return TI_SetResult(ctx, T_OK);
}
