/*
 * Rebuilds the context's directory-server list from the configured CAs and looks up the store
 * paths a CA offers for one kind of medium. Both entry points walk the CA list held by the
 * certificate-manager context, so that list has to be in place before either can find anything.
 * The path lookup matches issuer and CA by organisation, not by full DN.
 */
#include <string>
#include <vector>

#include "env/alloc.h"
#include "env/env.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "foundation/text/strings.h"
#include "services/validate/server_lists.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"

namespace {

void add_server_of(T_CONTEXT* ctx, const T_CA_RECORD* ca) {
  if (ca == nullptr || ca->dsHost == nullptr) return;
  // The CA's own DN stands in for a missing directory base; a CA with neither text adds no server.
  const char* base = (ca->dsBaseDn != nullptr && *ca->dsBaseDn != '\0') ? ca->dsBaseDn : ca->caDn;
  if (base != nullptr && *base != '\0') T_AddDirServer(ctx, base, ca->dsHost, ca->dsPort);
}

// The organisation of a DN text (o=, else the first dc=); empty when none.
std::string organisation(T_CONTEXT* ctx, const char* dn) {
  // The error state is put back after the lookup, so a DN without organisation leaves no trace in
  // the caller's context.
  const int saved = ctx->lastError;
  std::vector<char> buf(std::char_traits<char>::length(dn) + 1, '\0');
  T_GetOrgFromDN(ctx, dn, buf.data());
  ctx->lastError = saved;
  return buf.data();
}

std::string ca_organisation(T_CONTEXT* ctx, const T_CA_INFO* ca) {
  if (ca->dsBaseDn == nullptr) return {};
  // This base has neither o= nor dc=, so organisation() would return an empty text for it.
  if (std::string_view(ca->dsBaseDn) == "ou=kpxinfo,c=kr") return "kpx";
  return organisation(ctx, ca->dsBaseDn);
}

}  // namespace

int T_SetCaDirectoryServers(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  // Dropping the old list first keeps repeated calls from piling up duplicates.
  T_FreeDirServerList(ctx);
  const T_DEFAULT_CA_INFO* dci = ctx->certMgrCtx->caInfo;
  if (dci != nullptr && ctx->verifyCtx != nullptr) {
    for (const T_CA_INFO* ca = dci->caList; ca != nullptr; ca = ca->next) add_server_of(ctx, ca);
    add_server_of(ctx, dci->rootCa);
  }
  return TI_SetResult(ctx, T_OK);
}

int T_GetCaMediaPath(T_CONTEXT* ctx, const char* issuerDn, int subKind, char** out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->certMgrCtx == nullptr || ctx->certMgrCtx->caInfo == nullptr)
    return TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
  if (issuerDn == nullptr || out == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const std::string org = organisation(ctx, issuerDn);
  const T_CA_INFO* ca = ctx->certMgrCtx->caInfo->caList;
  // An empty organisation must match nothing, otherwise it would equal that of a CA without a
  // directory base.
  while (ca != nullptr &&
         (org.empty() || T_StrICmp(ca_organisation(ctx, ca).c_str(), org.c_str()) != 0))
    ca = ca->next;
  std::string joined;
  if (ca != nullptr)
    for (const T_MEDIA_NODE* m = ca->mediaList; m != nullptr; m = m->next)
      if (m->subKind == subKind && m->path != nullptr) joined += std::string(m->path) + "|";
  if (joined.empty()) return TI_SetResult(ctx, T_ERR_NO_MEDIA);
  int government = 0;
  T_IsGPKIDN(ctx, issuerDn, &government);
  const std::size_t npki = joined.find("NPKI");
  // "D:\NPKI\a|" becomes "C:\Program Files\NPKI\a|": only the text before the first "NPKI" is
  // replaced.
  if (T_IsWindowsNT6() != 1 && government == 0 && npki != std::string::npos)
    joined = "C:\\Program Files\\" + joined.substr(npki);
  *out = TI_CopyText(ctx, joined);
  return TI_SetResult(ctx, *out == nullptr ? T_ERR_MEMORY : T_OK);
}
