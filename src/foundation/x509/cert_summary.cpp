#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cipher/digest/sha1.h"
#include "env/result.h"
#include "foundation/x509/cert_text.h"
#include "foundation/x509/cert_text_internal.h"
#include "foundation/x509/x509_internal.h"

namespace {

// Labels: "Subject", "Issuer", "Validity : %s to %s", "Serial number" and
// "Signature verification key hash".
constexpr const char* kSubject = "\xc1\xd6      \xc3\xbc";
constexpr const char* kIssuer = "\xb9\xdf  \xb1\xde  \xc0\xda";
constexpr const char* kValidity = "\xc0\xaf\xc8\xbf\xb1\xe2\xb0\xa3 : ";
constexpr const char* kValidityTo = " \xbf\xa1\xbc\xad ";
constexpr const char* kSerial = "\xc0\xcf\xb7\xc3\xb9\xf8\xc8\xa3";
constexpr const char* kKeyHash =
    "\xc0\xfc\xc0\xda\xbc\xad\xb8\xed\xb0\xcb\xc1\xf5\xc5\xb0 \xc7\xd8\xbd\xac";

void line(std::string& text, const char* label, const char* value) {
  text += label;
  text += " : ";
  text += value;
  text += '\n';
}

// The SHA-1 of the bytes in upper-case hex, in groups of four digits each
// followed by a blank. The user compares it with the fingerprint that the
// CA publishes, which is taken over the certificate's DER.
std::string fingerprint(std::span<const uint8_t> der) {
  uint8_t digest[SHA1_DIGEST_SIZE];
  SHA1_Digest(digest, der.data(), static_cast<uint32_t>(der.size()));
  std::string hex = tk::x509::hex_of(digest);
  std::string grouped;
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    for (std::size_t k = i; k < i + 4 && k < hex.size(); ++k)
      grouped += static_cast<char>(std::toupper(static_cast<unsigned char>(hex[k])));
    grouped += ' ';
  }
  return grouped;
}

// The checks both texts share; body makes the text of the decoded
// certificate, which is handed out in a new block.
template <class Body>
int certificate_text(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text, Body body) try {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (certificate == nullptr || certificate->Length == 0 || certificate->Data == nullptr ||
      text == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  tk::x509::EncodedCertificate cert(ctx, *certificate);
  if (cert.code() != T_OK) return cert.code();
  std::string out;
  if (const int rc = body(cert, out); rc != T_OK) return rc;
  return TI_SetResult(ctx, tk::x509::hand_out_text(ctx, out, text));
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}

}  // namespace

int T_MakeCertSummaryText(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text) {
  return certificate_text(
      ctx, certificate, text, [&](tk::x509::EncodedCertificate& cert, std::string& summary) {
        auto info = std::make_unique<T_CERT_TEXT_INFO>();
        const int rc = tk::x509::cert_text_info(ctx, cert.world(), cert.get(), *info);
        if (rc != T_OK) return rc;
        line(summary, kSubject, info->subject);
        line(summary, kIssuer, info->issuer);
        summary +=
            std::string(kValidity) + info->validityStart + kValidityTo + info->validityEnd + '\n';
        line(summary, kSerial, info->serialNumber);
        summary += std::string(kKeyHash) + "(sha1) : " + fingerprint(cert.get().raw.bytes);
        return T_OK;
      });
}

int TI_CertFingerprintText(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text) {
  return certificate_text(ctx, certificate, text,
                          [](tk::x509::EncodedCertificate& cert, std::string& out) {
                            out = fingerprint(cert.get().raw.bytes);
                            return T_OK;
                          });
}
