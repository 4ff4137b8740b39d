/*
 * Releases chain lists and cuts the DN out of an LDAP URL. The URL is taken apart in local
 * strings, and the caller's pointer is set only once the finished block exists, so a failure
 * leaves it as it was.
 */
#include "storage/chain/cert_chain_store.h"

#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"

namespace {

constexpr const char* kScheme = "ldap://";

}  // namespace

void T_FreeCertChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain) { T_FreeCertChainNodes(ctx, chain); }

int T_GetDnFromLdapUrl(T_CERTMGR_CONTEXT* cm, const char* url, char** dn) {
  T_CONTEXT* ctx = cm != nullptr ? cm->owner : nullptr;
  if (url == nullptr || url[0] == '\0' || dn == nullptr)
    return TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
  const std::size_t schemeLength = std::strlen(kScheme);
  if (std::strncmp(url, kScheme, schemeLength) != 0) return -1;
  const std::string rest(url + schemeLength);
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return -1;
  // The second "/"-separated piece; the attribute after "?" is not part of it.
  std::string piece = rest.substr(slash + 1);
  piece = piece.substr(0, piece.find('/'));
  piece = piece.substr(0, piece.find('?'));
  if (piece.empty()) return -1;
  auto* out = static_cast<char*>(T_Alloc(ctx, 1, static_cast<uint32_t>(piece.size() + 1)));
  if (out == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  std::memcpy(out, piece.c_str(), piece.size() + 1);
  T_NormalizeDnSpaces(ctx, out);
  *dn = out;
  return 0;
}
