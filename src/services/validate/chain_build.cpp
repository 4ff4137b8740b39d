/*
 * Climbs from a certificate to its issuers, fetching missing certificates and CRLs from
 * directories and hanging them on the node list. T_BuildCertChain prepares the head and the root's
 * name, then Builder::run calls step node by node. A step decodes its certificate, works out where
 * to search and attaches what it got, so that run finds the next certificate in node->next. The
 * context shares currentCert during a step and gets chainComplete at the end. T_GetCertPathEncoded
 * builds a chain this way and writes its issuers out as one DER sequence.
 */
#include "services/validate/chain_build.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/pdu_value.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/strings.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/cert_text.h"
#include "services/ldap/ldap_cache.h"
#include "services/ldap/ldap_client.h"
#include "services/ldap/ldap_codes.h"
#include "services/validate/cert_chain.h"
#include "services/validate/cert_constraints.h"
#include "services/validate/decoded_chain.h"
#include "services/validate/path_step.h"
#include "services/validate/review_log_internal.h"
#include "services/validate/server_lists.h"
#include "services/validate/validate_codes.h"
#include "storage/config/cm_context.h"
#include "storage/config/verify_context.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kAnonymous = 3;   // anonymous binds, ";binary" then plain
constexpr int kNamedBind = 4;   // simple bind with a directory identity
constexpr int kCaCertKind = 1;  // a CA certificate of an entry
constexpr int kNoAia = 50080;

std::string upper(std::string t) {
  // The cast matters: std::toupper is undefined for a negative char, which a non-ASCII byte of a
  // name can be.
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool iequal(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// Borrows the vector's memory; the record is stale once the vector changes or goes away.
CSSM_DATA view(const Bytes& b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}
// A null record and null data both become an empty vector, which the builder reads as "no
// certificate".
Bytes bytes_of(const CSSM_DATA* d) {
  return d != nullptr && d->Data != nullptr ? Bytes(d->Data, d->Data + d->Length) : Bytes();
}
// Moves a toolkit block into a vector: copied, freed, and the record cleared so that nobody frees
// it again.
Bytes take(T_CONTEXT* ctx, CSSM_DATA* d) {
  Bytes out = bytes_of(d);
  T_Free(ctx, d->Data);
  *d = CSSM_DATA{0, nullptr};
  return out;
}

// "host[:port]/dn[?attribute]" after the scheme; an "http://" text is read
// from its first character, so its host comes out as "http".
bool parse_location(const std::string& text, std::size_t from, T_DIR_LOCATION* out) {
  // "h:390/cn=a?x" read from its start gives host h, port 390, dn cn=a and attribute x; without
  // ":390" the port is 389. On false, *out may already be partly written.
  const std::size_t slash = text.find('/', from);
  if (slash == std::string::npos) return false;
  std::string hostPort = text.substr(from, slash - from);
  const std::size_t colon = hostPort.find(':');
  out->port = 389;
  if (colon != std::string::npos) {
    const std::string port = hostPort.substr(colon + 1);
    // One to five digits; the upper bound also keeps std::stoi from throwing.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    out->port = std::stoi(port);
    hostPort.resize(colon);
  }
  // A host of a single blank counts as none, and step then looks for a server by the issuer's
  // name.
  out->host = hostPort == " " ? std::string() : hostPort;
  std::string rest = text.substr(slash + 1);
  const std::size_t end = rest.find_first_of("/\r\n");  // the next URL of the text
  if (end != std::string::npos) rest.resize(end);
  const std::size_t q = rest.find('?');
  out->dn = rest.substr(0, q);
  out->attribute = q == std::string::npos ? std::string() : rest.substr(q + 1);
  return true;
}

// Holds both DN texts of a step and frees them on each of its many exits.
struct Texts {
  T_CONTEXT* ctx;
  char* subject = nullptr;
  char* issuer = nullptr;
  ~Texts() {
    T_Free(ctx, subject);
    T_Free(ctx, issuer);
  }
};

// One pass of the building over the current certificate.
class Builder {
 public:
  Builder(T_CONTEXT* ctx, T_VERIFY_CONTEXT* vctx, int pathOption, int crlOption, bool requireRoot,
          std::string rootDn)
      : ctx_(ctx),
        vctx_(vctx),
        pathOption_(pathOption),
        crlOption_(crlOption),
        requireRoot_(requireRoot),
        rootDn_(std::move(rootDn)) {}

  int run(T_CERT_CHAIN_NODE* head);
  // A building stopped at a loop or at the bound is incomplete.
  int found() const { return stopped_ ? 0 : prevFound_; }

 private:
  // Handles one node. *goOn tells run whether to move to the next one; a non-zero result ends the
  // building.
  int step(T_CERT_CHAIN_NODE* node, const Bytes& current, bool* goOn);
  int fetch_issuer(const std::string& issuerDn, const std::string& host, int port, bool isCa,
                   Bytes* issuer, int* fetched);
  int fetch_crl(const T_DIR_LOCATION& dp, const std::string& host, int port, bool isCa, Bytes* crl);
  void take_signing_key(const asn1::Certificate& cert, Bytes* issuer);
  // Chooses the bind for a DN: a named bind with the default identity for
  // entries under "DC=" names.
  void choose_bind(const std::string& dn);

  T_CONTEXT* ctx_;
  T_VERIFY_CONTEXT* vctx_;
  int pathOption_;
  int crlOption_;
  bool requireRoot_;
  std::string rootDn_;
  // found_ drops to 0 when an issuer could not be fetched and is not raised again. prevFound_ is
  // the value that found() reports, brought up to date by run.
  int found_ = 1;
  int prevFound_ = 1;
  bool arl_ = false;
  // Taken from a certificate that is not a CA and read in the later steps for the CAs above it, so
  // it has to outlive its own step.
  T_DIR_LOCATION aia_;
  bool haveAia_ = false;
  // Both are set back at the start of each step. bindName_ points into the bind information and is
  // not a copy.
  int mode_ = kAnonymous;
  const char* bindName_ = nullptr;
  // Upper-cased subjects of the certificates visited, to spot an issuer name that comes round
  // again; chainCerts_ keeps their bytes, to spot the same certificate.
  std::vector<std::string> subjects_;
  std::vector<Bytes> chainCerts_;
  bool stopped_ = false;
};

// Leaves the anonymous bind in place when no "DC=" occurs or no bind information is at hand. Once
// switched, the named bind lasts for the rest of the step, the CRL search included.
void Builder::choose_bind(const std::string& dn) {
  if (upper(dn).find("DC=") == std::string::npos) return;
  const T_DIR_BIND_INFO* bind = ctx_->certMgrCtx != nullptr ? T_GetDirBindInfo(ctx_) : nullptr;
  if (bind == nullptr) return;
  mode_ = kNamedBind;
  bindName_ = bind->defaultBind;
}

// There are three outcomes: 0 with *issuer filled, 0 with *issuer empty and found_ at 0 (the chain
// stays incomplete, but that is no error), or a code that ends the building.
int Builder::fetch_issuer(const std::string& issuerDn, const std::string& host, int port, bool isCa,
                          Bytes* issuer, int* fetched) {
  // The configured root is taken from the context without a search. T_BuildCertChain has checked
  // that it is there whenever requireRoot_ is set.
  if (requireRoot_ && iequal(issuerDn, rootDn_)) {
    *issuer = bytes_of(vctx_->trustedRoot->cert);
    *fetched = 0;
    return 0;
  }
  choose_bind(issuerDn);
  std::string searchDn = issuerDn;
  if (vctx_->policyProcessing == 1 && isCa && haveAia_ && !aia_.dn.empty()) searchDn = aia_.dn;
  const auto get = [&] {
    CSSM_DATA out{0, nullptr};
    const int rc = T_GetCertFromDirectory(ctx_, host.c_str(), port, searchDn.c_str(), kCaCertKind,
                                          2, mode_, bindName_, bindName_, 0, &out);
    if (rc == 0) *issuer = take(ctx_, &out);
    return rc;
  };
  int rc = get();
  if (rc == 0) return 0;
  // Without a required root a directory that cannot be reached merely leaves the chain incomplete;
  // with one, the same code is returned further down.
  if (!requireRoot_) {
    if (rc != T_ERR_DIR_CONNECT) {
      rc = get();
      if (rc == T_ERR_DIR_NO_ENTRY) return T_ERR_DIR_NO_CA_ENTRY;
    }
    found_ = 0;
    return 0;
  }
  // The general codes are folded into those for CA entries, since what was searched for is a CA
  // certificate.
  if (rc == T_ERR_DIR_NO_ENTRY || rc == T_ERR_DIR_NO_CA_ENTRY) return T_ERR_DIR_NO_CA_ENTRY;
  if (rc == T_ERR_DIR_BAD_CERT || rc == T_ERR_DIR_BAD_CA_CERT) return T_ERR_DIR_BAD_CA_CERT;
  if (rc == T_ERR_DIR_CONNECT) return rc;
  found_ = 0;
  return 0;
}

int Builder::fetch_crl(const T_DIR_LOCATION& dp, const std::string& host, int port, bool isCa,
                       Bytes* crl) {
  choose_bind(dp.dn);
  // A prefix is compared, so "authorityRevocationList;binary" counts too. For a CA certificate any
  // attribute leads to the authority list; for others "certificateRevocationList" leads to the
  // ordinary one.
  const std::string attr = upper(dp.attribute);
  if (!attr.empty())
    arl_ = attr.rfind("AUTHORITYREVOCATIONLIST", 0) == 0 || isCa;
  else if (upper(dp.dn).find("O=KISA") != std::string::npos)
    arl_ = true;
  CSSM_DATA out{0, nullptr};
  const int rc = T_GetCrlFromDirectory(ctx_, host.c_str(), port, dp.dn.c_str(), arl_ ? 1 : 0, mode_,
                                       bindName_, bindName_, 0, &out);
  if (rc == 0) *crl = take(ctx_, &out);
  return rc;
}

// An entry may hold several certificates of one CA (its old and new keys):
// when the one fetched is not the key the certificate names as its signer,
// the entry's certificate whose key verifies it takes its place.
void Builder::take_signing_key(const asn1::Certificate& cert, Bytes* issuer) {
  const CSSM_DATA data = view(*issuer);
  const std::optional<asn1::Certificate> fetched = TI_DecodeCertData(ctx_, &data);
  // A certificate that does not decode, or whose key identifiers fit, stays as fetched; so does
  // one for which the search below finds no better signer.
  if (!fetched || TI_KeyIdsAgree(cert, *fetched)) return;
  bool noPlace = false;
  const std::optional<asn1::Certificate> signer =
      TI_SearchIssuerInDirectory(vctx_, cert, mode_, bindName_, bindName_, &noPlace);
  if (signer) issuer->assign(signer->raw.bytes.begin(), signer->raw.bytes.end());
}

int Builder::step(T_CERT_CHAIN_NODE* node, const Bytes& current, bool* goOn) {
  *goOn = false;
  CSSM_DATA data = view(current);
  // Points at a local of this function, which is why run clears currentCert as soon as step
  // returns.
  vctx_->currentCert = &data;
  mode_ = kAnonymous;
  bindName_ = nullptr;
  tk::WorkingWorld world(ctx_);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  tk::PduValue<asn1::Certificate> cert(ctx_, world.get(), asn1::pdu::kCertificate);
  if (!cert.decode_der_or_base64(data)) return T_ERR_CERT_DECODE;
  int isCa = 0;
  // The result is not needed: when basicConstraints does not decode, isCa is 0 and the certificate
  // is handled as an end entity's.
  TI_IsCaCert(vctx_, cert.get(), &isCa);
  if (!isCa) haveAia_ = TI_GetAiaCaIssuerLocation(vctx_, &data, &aia_) == 0;

  Texts dn{ctx_};
  int rc = T_GetSubjectDNText(vctx_, &cert.get()->tbsCertificate, &dn.subject);
  if (rc == 0) rc = T_GetIssuerDNText(vctx_, &cert.get()->tbsCertificate, &dn.issuer);
  if (rc != 0) return rc;
  TK_REVIEW_VALUE(ctx_, tk::review::kSubjectDn, dn.subject);
  TK_REVIEW_VALUE(ctx_, tk::review::kIssuerDn, dn.issuer);
  // A head supplied by the caller may come without a name; it gets its subject.
  if (node->certName == nullptr) {
    node->certName =
        static_cast<char*>(T_Alloc(ctx_, 1, static_cast<uint32_t>(std::strlen(dn.subject) + 1)));
    if (node->certName == nullptr) return T_ERR_MEMORY;
    std::strcpy(node->certName, dn.subject);
  }
  const std::string subject = dn.subject;
  const std::string issuerDn = dn.issuer;
  const bool selfIssued = subject == issuerDn;
  // A self-issued certificate whose key identifiers say another key signed
  // it (a CA's new key under its old one) has an issuer above it; only a
  // self-signed one ends the chain.
  const bool selfSigned = selfIssued && TI_IsSelfSigned(*cert.get());
  // An issuer already on the chain, or a chain at its bound, ends the
  // building: the directory may hold CAs that certify each other.
  subjects_.push_back(upper(subject));
  chainCerts_.push_back(current);
  // The last entry is the certificate itself and is left out. If A was issued by B and B by A, the
  // step for B finds A among the subjects and loops is true. Self-issued certificates would match
  // their own name, so they are checked by their bytes further down.
  const bool loops = !selfIssued && std::find(subjects_.begin(), subjects_.end() - 1,
                                              upper(issuerDn)) != subjects_.end() - 1;
  const bool full = static_cast<int>(subjects_.size()) >= T_CHAIN_MAX_NODES;
  // An issuer already present in the next node is used as it is and not fetched again.
  const bool needIssuer = pathOption_ != 0 && !selfSigned && !loops && !full &&
                          (node->next == nullptr || node->next->cert == nullptr);
  // Option 0 wants a CRL for every certificate, 1 only for those that are not CAs, another value
  // for none. A CRL the node already has is kept.
  const bool needCrl = (crlOption_ == 0 || (crlOption_ == 1 && !isCa)) && node->crl == nullptr;
  if ((loops || full) && !selfSigned && pathOption_ != 0) stopped_ = true;

  Bytes issuer;
  Bytes crl;
  int fetched = 1;
  T_DIR_LOCATION dp;
  if (needIssuer || needCrl) {
    std::vector<char> org(std::strlen(dn.issuer) + 1, '\0');
    rc = T_GetOrgFromDN(ctx_, dn.issuer, org.data());
    if (rc != 0) return rc;
    const bool haveDp = TI_GetCrlDpLocation(vctx_, &data, &dp) == 0;
    std::string host = dp.host;
    int port = dp.port;
    // With no host in the distribution point, the issuer's name picks the server. A self-signed
    // certificate goes without one, and then no CRL is fetched for it either.
    if (host.empty() && !selfSigned) {
      char* found = nullptr;
      int foundPort = 0;
      if (T_FindDirServer(ctx_, nullptr, dn.issuer, &found, &foundPort) != 0 || found == nullptr) {
        T_Free(ctx_, found);
        return 50031;
      }
      host = found;
      port = foundPort;
      T_Free(ctx_, found);
    }
    // The AIA host replaces only the server for the issuer search; the CRL still comes from the
    // distribution point's host.
    std::string issuerHost = host;
    int issuerPort = port;
    if (vctx_->policyProcessing == 1 && isCa && haveAia_ && !aia_.host.empty() && aia_.port >= 0) {
      issuerHost = aia_.host;
      issuerPort = aia_.port;
    }
    if (needIssuer) {
      rc = fetch_issuer(issuerDn, issuerHost, issuerPort, isCa != 0, &issuer, &fetched);
      if (rc != 0) return rc;
      // Skipped for the configured root, which did not come out of an entry with several
      // certificates.
      if (fetched != 0) take_signing_key(*cert.get(), &issuer);
      // A self-issued certificate's own entry may hand back a certificate
      // already on the chain: that is where the building ends.
      if (std::find(chainCerts_.begin(), chainCerts_.end(), issuer) != chainCerts_.end()) {
        // Emptied so that nothing is appended below, and the chain is reported as incomplete. An
        // issuer that was not found cannot match here, because run passes no empty certificate to
        // step.
        issuer.clear();
        stopped_ = true;
      }
    }
    if (needCrl && haveDp && !dp.dn.empty() && !host.empty()) {
      rc = fetch_crl(dp, host, port, isCa != 0, &crl);
      if (rc != 0) return rc;
    }
  }
  // Either one may be empty: a CRL alone is still stored with this node.
  if (!issuer.empty() || !crl.empty()) {
    const CSSM_DATA issuerData = view(issuer);
    const CSSM_DATA crlData = view(crl);
    const char* name = issuerDn.c_str();
    // The same conditions as in fetch_issuer, so the new node bears the name under which its
    // certificate was searched.
    if (vctx_->policyProcessing == 1 && isCa && haveAia_ && !aia_.dn.empty() &&
        !(requireRoot_ && iequal(issuerDn, rootDn_)))
      name = aia_.dn.c_str();
    rc =
        node->next == nullptr
            ? T_AddCertChainEntry(ctx_, name, dp.dn.c_str(), &issuerData, &crlData, fetched, node)
            : TI_SetChainNextEntry(ctx_, name, dp.dn.c_str(), &issuerData, &crlData, fetched, node);
    if (rc != 0) return rc;
  }
  *goOn = pathOption_ != 0 && !selfSigned && !loops && !full && !stopped_;
  return 0;
}

int Builder::run(T_CERT_CHAIN_NODE* head) {
  T_CERT_CHAIN_NODE* node = head;
  Bytes current = bytes_of(head->cert);
  while (node != nullptr && !current.empty()) {
    // Remembers the state before the step. When the walk ends at a certificate that needs no
    // issuer, this value stands; when it runs out of certificates, the lines below take over the
    // newer one, for example 0 after a failed fetch.
    prevFound_ = found_;
    bool goOn = false;
    const int rc = step(node, current, &goOn);
    vctx_->currentCert = nullptr;
    if (rc != 0) return rc;
    if (!goOn) break;
    node = node->next;
    // A copy, so the bytes in use do not depend on the node while step changes the list.
    current = node != nullptr ? bytes_of(node->cert) : Bytes();
    if (node != nullptr && current.empty()) prevFound_ = found_;
  }
  if (node == nullptr || current.empty()) prevFound_ = found_;
  return 0;
}

}  // namespace

int TI_GetCrlDpLocation(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* cert, T_DIR_LOCATION* out) {
  char* text = nullptr;
  const int rc = T_GetCRLDPFromCert(vctx, cert, &text);
  // A null text becomes an empty one, which matches no scheme and ends in T_ERR_NOT_LDAP_URL.
  std::string dp = text != nullptr ? text : "";
  T_Free(vctx->owner, text);
  // Only an undecodable certificate keeps its own code; every other failure reads as "no usable
  // location", and step goes on without one.
  if (rc == T_ERR_CERT_DECODE) return rc;
  if (rc != 0) return T_ERR_NOT_LDAP_URL;
  if (dp.rfind("ldap://", 0) == 0) return parse_location(dp, 7, out) ? 0 : T_ERR_NOT_LDAP_URL;
  if (dp.rfind("http://", 0) == 0) return parse_location(dp, 0, out) ? 0 : T_ERR_NOT_LDAP_URL;
  return T_ERR_NOT_LDAP_URL;
}

// Anything but 0 means that there is no location to use; step tests for nothing else.
int TI_GetAiaCaIssuerLocation(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* cert, T_DIR_LOCATION* out) {
  T_CONTEXT* ctx = vctx->owner;
  tk::WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  tk::PduValue<asn1::Certificate> decoded(ctx, world.get(), asn1::pdu::kCertificate);
  if (!decoded.decode_der_or_base64(*cert)) return T_ERR_CERT_DECODE;
  const auto& exts = decoded.get()->tbsCertificate.extensions;
  const asn1::Extension* aia =
      exts ? asn1::find_extension(*exts, asn1::Oid(asn1::oids::kAuthorityInfoAccess)) : nullptr;
  if (aia == nullptr) return kNoAia;
  std::vector<char> area(T_CERT_URL_FIELD, '\0');
  if (T_GetAiaUrl(ctx, world.get(), aia, T_AIA_CA_ISSUERS, area.data()) != 0) return kNoAia;
  const std::string url(area.data());
  // Unlike the distribution point text, this one carries a "URL=" label, so the host begins after
  // 11 characters instead of 7.
  if (url.rfind("URL=ldap://", 0) == 0) return parse_location(url, 11, out) ? 0 : kNoAia;
  if (url.rfind("URL=http://", 0) == 0) return parse_location(url, 0, out) ? 0 : kNoAia;
  return kNoAia;
}

int T_BuildCertChain(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlCheckOption,
                     int requireTrustedRoot, T_CERT_CHAIN_NODE** chain) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  T_VERIFY_CONTEXT* vctx = ctx->verifyCtx;
  if (chain == nullptr) return TI_SetResult(ctx, T_ERR_VAL_NO_CHAIN);
  std::string rootDn;
  if (requireTrustedRoot != 0) {
    const T_CERT_CHAIN_NODE* root = vctx->trustedRoot;
    // Must hold before the Builder runs, because fetch_issuer reads the root's certificate without
    // a further test.
    if (root == nullptr || root->cert == nullptr || root->cert->Data == nullptr)
      return TI_SetResult(ctx, T_ERR_VAL_NO_TRUSTED_ROOT);
    char* text = nullptr;
    if (T_GetCertSubjectDN(ctx, root->cert, &text) != 0)
      return TI_SetResult(ctx, T_ERR_VAL_BAD_TRUSTED_ROOT);
    rootDn = text;
    T_Free(ctx, text);
  }
  // A certificate already in the head wins over the cert argument, which is then not read.
  const bool headHasCert = *chain != nullptr && (*chain)->cert != nullptr;
  if (!headHasCert && (cert == nullptr || cert->Data == nullptr || cert->Length == 0))
    return TI_SetResult(ctx, T_ERR_VAL_NO_CHAIN);
  // A node made here stays in *chain when a later step fails, so the caller has to release it in
  // that case too.
  if (*chain == nullptr) {
    *chain = static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx, 1, sizeof(T_CERT_CHAIN_NODE)));
    if (*chain == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  // Connections are closed before and after the walk, so it starts with none from earlier work and
  // leaves none open, also when it fails.
  T_CloseLdapConnections(vctx);
  if (!headHasCert) {
    char* subject = nullptr;
    int rc = T_GetCertSubjectDN(ctx, cert, &subject);
    // The fetched flag is 0: this certificate came from the caller, not from a directory.
    if (rc == 0) rc = T_AddCertChainEntry(ctx, subject, nullptr, cert, nullptr, 0, *chain);
    T_Free(ctx, subject);
    if (rc != 0) return TI_SetResult(ctx, rc);
  }
  Builder builder(ctx, vctx, pathOption, crlCheckOption, requireTrustedRoot != 0, rootDn);
  const int rc = builder.run(*chain);
  T_CloseLdapConnections(vctx);
  vctx->currentCert = nullptr;
  if (rc != 0) return TI_SetResult(ctx, rc);
  // Written only after a walk without errors, so a result of 0 can still go with an incomplete
  // chain; callers that need the whole path read chainComplete.
  vctx->chainComplete = builder.found();
  return TI_SetResult(ctx, 0);
}

int T_GetCertPathEncoded(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (chain == nullptr || chain->cert == nullptr || out == nullptr)
    return TI_SetResult(ctx, T_ERR_VAL_NO_CHAIN);
  // Follows the path (1), fetches no CRLs (2) and needs no configured root (0). The head has a
  // certificate, so chain still points to the same node afterwards.
  int rc = T_BuildCertChain(ctx, nullptr, 1, 2, 0, &chain);
  if (rc != 0) return rc;
  const int n = TI_GetChainLength(ctx->verifyCtx, chain);
  if (n < 2) return TI_SetResult(ctx, T_ERR_VAL_NO_PATH_ISSUER);
  Bytes content;
  // From the top down to the direct issuer: three nodes give node 2, then node 1. Node 0, the
  // certificate itself, is left out.
  for (int i = n - 1; i >= 1; --i) {
    const T_CERT_CHAIN_NODE* node = TI_ChainNode(chain, i);
    content.insert(content.end(), node->cert->Data, node->cert->Data + node->cert->Length);
  }
  // SEQUENCE OF Certificate around the certificates as they are.
  Bytes der{0x30};
  // Below 128 the DER length is a single byte. Above that, a count byte comes first: 300 is
  // 0x012C, so the loop yields 01 2C and the header is 30 82 01 2C.
  if (content.size() < 0x80) {
    der.push_back(static_cast<uint8_t>(content.size()));
  } else {
    Bytes len;
    for (std::size_t v = content.size(); v != 0; v >>= 8) len.insert(len.begin(), v & 0xFF);
    der.push_back(static_cast<uint8_t>(0x80 | len.size()));
    der.insert(der.end(), len.begin(), len.end());
  }
  der.insert(der.end(), content.begin(), content.end());
  // The block comes from T_Alloc and passes to the caller.
  out->Data = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(der.size())));
  if (out->Data == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  std::memcpy(out->Data, der.data(), der.size());
  out->Length = static_cast<uint32_t>(der.size());
  return TI_SetResult(ctx, 0);
}
