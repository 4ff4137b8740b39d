/*
 * Decides whether a certificate names a given host. The certificate is decoded first; if it
 * carries a subjectAltName, its dNSName entries alone decide, and the subject's common name is
 * consulted only when that extension is absent. Wildcards are honoured in dNSName entries but not
 * in the common name.
 */
#include "foundation/x509/host_name.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/asn1/x509_extensions.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/x509_internal.h"

namespace {

constexpr int kOtherHost = 50111;
constexpr int kNoHost = 60001;
constexpr asn1::OidLiteral kCommonNameOid = asn1::oid_literal("2.5.4.3");

// The casts to unsigned char are needed because std::tolower is undefined for negative char
// values.
bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// True for digits and dots only, so it recognises the dotted IPv4 form but not IPv6.
bool numeric_host(std::string_view host) {
  return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool name_matches(std::string_view name, std::string_view host) {
  if (name.empty()) return false;
  if (name.starts_with("*.")) {
    const std::size_t dot = host.find('.');
    return !numeric_host(host) && dot != std::string_view::npos && dot > 0 &&
           iequal(name.substr(1), host.substr(dot));
  }
  return iequal(name, host);
}

// The dNSName entries, or nullopt when the certificate has no subjectAltName.
std::optional<std::vector<std::string>> dns_names(T_CONTEXT* ctx, const asn1::Certificate& cert,
                                                  T_ASN1_WORLD* world) {
  const auto& exts = cert.tbsCertificate.extensions;
  const ObjectID oid = TI_OidView(asn1::oids::kSubjectAltName);
  const asn1::Extension* san = exts ? T_FindExtension(ctx->verifyCtx, &*exts, &oid) : nullptr;
  if (san == nullptr) return std::nullopt;
  asn1::SubjectAltName names;
  std::vector<std::string> out;
  // An extension that does not decode gives an empty list, not nullopt. This keeps the caller from
  // falling back to the common name, and no host matches.
  if (!tk::x509::decode_in_world(world, "SubjectAltName", san->extnValue, names)) return out;
  // Other kinds of name are skipped, so an extension holding only mail addresses also gives an
  // empty list.
  for (const asn1::GeneralName& name : names)
    if (const auto* dns = std::get_if<asn1::GeneralName::kDnsName>(&name.value)) out.push_back(dns->value);
  return out;
}

// The last common name whose string type holds plain bytes.
std::string common_name(const asn1::Certificate& cert, T_ASN1_WORLD* world) {
  std::string found;
  for (const auto& rdn : cert.tbsCertificate.subject.rdnSequence) {
    for (const asn1::AttributeTypeAndValue& atv : rdn) {
      // Every match overwrites found, so the last usable common name in the subject wins.
      if (!(atv.type == kCommonNameOid)) continue;
      asn1::DirectoryString text;
      // A value that does not decode is passed over and an earlier common name stays in effect.
      if (!tk::x509::decode_in_world(world, "DirectoryString", atv.value.encoding, text)) continue;
      // At most one of these three tests holds. Other string types leave found unchanged, since
      // their bytes could not be compared with the host directly.
      if (const auto* p = std::get_if<asn1::DirectoryString::kPrintableString>(&text.value)) found = p->value;
      if (const auto* u = std::get_if<asn1::DirectoryString::kUtf8String>(&text.value)) found = u->value;
      if (const auto* t = std::get_if<asn1::DirectoryString::kTeletexString>(&text.value)) found = t->value;
    }
  }
  return found;
}

}  // namespace

int T_CertNamesHost(T_CONTEXT* ctx, const CSSM_DATA* certificate, const char* host) try {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (host == nullptr || host[0] == '\0') return TI_SetResult(ctx, kNoHost);
  tk::x509::EncodedCertificate cert(ctx, *certificate);
  // Decoding has its own result code, which is returned unchanged.
  if (cert.code() != T_OK) return cert.code();
  const auto names = dns_names(ctx, cert.get(), cert.world());
  bool match = false;
  // Tests whether the extension exists, not whether the list has entries; testing for emptiness
  // would bring the common name back in.
  if (names) {
    match = std::any_of(names->begin(), names->end(), [&](const std::string& n) { return name_matches(n, host); });
  } else {
    // A common name is one name, never a pattern.
    match = iequal(common_name(cert.get(), cert.world()), host);
  }
  return TI_SetResult(ctx, match ? T_OK : kOtherHost);
} catch (const std::bad_alloc&) {
  return TI_SetResult(ctx, T_ERR_MEMORY);
}
