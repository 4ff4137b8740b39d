/*
 * Turns an encoded WTLS certificate into the display fields of T_CERT_TEXT_INFO. The bytes are
 * decoded into a tree, fill() writes its parts as text or hex into a zeroed scratch struct, and
 * that struct is copied to the caller once the whole conversion has worked. On failure the
 * caller's struct is therefore left untouched, and the outcome is passed to TI_SetResult whenever
 * there is a context.
 */
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/primitives.h"
#include "foundation/text/cert_time.h"
#include "foundation/x509/cert_text_internal.h"
#include "foundation/x509/dn_text.h"
#include "foundation/x509/wtls.h"
#include "foundation/x509/x509_internal.h"

namespace {

using tk::x509::put_hex;
using tk::x509::put_text;

// "Unknown signature algorithm"
constexpr const char* kUnknown =
    "\xbe\xcb\xbc\xf6 \xbe\xf8\xb4\xc2 \xbc\xad\xb8\xed\xbe\xcb\xb0\xed\xb8\xae\xc1\xf2";

// Lets unique_ptr release the decoded tree on the error returns and when a string allocation
// throws.
struct CertFree {
  void operator()(T_WTLS_CERT* c) const { T_WTLS_Free(WTLS_TYPE_CERTIFICATE, c); }
};

// Null data gives an empty view whatever length says. The view borrows the certificate's bytes and
// must not outlive it.
std::string_view bytes_of(const WTLS_OPAQUE8& o) {
  return {reinterpret_cast<const char*>(o.data), o.data != nullptr ? o.length : 0u};
}
std::span<const uint8_t> span_of(const WTLS_OPAQUE16& o) {
  return {o.data, o.data != nullptr ? o.length : 0u};
}

// A text name as it is when printable, else read as UTF-8; binary and DER
// names as they are; null and key-hash names give nothing.
int identifier_text(T_CONTEXT* ctx, const WTLS_IDENTIFIER& id, std::string& out) {
  // fill() reuses one string for issuer and subject; without this a subject of null or key-hash
  // type would show the issuer's name.
  out.clear();
  const std::string name(bytes_of(id.name));
  if (id.type == WTLS_ID_TEXT) {
    // The printable test gets a C string and would see only the part before an embedded null byte,
    // so such names are ruled out first.
    const bool printable =
        name.find('\0') == std::string::npos && T_IsPrintableString(ctx, name.c_str()) == 1;
    if (!printable) return tk::x509::utf8_to_cp949(ctx, name, out);
    out = name;
  } else if (id.type == WTLS_ID_BINARY || id.type == WTLS_ID_X509_NAME) {
    out = name;
  }
  return T_OK;
}

// The DER RSAPublicKey of the key's modulus and exponent.
std::vector<uint8_t> rsa_public_key(const WTLS_RSA_PUBLIC_KEY& key) {
  // DER wants the modulus first, while the WTLS key holds the exponent first.
  const asn1::SequenceOf<asn1::Integer> value = {
      asn1::Integer::from_unsigned(span_of(key.modulus)),
      asn1::Integer::from_unsigned(span_of(key.exponent))};
  std::vector<uint8_t> der;
  asn1::encode(value, der);
  return der;
}

int fill(T_CONTEXT* ctx, const T_WTLS_CERT& cert, T_CERT_TEXT_INFO& info) {
  const WTLS_TO_BE_SIGNED& tbs = cert.toBeSigned;
  put_text(info.version, "Version " + std::to_string(tbs.version));
  put_text(info.signatureAlgorithm,
           tbs.signatureAlgorithm == WTLS_SIG_RSA_SHA     ? "sha1WithRSAEncryption"
           : tbs.signatureAlgorithm == WTLS_SIG_ECDSA_SHA ? "ecdsa_with_sha1"
                                                          : kUnknown);
  std::string name;
  // Conversion failures here and in the validity text below are reported as T_ERR_MEMORY, whatever
  // code the helper gave.
  if (identifier_text(ctx, tbs.issuer, name) != T_OK) return T_ERR_MEMORY;
  put_text(info.issuer, name);
  if (identifier_text(ctx, tbs.subject, name) != T_OK) return T_ERR_MEMORY;
  put_text(info.subject, name);

  char* start = nullptr;
  char* end = nullptr;
  if (TI_WTLSValidityToText(ctx, tbs.validNotBefore, tbs.validNotAfter, &start, &end) != T_OK)
    return T_ERR_MEMORY;
  put_text(info.validityStart, tk::x509::take_block(ctx, start));
  put_text(info.validityEnd, tk::x509::take_block(ctx, end));

  if (tbs.publicKeyType == WTLS_KEY_RSA) {
    put_text(info.keyAlgorithm, "rsaEncryption");
    put_hex(info.publicKey, rsa_public_key(tbs.rsaKey));
  } else if (tbs.publicKeyType == WTLS_KEY_ECDH || tbs.publicKeyType == WTLS_KEY_ECDSA) {
    put_text(info.keyAlgorithm, "id_ecPublicKey");
    const WTLS_OPAQUE8& point = tbs.ecKey.point.point;
    put_hex(info.publicKey, {point.data, point.data != nullptr ? point.length : 0u});
  } else {
    put_text(info.keyAlgorithm, kUnknown);
  }
  // An anonymous certificate is decoded without a signature, so the span is empty.
  put_hex(info.signature, span_of(cert.signature));
  return T_OK;
}

}  // namespace

int T_GetWTLSCertTextInfo(T_CONTEXT* ctx, const CSSM_DATA* certificate, T_CERT_TEXT_INFO* out) try {
  // Returned directly, as there is no context to record a result in.
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (certificate == nullptr || certificate->Length == 0 || certificate->Data == nullptr ||
      out == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  T_WTLS_CERT* decoded = nullptr;
  int consumed = 0;
  // The length is tested before the cast, which could otherwise turn a large value into a negative
  // int.
  if (certificate->Length > INT32_MAX ||
      T_WTLS_Decode(WTLS_TYPE_CERTIFICATE, certificate->Data, static_cast<int>(certificate->Length),
                    &decoded, &consumed) != 1)
    return TI_SetResult(ctx, T_ERR_CERT_DECODE);
  const std::unique_ptr<T_WTLS_CERT, CertFree> cert(decoded);
  auto work = std::make_unique<T_CERT_TEXT_INFO>();
  std::memset(work.get(), 0, sizeof *work);
  const int rc = fill(ctx, *cert, *work);
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  // A plain byte copy, so T_CERT_TEXT_INFO must stay trivially copyable; a member such as
  // std::string would break this and the memset above.
  std::memcpy(out, work.get(), sizeof *out);
  return TI_SetResult(ctx, T_OK);
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}
