// Certificate attempts: one search of an entry with one bind, the values
// read in the kind's order, the first usable one accepted.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/text/cp949.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/ldap_url.h"
#include "foundation/text/strings.h"
#include "services/ldap/ldap_cache.h"
#include "services/ldap/ldap_client.h"
#include "services/ldap/ldap_codes.h"
#include "services/ldap/ldap_internal.h"
#include "services/ldap/ldap_values.h"
#include "services/ocsp/ocsp_client.h"
#include "services/validate/cert_checks.h"
#include "storage/config/verify_context.h"

namespace {

using tk::ldap::kBindNamed;

// Longest DN accepted, in bytes as the caller gave it, before any conversion: 511 passes, 512 is
// refused.
constexpr std::size_t kMaxDn = 511;
constexpr int kUsageSigning = 2;
constexpr int T_ERR_LDAP_URL = 70014;

// The terms of one attempt. Kinds 0 and 1 are CA certificates and 2 a user's, all decoded and
// checked; 3 (WTLS) and 4 (CA) are handed on as raw bytes.
struct CertRequest {
  int kind;
  int usage;
  int bind_mode;
  const char* bind_dn;
  const char* password;
  bool collecting;  // cache kept, CA values ";binary" first, no issuer match
};

struct CertResult {
  std::optional<asn1::Certificate> cert;  // kinds 0 to 2
  std::vector<uint8_t> raw;               // kinds 3 and 4
  // A collecting search of CA certificates: every one the entry holds that
  // is accepted (a CA may have several keys in one entry).
  std::vector<asn1::Certificate> more;
};

bool is_ca_kind(int kind) { return kind == 0 || kind == 1; }
bool is_raw_kind(int kind) { return kind == 3 || kind == 4; }

// The codes of a kind: undecodable, expired or suspended; entry missing;
// attribute missing.
int bad_code(int kind) { return is_ca_kind(kind) ? T_ERR_DIR_BAD_CA_CERT : T_ERR_DIR_BAD_CERT; }

// The DN as it is searched: checked for kinds 2 and 3, in UTF-8 unless the
// bind is named. 0 or 50001, 50063, the conversion's code.
int search_dn(T_CONTEXT* ctx, const char* dn, const CertRequest& r, std::string* out) {
  if (dn == nullptr || std::strlen(dn) > kMaxDn) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  *out = dn;
  std::string utf8 = dn;
  // Text that is not plain is taken as CP949 and converted, since LDAP carries names in UTF-8.
  if (TI_IsPlainDnText(ctx, dn) == 0) {
    CSSM_DATA converted{};
    if (const int rc = T_Cp949ToUtf8(ctx, dn, &converted); rc != T_OK)
      return TI_SetResult(ctx, T_ERR_DIR_BAD_DN);
    utf8.assign(reinterpret_cast<const char*>(converted.Data), converted.Length);
    T_Free(ctx, converted.Data);
  }
  if (r.kind == 2 || r.kind == 3) {
    // The min keeps the copy inside a DN shorter than two characters. For "CN=a,O=b" head is "CN",
    // which passes because the comparison ignores case.
    const std::string head(dn, std::min<std::size_t>(2, std::strlen(dn)));
    const bool prefix = T_StrICmp(head.c_str(), "cn") == 0 || T_StrICmp(head.c_str(), "ou") == 0;
    if (!prefix || !plat::ldap::dn_parses(utf8)) return TI_SetResult(ctx, T_ERR_DIR_BAD_DN);
  }
  // With a named bind the caller's own bytes are searched, although the check above was made on
  // the UTF-8 form.
  if (r.bind_mode != kBindNamed) *out = utf8;
  return T_OK;
}

// The attribute names read, in order, and those asked for (null: all).
std::vector<const char*> read_names(const CertRequest& r, bool government) {
  switch (r.kind) {
    case 0:
    case 1:
      if (r.collecting) return {"caCertificate;binary", "cacertificate"};
      return {"cacertificate", "cacertificate;binary"};
    case 2:
      // A government holder asked for a signing certificate has a separate attribute for it, read
      // ahead of the general ones.
      if (government && r.usage == kUsageSigning)
        return {"signCertificate;binary", "userCertificate;binary", "userCertificate"};
      return {"userCertificate;binary", "userCertificate"};
    case 3:
      return {"wtlscertificate;binary", "wtlscertificate"};
    default:
      return {"cacertificate;binary", "cacertificate"};
  }
}

std::optional<std::vector<std::string>> asked_names(const CertRequest& r, bool government) {
  // No list means every attribute is asked for; the search then gets a null pointer.
  if ((r.kind == 2 || r.kind == 3) && r.bind_mode == kBindNamed) return std::nullopt;
  std::vector<std::string> names;
  for (const char* n : read_names(r, government)) names.emplace_back(n);
  return names;
}

// read_names gives two or three names, and the two calls match those sizes. A longer list there
// would need another branch here.
const tk::ldap::Values* values_of(const plat::ldap::Entry& e, const std::vector<const char*>& n) {
  if (n.size() == 3) return tk::ldap::find_values(e, {n[0], n[1], n[2]});
  return tk::ldap::find_values(e, {n[0], n[1]});
}

// Whether the candidate issued the certificate chain building works on.
bool issues_current(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& candidate) {
  tk::WorkingWorld world(vctx->owner);
  tk::PduValue<asn1::Certificate> current(vctx->owner, world.get(), asn1::pdu::kCertificate);
  if (!world.ok() || !current.decode_der_or_base64(*vctx->currentCert)) return false;
  return TI_CheckIssuerKeyId(vctx, current.get(), &candidate) == 1;
}

// Judges one certificate value: 0 and the result filled when accepted.
int judge(T_VERIFY_CONTEXT* vctx, const tk::ldap::Values& values, std::size_t i,
          const CertRequest& r, CertResult* out) {
  // Raw kinds are taken without decoding or date checks, so the first value that isn't null wins.
  if (is_raw_kind(r.kind)) {
    out->raw = values[i];
    return T_OK;
  }
  tk::WorkingWorld world(vctx->owner);
  asn1::Certificate* decoded = nullptr;
  if (TI_DecodeCertValue(vctx, world.ok() ? world.get() : nullptr, &values, i, &decoded) != T_OK)
    return bad_code(r.kind);
  // The content is moved out first, then the decoder's emptied structure is freed, so the
  // certificate outlives the world it was decoded in.
  asn1::Certificate cert = std::move(*decoded);
  T_FreeAsn1Value(vctx->owner, world.get(), asn1::pdu::kCertificate, decoded);
  if (T_CheckCertValidity(vctx, &cert.tbsCertificate) != 0) return bad_code(r.kind);
  if (r.kind == 2 && T_CheckUserKeyUsage(vctx, &cert, r.usage) != 0) return T_ERR_DIR_KEY_USAGE;
  // Applies while a chain is being built: a CA entry may hold several certificates, and one that
  // didn't issue the current certificate is passed over so that the next value gets its turn.
  if (is_ca_kind(r.kind) && !r.collecting && vctx->policyProcessing == 1 &&
      vctx->currentCert != nullptr && !issues_current(vctx, cert))
    return T_ERR_DIR_BAD_CERT;
  out->cert = std::move(cert);
  return T_OK;
}

// Whether the entry asked for is suspended: it is marked itself, or a mark
// sits right below it. A mark holds no certificate: an entry below that
// holds one is another holder (a user below an "ou=" entry), whose own
// suspension is not this entry's.
plat::ldap::SearchStatus suspended(plat::ldap::Session* session, const std::string& dn,
                                   bool* marked) {
  using plat::ldap::Scope;
  using plat::ldap::SearchStatus;
  // In LDAP "1.1" asks for no attributes, as here the mere presence of the entry is the answer.
  static const std::vector<std::string> kNoAttributes{"1.1"};
  std::vector<plat::ldap::Entry> marks;
  *marked = false;
  SearchStatus found =
      session->search(dn, Scope::kBase, "(employeetype=suspend)", &kNoAttributes, &marks);
  if (found == SearchStatus::kOk && !marks.empty()) {
    *marked = true;
    return found;
  }
  // A too-large answer ends the test at once; otherwise the level below is searched as well.
  if (found == SearchStatus::kTooLarge) return found;
  // Asked for the certificate attributes only: an entry that comes back
  // with none is a mark. (A filter on them would leave a mark unmatched
  // on a directory that lacks one of the types.)
  static const std::vector<std::string> kCertificates{"userCertificate", "cACertificate",
                                                      "signCertificate", "wtlsCertificate"};
  // One level reaches direct children only. A suspended child that returns a userCertificate has
  // one attribute and doesn't count; one that returns none marks the entry.
  found = session->search(dn, Scope::kOneLevel, "(employeetype=suspend)", &kCertificates, &marks);
  *marked = found == SearchStatus::kOk &&
            std::any_of(marks.begin(), marks.end(),
                        [](const plat::ldap::Entry& e) { return e.attributes.empty(); });
  return found;
}

int too_large(T_CONTEXT* ctx, const tk::ldap::Target& target, const char* dn) {
  tk::ldap::entry_detail(ctx, target.host, target.port, dn);
  return TI_SetResult(ctx, T_ERR_DIR_TOO_LARGE);
}

// One complete try with one bind: prepare the DN, connect, test for suspension, read the entry,
// judge its values. Apart from a failed connection, whose code is read from the context, each
// failure is stored on the context before it is returned, so callers can pass it on.
int cert_attempt(T_VERIFY_CONTEXT* vctx, const char* host, int port, const char* dn,
                 const CertRequest& r, CertResult* out) {
  T_CONTEXT* ctx = vctx->owner;
  std::string searched;
  if (const int rc = search_dn(ctx, dn, r, &searched); rc != T_OK) return rc;
  int government = 0;
  T_IsGPKIDN(ctx, dn, &government);
  // The cache key holds no bind mode, so a session from an earlier attempt can't be told from one
  // bound differently. A single fetch therefore starts with an empty cache, while a collecting
  // search keeps its sessions for the searches that follow.
  if (!r.collecting) T_CloseLdapConnections(vctx);
  const tk::ldap::Target target = tk::ldap::target_of(host, port);
  plat::ldap::Session* session =
      tk::ldap::connect(vctx, target, r.bind_mode, r.bind_dn, r.password);
  if (session == nullptr) return ctx->lastError;
  bool marked = false;
  // Handled apart from the mark, so that an answer too large to read isn't taken for an entry
  // without one.
  if (suspended(session, searched, &marked) == plat::ldap::SearchStatus::kTooLarge)
    return too_large(ctx, target, dn);
  if (marked) return TI_SetResult(ctx, bad_code(r.kind));
  // Kinds 2 and 3 report a failed search as a missing entry with the server and DN in the detail;
  // the rest report a missing CA entry.
  const bool entry_codes = r.kind == 2 || r.kind == 3;
  std::vector<plat::ldap::Entry> entries;
  // Kept in a local because the search receives a pointer to the list.
  const auto asked = asked_names(r, government == 1);
  const plat::ldap::SearchStatus found = session->search(
      searched, plat::ldap::Scope::kBase, "(objectclass=*)", asked ? &*asked : nullptr, &entries);
  if (found == plat::ldap::SearchStatus::kTooLarge) return too_large(ctx, target, dn);
  if (found != plat::ldap::SearchStatus::kOk) {
    // A user's or WTLS entry not found is that, however the attempt bound.
    if (entry_codes) {
      tk::ldap::entry_detail(ctx, target.host, target.port, dn);
      return TI_SetResult(ctx, T_ERR_DIR_NO_ENTRY);
    }
    return TI_SetResult(ctx, T_ERR_DIR_NO_CA_ENTRY);
  }
  // A search can succeed and still return nothing. Kind 4 gets the general missing-entry code
  // here, though a failed search gives it the CA one.
  if (entries.empty()) {
    if (is_ca_kind(r.kind)) return TI_SetResult(ctx, T_ERR_DIR_NO_CA_ENTRY);
    tk::ldap::entry_detail(ctx, target.host, target.port, dn);
    return TI_SetResult(ctx, T_ERR_DIR_NO_ENTRY);
  }
  const int no_cert = is_ca_kind(r.kind) ? T_ERR_DIR_NO_CA_CERT : T_ERR_DIR_NO_CERT;
  // A base search names a single entry, so front() is the whole answer.
  const tk::ldap::Values* values = values_of(entries.front(), read_names(r, government == 1));
  if (!is_ca_kind(r.kind)) tk::ldap::entry_detail(ctx, target.host, target.port, dn);
  // Stands when the attribute is missing or holds nothing but null values; each value judged later
  // overwrites it.
  int result = no_cert;
  const bool all = r.collecting && is_ca_kind(r.kind);
  bool accepted = false;
  // Take three values: expired, good, good. A single fetch fails the first, accepts the second and
  // stops. A collecting CA search goes on: the second lands in cert and the third in more.
  for (std::size_t i = 0; values != nullptr && i < values->size(); ++i) {
    if (TI_IsNullValue(vctx, values, i) == 1) continue;
    CertResult one;
    // When collecting, each value is judged into its own result, so a later certificate can't
    // overwrite the first.
    result = judge(vctx, *values, i, r, all ? &one : out);
    if (result != T_OK) continue;
    if (!all) break;
    if (accepted) {
      out->more.push_back(std::move(*one.cert));
    } else {
      out->cert = std::move(one.cert);
    }
    accepted = true;
  }
  // When collecting, one accepted certificate makes a success even if the last value judged was
  // bad. A single fetch never sets accepted, so its last result counts.
  return TI_SetResult(ctx, accepted ? T_OK : result);
}

// The result of an attempt sequence: the last attempt's, except that "no
// certificate" gives way to the earlier attempt's failure.
int sequence_result(int earlier, int last) {
  return last == T_ERR_DIR_NO_CERT && earlier != T_OK ? earlier : last;
}

int hand_out(T_CONTEXT* ctx, const CertResult& found, CSSM_DATA* out) {
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  if (found.cert) {
    if (T_EncodePdu(ctx, asn1::pdu::kCertificate, &*found.cert, out) != T_OK)
      return TI_SetResult(ctx, T_ERR_DIR_CERT_ENCODE);
    return TI_SetResult(ctx, T_OK);
  }
  // The length handed out is 32 bits wide, so a larger value would be cut short by the cast below.
  if (found.raw.size() >= UINT32_MAX) return TI_SetResult(ctx, T_ERR_MEMORY);
  const auto size = static_cast<uint32_t>(found.raw.size());
  auto* data = static_cast<uint8_t*>(T_Alloc(ctx, 1, size));
  if (data == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  std::memcpy(data, found.raw.data(), found.raw.size());
  *out = CSSM_DATA{size, data};
  return TI_SetResult(ctx, T_OK);
}

}  // namespace

int T_GetCertFromDirectory(T_CONTEXT* ctx, const char* host, int port, const char* dn, int kind,
                           int usage, int mode, const char* bindDn, const char* password, int,
                           CSSM_DATA* out) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  if (kind < 0 || kind > 4 || out == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  // Raw kinds use one anonymous bind whatever the mode; for other kinds the mode selects a series
  // of binds to try in turn.
  const std::vector<int> binds = is_raw_kind(kind)
                                     ? std::vector<int>{tk::ldap::kBindAnonymousBinary}
                                     : tk::ldap::access_sequence(mode);
  if (binds.empty()) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  int result = T_OK;
  for (std::size_t i = 0; i < binds.size(); ++i) {
    // Fresh for each bind, so nothing from a failed attempt reaches the caller.
    CertResult found;
    const CertRequest r{kind, usage, binds[i], bindDn, password, false};
    const int rc = cert_attempt(ctx->verifyCtx, host, port, dn, r, &found);
    if (rc == T_OK) return hand_out(ctx, found, out);
    // An unreachable server ends the series, as another way of binding would meet the same
    // failure.
    if (rc == T_ERR_DIR_CONNECT) return TI_SetResult(ctx, rc);
    // The first failure is taken as it is; later ones are weighed against what is held so far.
    result = i == 0 ? rc : sequence_result(result, rc);
  }
  return TI_SetResult(ctx, result);
}

int T_GetCertFromLdapUrl(T_CONTEXT* ctx, const char* url, int kind, int usage, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NOT_INITIALISED;
  char* host = nullptr;
  char* path = nullptr;
  int port = 0;
  const int parsed = T_ParseLdapUrl(ctx, url, &host, &port, &path);
  // The result unless the URL yields both a host and a path; the path then serves as the DN.
  int rc = T_ERR_LDAP_URL;
  if (parsed == T_OK && host != nullptr && path != nullptr)
    rc = T_GetCertFromDirectory(ctx, host, port, path, kind, usage, 3, nullptr, nullptr, 0, out);
  // Freed after the fetch, which still reads both, and on failure too.
  T_Free(ctx, host);
  T_Free(ctx, path);
  return TI_SetResult(ctx, rc);
}

// Makes a single attempt: mode is the bind itself here, not a selector for a series as in
// T_GetCertFromDirectory.
int TI_CollectCertFromDirectory(T_VERIFY_CONTEXT* vctx, const char* host, int port, const char* dn,
                                int kind, int usage, int mode, const char* bindDn,
                                const char* password, int, T_DIR_CERT_ENTRY** list) {
  T_CONTEXT* ctx = tk::ldap::owner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (kind < 0 || kind > 2 || list == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  CertResult found;
  const CertRequest r{kind, usage, mode, bindDn, password, true};
  if (const int rc = cert_attempt(vctx, host, port, dn, r, &found); rc != T_OK) return rc;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  // The certificate is present because judge fills it for each accepted value of kinds 0 to 2.
  // Further CA certificates from the entry are not added to this list.
  return TI_AddNamedCert(vctx, world.get(), dn, &*found.cert, list);
}

int TI_GetCaCertsFromDirectory(T_VERIFY_CONTEXT* vctx, const char* host, int port, const char* dn,
                               int mode, const char* bindDn, const char* password,
                               std::vector<asn1::Certificate>* out) {
  T_CONTEXT* ctx = tk::ldap::owner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  CertResult found;
  // Kind 1 is a CA certificate. The usage given has no effect, as it is read for kind 2 alone.
  const CertRequest r{1, 2, mode, bindDn, password, true};
  if (const int rc = cert_attempt(vctx, host, port, dn, r, &found); rc != T_OK) return rc;
  // Appends in the order of the entry's values and leaves what the vector already holds; a failed
  // attempt adds nothing.
  out->push_back(std::move(*found.cert));
  for (asn1::Certificate& c : found.more) out->push_back(std::move(c));
  return T_OK;
}

int TI_CollectOcspCertFromDirectory(T_VERIFY_CONTEXT* vctx, const char* host, int port,
                                    const char* dn, int kind, int usage, int mode,
                                    const char* bindDn, const char* password, int,
                                    T_OCSP_CERT_ENTRY** list) {
  T_CONTEXT* ctx = tk::ldap::owner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  // This list takes undecoded values, so just the raw kinds 3 and 4 are allowed.
  if (!is_raw_kind(kind) || list == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  CertResult found;
  const CertRequest r{kind, usage, mode, bindDn, password, true};
  if (const int rc = cert_attempt(vctx, host, port, dn, r, &found); rc != T_OK) return rc;
  if (found.raw.size() >= UINT32_MAX) return TI_SetResult(ctx, T_ERR_MEMORY);
  // Points into found, so it is valid only until this function returns.
  const CSSM_DATA value{static_cast<uint32_t>(found.raw.size()), found.raw.data()};
  return T_AddOcspCert(ctx, dn, &value, list);
}
