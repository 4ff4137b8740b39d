/*
 * Builds the printable record of a certificate: fixed-width texts for its basic fields and its
 * extensions. The public entry checks its arguments and decodes the certificate, then
 * cert_text_info fills a zeroed scratch record in two passes, the basic fields first and the
 * extensions after them. The extension pass goes through the certificate's list in order and picks
 * a text maker by OID. The scratch is copied to the caller's record only after both passes
 * succeed, so a failure leaves that record as it was.
 */
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/cert_time.h"
#include "foundation/text/strings.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/cert_text.h"
#include "foundation/x509/cert_text_internal.h"
#include "foundation/x509/dn_text.h"
#include "foundation/x509/verify_context.h"
#include "foundation/x509/x509_internal.h"

namespace {

using asn1::oid_literal;
using tk::x509::put_hex;
using tk::x509::put_text;

struct OidName {
  asn1::OidLiteral oid;
  const char* name;
};

// Two OIDs may share a name: those ending in 1.9 and 1.23 both give "sha1WithKCDSAEncryption", so
// the text cannot be turned back into one OID. The row count is written out and has to be raised
// with each new row.
constexpr std::array<OidName, 10> kSignatureNames = {{
    {oid_literal("1.2.840.113549.1.1.5"), "sha1WithRSAEncryption"},
    {oid_literal("1.2.840.113549.1.1.4"), "md5WithRSAEncryption"},
    {oid_literal("1.2.840.113549.1.1.2"), "md2WithRSAEncryption"},
    {oid_literal("1.2.840.10045.4.1"), "sha1WithECDSA"},
    {oid_literal("1.2.410.200004.1.27"), "kcdsaWithSHA256"},
    {oid_literal("1.2.410.200004.1.9"), "sha1WithKCDSAEncryption"},
    {oid_literal("1.2.410.200004.1.23"), "sha1WithKCDSAEncryption"},
    {oid_literal("1.2.410.200004.1.8"), "has160WithKCDSAEncryption"},
    {oid_literal("1.2.410.200004.1.22"), "has160WithKCDSAEncryption"},
    {oid_literal("1.2.840.113549.1.1.11"), "sha256RSA"},
}};

// A key type without a row shows as its dotted OID; an elliptic-curve key, for example, gives
// "1.2.840.10045.2.1".
constexpr std::array<OidName, 3> kKeyNames = {{
    {oid_literal("1.2.840.113549.1.1.1"), "rsaEncryption"},
    {oid_literal("1.2.410.200004.1.1"), "kcdsa"},
    {oid_literal("1.2.410.200004.1.21"), "kcdsa"},
}};

// "Unknown signature algorithm"
constexpr const char* kUnknownAlgorithm =
    "\xbe\xcb\xbc\xf6 \xbe\xf8\xb4\xc2 \xbc\xad\xb8\xed\xbe\xcb\xb0\xed\xb8\xae\xc1\xf2";

template <std::size_t N>
std::string algorithm_name(const std::array<OidName, N>& names, const asn1::Oid& oid) {
  for (const OidName& n : names)
    if (oid == n.oid) return n.name;
  // Reached only when no row matches. The fixed text is used just when the OID has no dotted form
  // either.
  const std::string dotted = oid.text();
  return dotted.empty() ? kUnknownAlgorithm : dotted;
}

// The display text of a validity time by its own type: a UTCTime with the
// pivot of its end (notBefore or notAfter), a GeneralizedTime as it is.
std::string validity_text(T_CONTEXT* ctx, const asn1::Time& time, bool is_end) {
  const std::optional<T_ASN1_TIME> fields = time.fields();
  // A time that cannot be read gives an empty text, so the validity field stays blank and the rest
  // of the record is still made.
  if (!fields) return "";
  char* first = nullptr;
  char* second = nullptr;
  int rc = T_OK;
  // For a UTCTime notAfter the same fields go in as start and end, and the second text is the one
  // used. A notBefore passes null for the end and uses the first text.
  if (time.value.index() == asn1::Time::kGeneralTime)
    rc = TI_GeneralizedTimeToText(ctx, &*fields, &first);
  else
    rc = T_ValidityToText(ctx, &*fields, is_end ? &*fields : nullptr, &first,
                          is_end ? &second : nullptr);
  if (rc != T_OK) return "";
  // The text is copied into a std::string before both blocks are freed. For a notBefore or a
  // GeneralizedTime, second is still null here, so the call below relies on T_Free accepting null.
  std::string text = is_end && second != nullptr ? second : first;
  T_Free(ctx, first);
  T_Free(ctx, second);
  return text;
}

// Issuer or subject as DN text into the field; false when it does not format.
template <std::size_t N>
bool put_name(T_CONTEXT* ctx, char (&field)[N], const asn1::Name& name) {
  char* text = nullptr;
  if (T_NameToDNText(ctx, &name, &text) != T_OK) return false;
  // put_text copies the DN, so the block can be freed right after. A DN too long for the field is
  // shortened and still counts as success.
  put_text(field, text);
  T_Free(ctx, text);
  return true;
}

// Fills the fields that do not come from extensions. The only failure is a name that does not
// format, which cert_text_info relies on when it reports any failure here as a name error.
int fill_fields(T_CONTEXT* ctx, const asn1::Certificate& cert, T_CERT_TEXT_INFO& info) {
  const asn1::TBSCertificate& tbs = cert.tbsCertificate;
  // The encoded version counts from zero, so a stored 2 is shown as "Version 3".
  put_text(info.version, "Version " + std::to_string(tbs.version_number() + 1));
  put_text(info.signatureAlgorithm, algorithm_name(kSignatureNames, tbs.signature.algorithm));
  put_hex(info.serialNumber, tbs.serialNumber.bytes);
  // Works in place on the hex that put_hex has just written, so it must follow that call. The
  // field holds 24 whole octets (48 digits) and the NUL.
  T_ToUpperAscii(ctx, info.serialNumber);
  // The issuer comes first; if it fails, the subject is not tried.
  if (!put_name(ctx, info.issuer, tbs.issuer) || !put_name(ctx, info.subject, tbs.subject))
    return T_ERR_NAME_FORMAT;
  put_text(info.validityStart, validity_text(ctx, tbs.validity.notBefore, false));
  put_text(info.validityEnd, validity_text(ctx, tbs.validity.notAfter, true));
  put_hex(info.publicKey, tbs.subjectPublicKeyInfo.subjectPublicKey.bytes);
  put_text(info.keyAlgorithm,
           algorithm_name(kKeyNames, tbs.subjectPublicKeyInfo.algorithm.algorithm));
  // The 513-byte field holds exactly 256 octets as hex, so a 2048-bit RSA signature fits whole,
  // while the 512 octets of a 4096-bit one are cut to the first half.
  put_hex(info.signature, cert.signature.bytes);
  return T_OK;
}

// What the extension walk does with one extension: true to go on.
bool extension_to_text(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension& e,
                       T_CERT_TEXT_INFO& info) {
  namespace o = asn1::oids;
  const asn1::Oid& id = e.extnID;
  if (id == o::kKeyUsage) return TI_KeyUsageToText(vctx, world, &e, info.keyUsage) == T_OK;
  if (id == o::kCertificatePolicies)
    return TI_CertPoliciesToText(vctx, world, &e, info.policyIds, info.cpsUris, info.userNotices) ==
           T_OK;
  if (id == o::kExtKeyUsage) return TI_ExtKeyUsageToText(vctx, world, &e, info.extKeyUsage) == 0;
  if (id == o::kSubjectAltName)
    return TI_SubjectAltNameToText(vctx, world, &e, info.subjectAltName) == T_OK;
  if (id == o::kBasicConstraints) {
    // From here on the makers' results do not decide the return value, so a failure in one of them
    // does not stop the walk, unlike the four kinds above.
    TI_BasicConstraintsToText(vctx, world, &e, info.basicConstraints);
  } else if (id == o::kAuthorityKeyIdentifier) {
    TI_AuthorityKeyIdToText(vctx, world, &e, info.authorityKeyId, info.authorityCertIssuer,
                            info.authorityCertSerial);
  } else if (id == o::kSubjectKeyIdentifier) {
    TI_SubjectKeyIdToText(vctx, world, &e, info.subjectKeyId);
  } else if (id == o::kCrlDistributionPoints) {
    // The maker writes into an area of its own size, and put_text then cuts the text to the
    // record's field. Passing the field directly would let the maker's larger limit apply to it.
    char area[T_CRL_DP_TEXT_AREA] = {};
    if (TI_CRLDPToText(vctx, world, &e, area) == T_OK) put_text(info.crlDistPoints, area);
  } else if (id == o::kAuthorityInfoAccess) {
    // T_GetAiaUrl takes the owning context, not the verification context. It runs twice because
    // one extension can carry both an OCSP and a caIssuers location.
    T_CONTEXT* ctx = TI_VerifyOwner(vctx);
    T_GetAiaUrl(ctx, world, &e, T_AIA_OCSP, info.ocspUrl);
    T_GetAiaUrl(ctx, world, &e, T_AIA_CA_ISSUERS, info.caIssuersUrl);
  } else if (!(id == o::kPolicyConstraints || id == o::kPrivateKeyUsagePeriod ||
               id == o::kCertificateIssuer || id == o::kIssuerAltName ||
               id == o::kNameConstraints)) {
    // The five OIDs just tested have no text in the record but are known, so they pass even when
    // critical. Any other OID without a branch stops the walk only if it is marked critical.
    return !e.is_critical();
  }
  return true;
}

}  // namespace

int TI_ExtensionsToTextInfo(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                            const asn1::Certificate* cert, T_CERT_TEXT_INFO* info) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (cert == nullptr || info == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // A certificate without extensions succeeds and leaves the record untouched, so the caller must
  // have cleared the extension fields beforehand.
  if (!cert->tbsCertificate.extensions) return TI_SetResult(ctx, T_OK);
  for (const asn1::Extension& e : *cert->tbsCertificate.extensions)
    if (!extension_to_text(vctx, world, e, *info)) return TI_SetResult(ctx, T_ERR_BAD_INPUT);
  // Also replaces a code stored by a maker whose failure the walk passed over, so the context ends
  // with success.
  return TI_SetResult(ctx, T_OK);
}

namespace tk::x509 {

int cert_text_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Certificate& cert,
                   T_CERT_TEXT_INFO& out) try {
  auto work = std::make_unique<T_CERT_TEXT_INFO>();
  // Extension fields that no maker fills must read as empty strings, and the zeroes provide that.
  std::memset(work.get(), 0, sizeof *work);
  if (fill_fields(ctx, cert, *work) != T_OK) return TI_SetResult(ctx, T_ERR_NAME_FORMAT);
  // The text makers report through a verification context; before the
  // toolkit start has made one, a record that is only the owner pointer
  // (all they read of it) stands in.
  T_CONTEXT* owner = ctx;
  T_VERIFY_CONTEXT* vctx =
      ctx->verifyCtx != nullptr ? ctx->verifyCtx : reinterpret_cast<T_VERIFY_CONTEXT*>(&owner);
  // The walk stores its own code first; this one replaces it, so callers see an extension error
  // rather than T_ERR_BAD_INPUT.
  if (TI_ExtensionsToTextInfo(vctx, world, &cert, work.get()) != T_OK)
    return TI_SetResult(ctx, T_ERR_CERT_EXTENSIONS);
  std::memcpy(&out, work.get(), sizeof out);
  return TI_SetResult(ctx, T_OK);
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}

}  // namespace tk::x509

int T_GetCertTextInfo(T_CONTEXT* ctx, const CSSM_DATA* certificate, T_CERT_TEXT_INFO* out) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (certificate == nullptr || certificate->Length == 0 || certificate->Data == nullptr ||
      out == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  tk::x509::EncodedCertificate cert(ctx, *certificate);
  // The code must be tested before world() or get() is used. cert lends both to cert_text_info and
  // so has to live until that call returns.
  if (cert.code() != T_OK) return cert.code();
  return tk::x509::cert_text_info(ctx, cert.world(), cert.get(), *out);
}
