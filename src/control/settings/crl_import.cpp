/*
 * Fetches a certificate revocation list from a directory server and writes it to a file, with the
 * checks that decide which server and path a page may use. AxFetchCrlToFile does the fetch for
 * both ways in and checks neither server nor path, so a page's call has to pass
 * AxIsConfiguredDirectory and AxPageCrlPath first. AxCrlImport holds the dialog's state: the
 * constructor builds the list, choose turns an entry back into a CA, and fetch turns the outcome
 * into a status text.
 */
#include "control/settings/crl_import.h"

#include <cstring>

#include "control/settings/settings_texts.h"
#include "env/alloc.h"
#include "env/messages.h"
#include "env/result.h"
#include "foundation/text/files.h"
#include "foundation/text/strings.h"
#include "services/ldap/ldap_client.h"
#include "services/validate/server_lists.h"
#include "storage/config/cm_context.h"
#include "storage/config/toolkit_start.h"
#include "storage/config/verify_context.h"
#include "storage/media/path_component.h"

namespace {

constexpr int kBindAnonymous = 3;
constexpr int kBindNamed = 4;
constexpr int kCrlKind = 0;
constexpr int kFindByName = 2;

std::string text_of(const char* t) { return t != nullptr ? t : ""; }

// An empty configured host never matches, so a record left blank cannot admit a call. Hosts are
// compared as text without regard to ASCII case and nothing is resolved: a server configured by
// name does not match its own IP address. host must not be null.
bool same_server(const char* host, int port, const char* configuredHost, int configuredPort) {
  return configuredHost != nullptr && configuredHost[0] != '\0' && port == configuredPort &&
         tk::text::upper_ascii(host) == tk::text::upper_ascii(configuredHost);
}

bool same_folder(std::string_view a, std::string_view b) {
  return tk::text::upper_ascii(a) == tk::text::upper_ascii(b);
}

std::string ca_label(const T_CA_INFO& ca) {
  return text_of(ca.caName) + (ca.isPublic == 1 ? kAxCaPublic : kAxCaPrivate);
}

// The CA name of a list entry: the label without its suffix.
std::string ca_name_of(const std::string& label) {
  // At most one suffix comes off, as the first match returns. A private CA whose own name ends in
  // the public suffix therefore keeps that part.
  for (const char* suffix : {kAxCaPublic, kAxCaPrivate}) {
    const std::size_t n = std::strlen(suffix);
    if (label.size() >= n && label.compare(label.size() - n, n, suffix) == 0)
      return label.substr(0, label.size() - n);
  }
  return label;
}

}  // namespace

// "DC=" counts anywhere in the DN and in either case, so "ou=crl,dc=kr" takes the named bind.
// Without a certificate manager context or bind information such a DN falls back to mode 3. The
// name returned is borrowed, not owned by the result.
AxCrlBind AxCrlBindFor(T_CONTEXT* ctx, const char* dpDn) {
  if (dpDn == nullptr || tk::text::upper_ascii(dpDn).find("DC=") == std::string::npos)
    return {kBindAnonymous, nullptr};
  const T_DIR_BIND_INFO* bind =
      ctx != nullptr && ctx->certMgrCtx != nullptr ? T_GetDirBindInfo(ctx) : nullptr;
  if (bind == nullptr) return {kBindAnonymous, nullptr};
  return {kBindNamed, bind->anonymousBind};
}

int AxFetchCrlToFile(T_CONTEXT* ctx, const char* host, int port, const char* dpDn, const char* path,
                     bool* writeFailed) {
  if (writeFailed != nullptr) *writeFailed = false;
  const AxCrlBind bind = AxCrlBindFor(ctx, dpDn);
  // Zeroed so that crl.Data has a defined value for T_Free when the fetch fails before filling it.
  CSSM_DATA crl{};
  int rc = T_GetCrlFromDirectory(ctx, host, port, dpDn, kCrlKind, bind.mode, bind.name, bind.name,
                                 0, &crl);
  if (rc == T_OK) {
    rc = T_WriteFile(ctx, path, &crl);
    if (rc != T_OK && writeFailed != nullptr) *writeFailed = true;
  }
  T_Free(ctx, crl.Data);
  // Set after writing and freeing, so that the context ends with the code of the fetch or the
  // write; AxCrlImport::fetch reads its message from there.
  return TI_SetResult(ctx, rc);
}

bool AxIsConfiguredDirectory(T_CONTEXT* ctx, const char* host, int port) {
  if (ctx == nullptr || host == nullptr || host[0] == '\0') return false;
  if (const T_CONFIG_COMMON* rec = T_GetConfigInfo(ctx);
      rec != nullptr && same_server(host, port, rec->CMP_DSIP, rec->CMP_DSPORT))
    return true;
  if (const T_CERTMGR_CONTEXT* cm = ctx->certMgrCtx; cm != nullptr && cm->caInfo != nullptr) {
    for (const T_CA_INFO* ca = cm->caInfo->caList; ca != nullptr; ca = ca->next)
      if (same_server(host, port, ca->dsHost, ca->dsPort)) return true;
    for (const T_CA_RECORD* r : {cm->caInfo->rootCa, cm->caInfo->cmpCa})
      if (r != nullptr && same_server(host, port, r->dsHost, r->dsPort)) return true;
  }
  if (ctx->verifyCtx != nullptr) {
    for (const T_DIR_SERVER* s = ctx->verifyCtx->dirServers; s != nullptr; s = s->next)
      if (same_server(host, port, s->host, s->port)) return true;
  }
  return false;
}

std::string AxCrlFolder(T_CONTEXT* ctx) {
  const T_CERTMGR_CONTEXT* cm = ctx != nullptr ? ctx->certMgrCtx : nullptr;
  // A blank configured name would otherwise make the toolkit folder itself the CRL folder.
  const char* name = cm != nullptr && cm->folders.names[T_FOLDER_CRL][0] != '\0'
                         ? cm->folders.names[T_FOLDER_CRL]
                         : "CRL";
  return TI_ToolkitFilePath(ctx, name);
}

std::string AxPageCrlPath(T_CONTEXT* ctx, const char* path) {
  if (ctx == nullptr || path == nullptr) return {};
  const std::string_view p(path);
  const std::size_t cut = p.find_last_of("\\/:");
  const std::string folder = AxCrlFolder(ctx);
  // The colon is among the cuts so that "C:a.crl" does not pass as a bare name. With the folder
  // "C:\T\CRL", both "a.crl" and "c:\t\crl\a.crl" are accepted, while "C:\T\CRL\..\a.crl" is
  // refused because its folder part ends in "\..".
  if (cut != std::string_view::npos && (p[cut] != '\\' || !same_folder(p.substr(0, cut), folder)))
    return {};
  const std::string name(cut == std::string_view::npos ? p : p.substr(cut + 1));
  char out[512] = {};
  if (T_JoinPathComponent(ctx, folder.c_str(), name.c_str(), out, sizeof out) != T_OK) return {};
  // Reached only once the name has been accepted, so a refused path creates no folder.
  T_MakeDirectory(ctx, folder.c_str());
  return out;
}

AxCrlImport::AxCrlImport(T_CONTEXT* ctx) : ctx_(ctx) {
  T_CA_INFO* list = ctx != nullptr ? T_GetCaList(ctx) : nullptr;
  for (T_CA_INFO* ca = list; ca != nullptr; ca = ca->next) {
    char* key = ca->caKey;
    // The index is taken before the entry is added: a default CA in third place finds two entries
    // and gives 2. The key goes in through a local pointer, which keeps the list's own pointer out
    // of the call's reach.
    if (selected_ < 0 && T_IsDefaultCaKey(ctx, &key) == 0)
      selected_ = static_cast<int>(entries_.size());
    entries_.push_back(ca_label(*ca));
  }
  // Tested before the last entry is added, so without any CA selected_ stays -1 although the list
  // is not empty.
  if (selected_ < 0 && !entries_.empty()) selected_ = 0;
  entries_.emplace_back(kAxCaOther);
}

bool AxCrlImport::choose(int index, Address* shown) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
  *shown = Address{};
  if (index == static_cast<int>(entries_.size()) - 1) {
    chosen_ = nullptr;
    selected_ = index;
    return true;
  }
  // The CA is looked up again by name on each choice, since entries_ keeps only labels. When the
  // lookup fails, selected_ and chosen_ keep their values, but *shown has already been emptied.
  const std::string name = ca_name_of(entries_[static_cast<std::size_t>(index)]);
  const T_CA_INFO* ca = T_FindCaInfo(ctx_, name.c_str(), kFindByName);
  if (ca == nullptr) return false;
  chosen_ = ca;
  selected_ = index;
  shown->host = text_of(ca->dsHost);
  shown->port = std::to_string(ca->dsPort);
  return true;
}

std::string AxCrlImport::fetch(const std::string& host, const std::string& port,
                               const std::string& dpDn, const std::string& path, bool* warning) {
  *warning = true;
  if (dpDn.empty()) return kAxCrlNeedDn;
  if (path.empty()) return kAxCrlNeedFile;
  *warning = false;
  bool writeFailed = false;
  const int rc = AxFetchCrlToFile(ctx_, host.c_str(), tk::text::leading_int(port), dpDn.c_str(),
                                  path.c_str(), &writeFailed);
  if (rc == T_OK) return kAxCrlDone;
  // Tells a failed write from a failed fetch, which the code alone cannot do; only the fetch is
  // explained by the context's message.
  if (writeFailed) return kAxCrlSaveFailed;
  const char* message = T_GetLastErrorMessage(ctx_);
  return message != nullptr ? message : "";
}
