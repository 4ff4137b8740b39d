// The directory half of the certificate search: each name's user
// certificate from the directory server that serves it.
#include <string>

#include "env/result.h"
#include "foundation/text/strings.h"
#include "services/ldap/ldap_client.h"
#include "services/validate/server_lists.h"
#include "storage/chain/cert_search_internal.h"
#include "storage/chain/chain_support.h"
#include "storage/config/ca_list.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"

namespace tk::chain {
namespace {

constexpr int kUserCert = 2;
constexpr int kAnonymousBinds = 3;
constexpr int kNamedBind = 4;

// The access mode and identity in force; a name under "DC=" components
// switches to the named bind, which stays for the names after it.
struct Bind {
  int mode = kAnonymousBinds;
  const char* dn = nullptr;
  const char* password = nullptr;

  void choose_for(T_CONTEXT* ctx, const char* name) {
    const std::string up = tk::text::upper_ascii(name);
    if (up.find("DC=") == std::string::npos) return;
    const T_DIR_BIND_INFO* info = T_GetDirBindInfo(ctx);
    if (info == nullptr) return;
    mode = kNamedBind;
    const bool customer = up.find("MORIEL") != std::string::npos;
    dn = customer ? info->customerBindDn : info->defaultBind;
    password = customer ? info->customerPassword : info->defaultBind;
  }
};

int fetch(T_CONTEXT* ctx, const char* name, int directoryUsage, const Bind& bind,
          T_NAMED_CERT_ENTRY** out) {
  char* host = nullptr;
  int port = 0;
  const int found = T_FindDirServer(ctx, nullptr, name, &host, &port);
  int rc = 0;
  if (found != 0 || host == nullptr || host[0] == '\0' || port < 1) rc = kNoDirectoryServer;
  Buffer cert(ctx);
  if (rc == 0)
    rc = T_GetCertFromDirectory(ctx, host, port, name, kUserCert, directoryUsage, bind.mode,
                                bind.dn, bind.password, 0, cert.get());
  T_Free(ctx, host);
  if (rc == 0) rc = T_AppendNamedCert(ctx, name, cert.view(), out);
  return rc;
}

}  // namespace

int find_in_directories(T_CONTEXT* ctx, const T_STRING_LIST& names, int usage,
                        T_NAMED_CERT_ENTRY** out) {
  if (usage != T_ITEM_SIGN_CERT && usage != T_ITEM_KM_CERT) return TI_SetResult(ctx, T_ERR_MEDIA_ITEM);
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  T_SetCaDirectoryServers(ctx);
  // The directory's usage words: 2 signing, 1 key management.
  const int directoryUsage = usage == T_ITEM_SIGN_CERT ? 2 : 1;
  Bind bind;
  for (int i = 0; i < names.count; ++i) {
    const char* name = names.texts[i];
    if (name[0] == '\0' || T_FindNamedCert(ctx, name, *out) != nullptr) continue;
    bind.choose_for(ctx, name);
    const int rc = fetch(ctx, name, directoryUsage, bind, out);
    if (rc != 0) return TI_SetResult(ctx, rc);
  }
  return TI_SetResult(ctx, 0);
}

}  // namespace tk::chain
