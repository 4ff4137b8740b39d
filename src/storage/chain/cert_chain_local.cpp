// The chain above a certificate from the local CA stores of the hard disk,
// completed from the directories when asked, and the trusted root taken
// from the local root store.
#include <algorithm>
#include <string>
#include <vector>

#include "env/result.h"
#include "foundation/text/strings.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/cert_text.h"
#include "services/ldap/ldap_values.h"
#include "services/validate/cert_chain.h"
#include "services/validate/chain_build.h"
#include "services/validate/decoded_chain.h"
#include "services/validate/validate_front.h"
#include "storage/chain/ca_store_calls.h"
#include "storage/chain/cert_chain_store.h"
#include "storage/chain/chain_support.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/media/media_items.h"
#include "storage/media/media_setup.h"

namespace {

using tk::chain::Buffer;

constexpr int kNoCrlCheck = 2;

const T_CA_RECORD* root_record(T_CONTEXT* ctx) {
  const T_DEFAULT_CA_INFO* info = ctx->certMgrCtx->caInfo;
  return info != nullptr ? info->rootCa : nullptr;
}
bool has_text(const char* text) { return text != nullptr && text[0] != '\0'; }

// A hard-disk record, with the government layout for a GPKI certificate.
bool hard_disk_record(T_CONTEXT* ctx, bool gpki, const std::string& userFolder, T_MEDIA_INFO* mi) {
  *mi = T_MEDIA_INFO{};
  mi->gpkiFlag = gpki ? 1 : 0;
  mi->folderScheme = gpki ? T_SCHEME_GPKI : T_SCHEME_TOOLKIT;
  if (T_SetHardDiskMedia(ctx->certMgrCtx, mi) != 0) return false;
  return tk::chain::copy_field(mi->userFolder, userFolder);
}

// The issuer's certificate from the CA store, then the root store; one
// whose subject is not the issuer DN is not taken.
void find_local_issuer(T_CONTEXT* ctx, const char* issuerDn, Buffer* out) {
  const T_CA_STORE_CALLS& store = TI_CaStoreCalls();
  for (int storeClass : {T_CLASS_CA, T_CLASS_ROOT}) {
    out->reset();
    if (store.getCaCertByName(ctx, issuerDn, storeClass, out->get()) != 0 || out->empty()) continue;
    char* subject = nullptr;
    const bool same = T_GetCertSubjectDN(ctx, out->view(), &subject) == 0 &&
                      T_StrICmp(subject, issuerDn) == 0;
    T_Free(ctx, subject);
    if (same) return;
  }
  out->reset();
}

// The CRL kept for a certificate: named by its distribution point's DN when
// that is an LDAP URL, else by the issuer DN; a CRL out of date is left out.
void find_local_crl(T_CONTEXT* ctx, const T_CERT_TEXT_INFO& info, bool gpki, std::string* crlName,
                    Buffer* out) {
  char* dpDn = nullptr;
  *crlName = T_GetDnFromLdapUrl(ctx->certMgrCtx, info.crlDistPoints, &dpDn) == 0 ? dpDn : info.issuer;
  T_Free(ctx, dpDn);
  T_MEDIA_INFO mi;
  if (!hard_disk_record(ctx, gpki, *crlName, &mi)) return;
  if (T_ReadMediaItem(ctx, &mi, T_ITEM_CRL, 0, out->get()) != 0 ||
      T_CheckCrlValidity(ctx, out->view()) != 0)
    out->reset();
}

// Appends the issuers found locally, from the certificate in the head node
// upwards. Bounded, and ends where an issuer is already on the chain.
int walk_local(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlOption,
               T_CERT_CHAIN_NODE* head) {
  Buffer current(ctx);
  std::vector<std::string> subjects;
  std::vector<std::vector<uint8_t>> chainCerts;
  const CSSM_DATA* at = cert;
  for (T_CERT_CHAIN_NODE* node = head; node != nullptr; node = node->next) {
    T_CERT_TEXT_INFO info;
    int rc = T_GetCertTextInfo(ctx, at, &info);
    if (rc != 0) return rc;
    if (node == head && !has_text(node->certName))
      rc = T_AddCertChainEntry(ctx, info.subject, nullptr, at, nullptr, 0, head);
    if (rc != 0) return rc;
    const bool gpki = tk::chain::is_gpki_dn(ctx, info.subject);
    // A self-issued certificate under another key of its CA (a key
    // rollover) has its issuer above it under the same name; a self-signed
    // one ends the chain.
    const bool selfIssued = std::string(info.subject) == info.issuer;
    const std::optional<asn1::Certificate> decoded = TI_DecodeCertData(ctx, at);
    const bool selfSigned = selfIssued && (!decoded || TI_IsSelfSigned(*decoded));
    subjects.push_back(tk::text::upper_ascii(info.subject));
    const bool seen =
        !selfIssued && std::find(subjects.begin(), subjects.end() - 1,
                                 tk::text::upper_ascii(info.issuer)) != subjects.end() - 1;
    const bool full = static_cast<int>(subjects.size()) >= T_CHAIN_MAX_NODES;
    const bool goUp = pathOption != 0 && !selfSigned && !seen && !full;

    Buffer issuer(ctx);
    if (goUp) find_local_issuer(ctx, info.issuer, &issuer);
    chainCerts.emplace_back(at->Data, at->Data + at->Length);
    if (!issuer.empty() &&
        std::find(chainCerts.begin(), chainCerts.end(),
                  std::vector<uint8_t>(issuer.view()->Data,
                                       issuer.view()->Data + issuer.view()->Length)) !=
            chainCerts.end())
      issuer.reset();  // the store holds no other key under that name
    Buffer crl(ctx);
    std::string crlName;
    if (crlOption != kNoCrlCheck && node->crl == nullptr)
      find_local_crl(ctx, info, gpki, &crlName, &crl);
    if (!issuer.empty() || !crl.empty()) {
      rc = T_AddCertChainEntry(ctx, info.issuer, crlName.c_str(), issuer.view(), crl.view(), 0,
                               node);
      if (rc != 0) return rc;
    }
    if (!goUp || issuer.empty()) break;
    current.swap(issuer);
    at = current.view();
  }
  return 0;
}

// The root certificate kept under the root CA's DN becomes the trusted root.
void trust_local_root(T_CONTEXT* ctx, const T_CA_RECORD& root) {
  T_MEDIA_INFO mi;
  if (!hard_disk_record(ctx, false, root.caDn, &mi)) return;
  Buffer cert(ctx);
  if (T_ReadMediaItem(ctx, &mi, T_ITEM_SIGN_CERT, T_CLASS_ROOT, cert.get()) != 0) return;
  char* subject = nullptr;
  if (T_GetCertSubjectDN(ctx, cert.view(), &subject) == 0)
    T_SetTrustedRootCert(ctx, subject, nullptr, cert.view(), nullptr, 0, root.ctlDn);
  T_Free(ctx, subject);
}

int build_chain(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlOption, int mode,
                T_CERT_CHAIN_NODE* head) {
  const T_CA_RECORD* root = root_record(ctx);
  if (root != nullptr && has_text(root->caDn)) {
    const int rc =
        T_SetTrustedRootCert(ctx, root->caDn, nullptr, nullptr, nullptr, 0, root->ctlDn);
    if (rc != 0) return rc;
  }
  if (mode == 0 || mode == 1) {
    const int rc = walk_local(ctx, cert, pathOption, crlOption, head);
    if (rc != 0) return rc;
    if (root != nullptr && has_text(root->caDn)) trust_local_root(ctx, *root);
  }
  if (mode == 1) return 0;
  T_SetCaDirectoryServers(ctx);
  T_CERT_CHAIN_NODE* chain = head;
  return T_BuildCertChain(ctx, cert, pathOption, crlOption, 0, &chain);
}

}  // namespace

int T_GetCertChain(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlOption, int mode,
                   T_CERT_CHAIN_NODE** chain) {
  if (ctx == nullptr || ctx->certMgrCtx == nullptr || ctx->verifyCtx == nullptr)
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (chain == nullptr || cert == nullptr || cert->Data == nullptr || cert->Length == 0)
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  *chain = nullptr;
  auto* head = static_cast<T_CERT_CHAIN_NODE*>(T_Alloc(ctx, 1, sizeof(T_CERT_CHAIN_NODE)));
  if (head == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  const int rc = build_chain(ctx, cert, pathOption, crlOption, mode, head);
  if (rc != 0) {
    T_FreeCertChainNodes(ctx, head);
    return TI_SetResult(ctx, rc);
  }
  *chain = head;
  return TI_SetResult(ctx, 0);
}
