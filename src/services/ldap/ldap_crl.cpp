// CRL and ARL attempts: one search of a distribution-point entry with one
// bind; each value decoded and date-checked, then judged by the caller's
// rule (the first current one, the one that belongs to the certificate
// chain building works on, or every current one).
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "services/ldap/ldap_client.h"
#include "services/ldap/ldap_codes.h"
#include "services/ldap/ldap_internal.h"
#include "services/ldap/ldap_values.h"
#include "services/validate/cert_checks.h"
#include "services/validate/extension_value.h"
#include "storage/config/cm_context.h"
#include "storage/config/verify_context.h"

namespace {

using tk::ldap::Target;

// In bytes without the terminator: a DN of 511 passes, one of 512 gives 50031.
constexpr std::size_t kMaxDn = 511;

// kAccept ends the attempt with T_OK whatever the standing code is. kNext goes on to the next
// value, and kEnd stops the loop; both leave *code as the result unless a later value changes it.
enum class Verdict { kAccept, kNext, kEnd };
// Judges one current CRL; *code is the attempt's standing result.
using Judge = std::function<Verdict(const asn1::CertificateList& crl, int* code)>;

// The pointers are borrowed from the caller and must stay valid for the whole attempt.
struct CrlRequest {
  int kind;  // 1 ARL, other kinds CRL
  int bind_mode;
  const char* bind_dn;
  const char* password;
};

bool is_arl(int kind) { return kind == 1; }
// For an entry that has the attribute but no value that passes; no_list is for a missing entry or
// attribute.
int no_good(int kind) { return is_arl(kind) ? T_ERR_DIR_NO_GOOD_ARL : T_ERR_DIR_NO_GOOD_CRL; }
int no_list(int kind) { return is_arl(kind) ? T_ERR_DIR_NO_ARL : T_ERR_DIR_NO_CRL; }

// Connects, reads the one entry, then hands each decoded value to the judge until it accepts or
// ends the loop. The code returned is also the one stored on the context, except that a failed
// connect passes on what is already stored there.
int crl_attempt(T_VERIFY_CONTEXT* vctx, const Target& target, const char* dn, const CrlRequest& r,
                const Judge& judge) {
  T_CONTEXT* ctx = vctx->owner;
  if (target.host.empty() || target.port < 1 || dn == nullptr || std::strlen(dn) > kMaxDn)
    return TI_SetResult(ctx, T_ERR_DIR_NO_SERVER_INFO);
  plat::ldap::Session* session =
      tk::ldap::connect(vctx, target, r.bind_mode, r.bind_dn, r.password);
  if (session == nullptr) return ctx->lastError;
  const std::string plain =
      is_arl(r.kind) ? "authorityRevocationList" : "certificateRevocationList";
  const std::string binary = plain + ";binary";
  const std::string& asked = tk::ldap::plain_names(r.bind_mode) ? plain : binary;
  // asked refers to one of the two local strings, so comparing addresses tells which one is left
  // over.
  const std::string& other = &asked == &plain ? binary : plain;
  // Only one spelling is requested, but both are looked for in the answer, since a server may
  // return the other.
  const std::vector<std::string> names{asked};
  std::vector<plat::ldap::Entry> entries;
  // Written before the search, so that a search failure already carries host, port and DN.
  tk::ldap::entry_detail(ctx, target.host, target.port, dn);
  const plat::ldap::SearchStatus found =
      session->search(dn, plat::ldap::Scope::kBase, "(objectclass=*)", &names, &entries);
  if (found == plat::ldap::SearchStatus::kTooLarge) return TI_SetResult(ctx, T_ERR_DIR_TOO_LARGE);
  if (found != plat::ldap::SearchStatus::kOk)
    return TI_SetResult(ctx, is_arl(r.kind) ? T_ERR_DIR_ARL_SEARCH : T_ERR_DIR_CRL_SEARCH);
  // A base-scope search returns at most the entry itself, so the first one is enough.
  const tk::ldap::Values* values =
      entries.empty() ? nullptr
                      : tk::ldap::find_values(entries.front(), {asked.c_str(), other.c_str()});
  if (values == nullptr) return TI_SetResult(ctx, no_list(r.kind));
  tk::WorkingWorld world(ctx);
  // Stands when each value is null, or when the judge passes over the values without setting a
  // code.
  int result = no_good(r.kind);
  for (std::size_t i = 0; i < values->size(); ++i) {
    if (TI_IsNullValue(vctx, values, i) == 1) continue;
    asn1::CertificateList* crl = TI_DecodeCrlValue(vctx, values, i);
    if (crl == nullptr) {
      // A value that fails to decode does not end the attempt. If it leaves 50026 and the next
      // value is passed over with the code untouched, 50026 is the result; an accepted value still
      // gives T_OK.
      result = ctx->lastError;
      continue;
    }
    const Verdict v = judge(*crl, &result);
    // The judge's reference ends here, so a judge must copy whatever it keeps.
    T_FreeAsn1Value(ctx, world.get(), asn1::pdu::kCertificateList, crl);
    if (v == Verdict::kAccept) return TI_SetResult(ctx, T_OK);
    if (v == Verdict::kEnd) break;
  }
  return TI_SetResult(ctx, result);
}

// The certificate chain building works on, when the policy flag asks for
// CRLs that belong to it.
std::optional<asn1::Certificate> chain_certificate(T_VERIFY_CONTEXT* vctx) {
  // Without a certificate the callers do no matching: the single fetch takes the first current CRL
  // and the collecting search adds each current one.
  if (vctx->policyProcessing != 1 || vctx->currentCert == nullptr) return std::nullopt;
  tk::WorkingWorld world(vctx->owner);
  tk::PduValue<asn1::Certificate> cert(vctx->owner, world.get(), asn1::pdu::kCertificate);
  if (!world.ok() || !cert.decode_der_or_base64(*vctx->currentCert)) return std::nullopt;
  // Returned by value because the decoded certificate goes away with cert and world.
  return *cert.get();
}

// The first distribution point of the certificate; 10002 when the extension
// does not decode, 1 when it is missing or empty.
int first_dist_point(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert,
                     asn1::DistributionPoint* out) {
  const auto& ext = cert.tbsCertificate.extensions;
  const asn1::Extension* e =
      ext ? asn1::find_extension(*ext, asn1::Oid(asn1::oids::kCrlDistributionPoints)) : nullptr;
  // The 1 is a marker between this function and check_dist_point, which turns it into 50057 or
  // 50058; only the decode error goes further unchanged. *out is written on success alone.
  if (e == nullptr) return 1;
  tk::WorkingWorld world(vctx->owner);
  tk::PduValue<asn1::CRLDistPointsSyntax> dps(vctx->owner, world.get(),
                                              asn1::pdu::kCRLDistPointsSyntax);
  if (!world.ok() || !dps.decode(e->extnValue.data(), e->extnValue.size()))
    return T_ERR_ASN1_DECODE;
  if (dps.get()->empty()) return 1;
  *out = dps.get()->front();
  return T_OK;
}

// Null for a missing name and for one given relative to the issuer; check_dist_point counts both
// as no match. The pointer leads into the argument.
const asn1::GeneralNames* full_name(const std::optional<asn1::DistributionPointName>& name) {
  if (!name || name->value.index() != asn1::DistributionPointName::kFullName) return nullptr;
  return &std::get<asn1::DistributionPointName::kFullName>(name->value);
}

// The issuing distribution point must name the certificate's first
// distribution point (and, for an indirect CRL, its CRL issuer).
int check_dist_point(T_VERIFY_CONTEXT* vctx, int kind, const asn1::CertificateList& crl,
                     const asn1::Certificate& cert, const asn1::IssuingDistributionPoint& idp) {
  asn1::DistributionPoint dp;
  if (const int rc = first_dist_point(vctx, cert, &dp); rc != T_OK)
    return rc == T_ERR_ASN1_DECODE ? rc : no_good(kind);
  const asn1::GeneralNames* mine = full_name(dp.distributionPoint);
  const asn1::GeneralNames* theirs = full_name(idp.distributionPoint);
  // The two name lists are compared as wholes, so sharing a single name is not enough.
  if (mine == nullptr || theirs == nullptr || !(*mine == *theirs)) return no_good(kind);
  // An absent flag counts as false, and a CRL that is not indirect needs no CRL issuer check.
  if (!(idp.indirectCRL && idp.indirectCRL->value())) return T_OK;
  if (!dp.cRLIssuer || dp.cRLIssuer->empty()) return no_good(kind);
  // Only the first CRL issuer name is looked at, and it must be a directory name equal to the
  // CRL's own issuer.
  const asn1::GeneralName& first = dp.cRLIssuer->front();
  if (first.value.index() != asn1::GeneralName::kDirectoryName ||
      !(std::get<asn1::GeneralName::kDirectoryName>(first.value) == crl.tbsCertList.issuer))
    return no_good(kind);
  return T_OK;
}

// Whether the CRL belongs to the certificate: CRL number, distribution
// point, issuer, then authority key identifier.
Verdict belongs(T_VERIFY_CONTEXT* vctx, int kind, const asn1::CertificateList& crl,
                const asn1::Certificate& cert, int* code) {
  T_CONTEXT* ctx = vctx->owner;
  const auto* ext = crl.tbsCertList.crlExtensions ? &*crl.tbsCertList.crlExtensions : nullptr;
  asn1::BaseCRLNumber number;
  // The number only has to be there and decode; its value is not used. Without it the whole
  // attempt ends, and later values of the entry are not examined.
  if (!tk::decode_extension(ctx, ext, asn1::oids::kCrlNumber, asn1::pdu::kBaseCRLNumber, &number))
    return *code = no_good(kind), Verdict::kEnd;
  asn1::IssuingDistributionPoint idp;
  // A CRL of kind 0 must carry an issuing distribution point. For the other kinds, one that yields
  // nothing is let through to the issuer check.
  int rc = T_OK;
  if (tk::decode_extension(ctx, ext, asn1::oids::kIssuingDistributionPoint,
                           asn1::pdu::kIssuingDistributionPoint, &idp))
    rc = check_dist_point(vctx, kind, crl, cert, idp);
  else if (kind == 0)
    rc = no_good(kind);
  // Skipped once rc holds a code, so that a decode error from the distribution point is not
  // overwritten.
  if (rc == T_OK && !(cert.tbsCertificate.issuer == crl.tbsCertList.issuer)) rc = no_good(kind);
  if (rc != T_OK) return *code = rc, Verdict::kEnd;
  // A key identifier mismatch is the one failure that moves on to the next value. A CA with an old
  // and a new key can have CRLs of both in one entry under the same issuer name, and the next may
  // fit. *code is left as it was.
  return T_MatchCrlAki(vctx, &crl, &cert) == 1 ? Verdict::kAccept : Verdict::kNext;
}

// One attempt of the single fetch; the accepted CRL into *out.
int single_attempt(T_VERIFY_CONTEXT* vctx, const Target& target, const char* dn,
                   const CrlRequest& r, std::optional<asn1::CertificateList>* out) {
  const std::optional<asn1::Certificate> cert = chain_certificate(vctx);
  // The lambda captures by reference, which holds because crl_attempt calls the judge only before
  // it returns.
  return crl_attempt(vctx, target, dn, r, [&](const asn1::CertificateList& crl, int* code) {
    const Verdict v = cert ? belongs(vctx, r.kind, crl, *cert, code) : Verdict::kAccept;
    if (v == Verdict::kAccept) *out = crl;
    return v;
  });
}

Target fetch_target(const char* host, int port, int kind) {
  if (kind != 4) return tk::ldap::target_of(host, port);
  Target t = tk::ldap::split_target(host, port);
  // The cache key follows the port really dialled: "dir:1389" passed with port 389 is both opened
  // and cached under 1389.
  t.key_port = t.port;
  return t;
}

const char* fallback_host(T_CONTEXT* ctx) {
  const T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx;
  return cm != nullptr && cm->dirBind.fallbackHost[0] != '\0' ? cm->dirBind.fallbackHost : nullptr;
}

// An attempt whose server could not be reached, repeated once with the
// named bind: at the fallback server after a named or ";binary" attempt,
// at the same server after a plain anonymous one.
int repeat_unreached(T_VERIFY_CONTEXT* vctx, const Target& target, const char* dn,
                     const CrlRequest& r, std::optional<asn1::CertificateList>* out) {
  // Kind and credentials stay the same; only the bind mode changes. The named bind still has to
  // pass the server check in connect, so a host that is not configured gives 50032 again.
  CrlRequest named = r;
  named.bind_mode = tk::ldap::kBindNamed;
  if (r.bind_mode == tk::ldap::kBindAnonymousPlain)
    return single_attempt(vctx, target, dn, named, out);
  const char* fallback = fallback_host(vctx->owner);
  // Without a fallback server the attempt keeps its 50032, which ends the fetch in
  // T_GetCrlFromDirectory.
  if (fallback == nullptr) return TI_SetResult(vctx->owner, T_ERR_DIR_CONNECT);
  return single_attempt(vctx, tk::ldap::target_of(fallback, tk::ldap::kFallbackPort), dn, named,
                        out);
}

int hand_out(T_CONTEXT* ctx, const asn1::CertificateList& crl, CSSM_DATA* out) {
  // The output is encoded anew from the decoded CRL, and any encoder failure is reported as 50026.
  if (T_EncodePdu(ctx, asn1::pdu::kCertificateList, &crl, out) != T_OK)
    return TI_SetResult(ctx, T_ERR_CRL_DECODE);
  return TI_SetResult(ctx, T_OK);
}

}  // namespace

int T_GetCrlFromDirectory(T_CONTEXT* ctx, const char* host, int port, const char* dn, int kind,
                          int mode, const char* bindDn, const char* password, int, CSSM_DATA* out) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  const std::vector<int> binds = tk::ldap::access_sequence(mode);
  // The list is empty for a mode outside 1 to 7.
  if (binds.empty()) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  if (host == nullptr) return TI_SetResult(ctx, T_ERR_DIR_NO_SERVER_INFO);
  const Target target = fetch_target(host, port, kind);
  int result = T_OK;
  for (std::size_t i = 0; i < binds.size(); ++i) {
    std::optional<asn1::CertificateList> crl;
    const CrlRequest r{kind, binds[i], bindDn, password};
    int rc = single_attempt(ctx->verifyCtx, target, dn, r, &crl);
    if (rc == T_ERR_DIR_CONNECT) {
      rc = repeat_unreached(ctx->verifyCtx, target, dn, r, &crl);
      // A server still unreached after the repeat ends the fetch, and the remaining binds are not
      // tried: in mode 7, a failed named bind and a failed fallback leave out both anonymous
      // attempts.
      if (rc == T_ERR_DIR_CONNECT) return TI_SetResult(ctx, rc);
    }
    // crl is set whenever rc is T_OK, because single_attempt stores its copy on the same kAccept
    // that produces that code.
    if (rc == T_OK) return hand_out(ctx, *crl, out);
    const bool no_list_last = rc == T_ERR_DIR_NO_CRL || rc == T_ERR_DIR_NO_ARL;
    // A later "no list" does not hide a more telling earlier code. In mode 3, 50057 then 50059
    // gives 50057, and 50059 then 50057 gives 50057 as well; otherwise the last code wins.
    result = i > 0 && no_list_last && result != T_OK ? result : rc;
  }
  return TI_SetResult(ctx, result);
}

int TI_CollectCrlsFromDirectory(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* host,
                                int port, const char* dn, int kind, int mode, const char* bindDn,
                                const char* password, int, T_DIR_CRL_ENTRY** list) {
  T_CONTEXT* ctx = tk::ldap::owner(vctx);
  // With no owning context there is nowhere to store the code, so it is only returned.
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (list == nullptr || host == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  const Target target =
      kind == 4 ? tk::ldap::split_target(host, port) : tk::ldap::target_of(host, port);
  const std::optional<asn1::Certificate> cert = chain_certificate(vctx);
  const CrlRequest r{kind, mode, bindDn, password};
  // This judge neither accepts nor ends, so each value of the entry is visited. A nonzero result
  // does not mean an empty list: if the first CRL is added and the second does not match, the call
  // returns 50037 with the first still listed.
  return crl_attempt(vctx, target, dn, r, [&](const asn1::CertificateList& crl, int* code) {
    // Only the key identifier is compared here; the number, distribution point and issuer checks
    // of belongs apply to the single fetch.
    if (cert && T_MatchCrlAki(vctx, &crl, &*cert) != 1) {
      *code = T_ERR_DIR_BAD_CERT;
      return Verdict::kNext;
    }
    *code = TI_AddNamedCrl(vctx, world, dn, &crl, list);
    return Verdict::kNext;
  });
}
