// Which responder a request goes to: the OCSP location of the certificate's
// authorityInfoAccess, the responder list by organisation, or the default
// responder of "OCSP.conf" (always, for every CA but yessign, when
// YESSIGNSERVER is set).
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/text/dn_utils.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/cert_text.h"
#include "services/ocsp/ocsp_internal.h"
#include "services/validate/server_lists.h"
#include "storage/config/config_keys_internal.h"
#include "storage/config/text_copy.h"
#include "storage/config/verify_context.h"

namespace tk::ocsp {

namespace {

using tk::config::starts_with;

// An empty host means that no responder was found; by_cert and by_dn test for it.
struct Responder {
  std::string host, path;
  int port = 0;
};

// "URL=http://host[:port][/path]"; the host and path must fit the
// settings block's fields and the port must be a port number.
std::optional<Responder> parse_http_location(std::string_view text) {
  constexpr std::string_view kPrefix = "URL=http://";
  if (!starts_with(text, kPrefix, true)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  // Without a slash, find gives npos and substr takes the whole text as authority.
  const std::size_t slash = text.find('/');
  std::string_view authority = text.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? "" : text.substr(slash + 1);
  Responder r{{}, "/" + std::string(rest), 80};
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
    r.port = 0;
    for (char c : digits) {
      // The range is tested before each multiplication, so the port never grows past 65535 * 10 +
      // 9 = 655359 and cannot overflow, however many digits follow. The test after the loop
      // catches a last digit that went over.
      if (c < '0' || c > '9' || r.port > 65535) return std::nullopt;
      r.port = r.port * 10 + (c - '0');
    }
    if (r.port > 65535) return std::nullopt;
  }
  r.host = std::string(authority);
  if (r.host.empty() || r.host.size() > 99 || r.path.size() > 99) return std::nullopt;
  return r;
}

std::optional<Responder> aia_responder(T_CONTEXT* ctx, const asn1::Certificate& cert) {
  if (!cert.tbsCertificate.extensions) return std::nullopt;
  WorkingWorld world(ctx);
  if (!world.ok()) return std::nullopt;
  for (const asn1::Extension& ext : *cert.tbsCertificate.extensions) {
    if (ext.extnID != asn1::Oid(asn1::oids::kAuthorityInfoAccess)) continue;
    char url[T_CERT_URL_FIELD] = {};
    // An extension without an OCSP location, or with one that does not parse, is passed over; the
    // caller then falls back to the list or the default.
    if (T_GetAiaUrl(ctx, world.get(), &ext, T_AIA_OCSP, url) != T_OK) continue;
    if (auto r = parse_http_location(url)) return r;
  }
  return std::nullopt;
}

std::string organisation(T_CONTEXT* ctx, const char* dn) {
  if (dn == nullptr) return {};
  // The buffer starts as all NULs and has room for the whole DN, so cutting it at the first NUL
  // yields an empty organisation when nothing was written.
  std::string org(std::strlen(dn) + 1, '\0');
  T_GetOrgFromDN(ctx, dn, org.data());
  org.resize(std::strlen(org.c_str()));
  return org;
}

Responder default_responder(const T_OCSP_CONFIG& c) { return {c.defHost, c.defPath, c.defPort}; }

// The list's responder for the organisation; an empty host when none.
Responder listed_responder(T_CONTEXT* ctx, const std::string& org, const char* fallback_path) {
  char* host = nullptr;
  char* path = nullptr;
  Responder r;
  if (T_FindOcspServer(ctx, org.c_str(), &host, &r.port, &path) == T_OK && host != nullptr) {
    // host and path are copied into strings here because both blocks are freed below.
    r.host = host;
    r.path = path != nullptr ? path : fallback_path;
  }
  T_Free(ctx, host);
  T_Free(ctx, path);
  return r;
}

Responder by_cert(T_CONTEXT* ctx, const T_OCSP_CONFIG& c, const asn1::Certificate& cert,
                  const CSSM_DATA* der) {
  const std::optional<Responder> aia = aia_responder(ctx, cert);
  // Stays null when the subject cannot be read, which organisation turns into an empty text.
  char* subject = nullptr;
  T_GetCertSubjectDN(ctx, der, &subject);
  const std::string org = organisation(ctx, subject);
  T_Free(ctx, subject);
  // With this setting the certificate's own location counts only for a yessign subject; everyone
  // else goes to the default responder, and the responder list is not consulted. Without it the
  // order is location, list, default.
  if (c.yessignWord == 1)
    return aia && starts_with(org, "yessign", true) ? *aia : default_responder(c);
  if (aia) return *aia;
  // A listed responder without a path keeps an empty one here, which select_responder refuses;
  // by_dn supplies "/OCSPServer" instead.
  Responder r = listed_responder(ctx, org, "");
  return r.host.empty() ? default_responder(c) : r;
}

Responder by_dn(T_CONTEXT* ctx, const T_OCSP_CONFIG& c, const char* dn) {
  // There is no certificate in this mode, so no location to look at: only the list and the default
  // remain.
  if (c.yessignServer == 'T') return default_responder(c);
  Responder r = listed_responder(ctx, organisation(ctx, dn), "/OCSPServer");
  return r.host.empty() ? default_responder(c) : r;
}

}  // namespace

int select_responder(T_CONTEXT* ctx, const T_OCSP_REQUEST& req) {
  return TI_Guarded([&] {
    T_OCSP_CONFIG& c = ctx->verifyCtx->ocsp;
    // Cleared first, so a failed choice does not leave the responder of an earlier request in the
    // settings.
    c.host[0] = c.path[0] = '\0';
    c.port = 0;
    Responder r;
    if (req.mode == T_OCSP_MODE_CERTS) {
      // The first certificate alone decides where the whole request goes.
      const CSSM_DATA* der = req.certs != nullptr ? req.certs->cert : nullptr;
      const auto cert = der != nullptr && der->Data != nullptr
                            ? asn1::decode<asn1::Certificate>({der->Data, der->Length}, nullptr)
                            : nullptr;
      if (!cert) return T_ERR_CERT_DECODE;
      r = by_cert(ctx, c, *cert, der);
    } else {
      if (req.certIds == nullptr) return T_ERR_OCSP_NO_SERVER;
      // One byte longer than the field, so the text is terminated even when the DN fills the field
      // to its end.
      char dn[sizeof req.certIds->dn + 1] = {};
      std::memcpy(dn, req.certIds->dn, sizeof req.certIds->dn);
      r = by_dn(ctx, c, dn);
    }
    // The default responder passes through here too, so one missing from the settings ends in the
    // no-server code.
    if (r.host.empty() || r.path.empty() || r.port <= 0) return T_ERR_OCSP_NO_SERVER;
    TI_CopyIntoField(c.host, sizeof c.host, r.host);
    TI_CopyIntoField(c.path, sizeof c.path, r.path);
    c.port = r.port;
    return T_OK;
  });
}

}  // namespace tk::ocsp
