/*
 * Keeps the directory-server and OCSP-responder lists that hang off the verification context. New
 * entries go to the tail and a lookup takes the first match, so the order of adding sets the order
 * of preference. Lookups compare text prefixes and hand out copies, so a result stays usable after
 * the list is freed. The list heads live in ctx->verifyCtx, which has to exist before an entry can
 * be added.
 */
#include "services/validate/server_lists.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/dn_utils.h"
#include "storage/config/text_copy.h"
#include "storage/config/verify_context.h"

namespace {

// Copies a text into *slot; false when memory ran out.
bool copy_into(T_CONTEXT* ctx, char** slot, const char* text) {
  if (text == nullptr) return true;
  *slot = TI_CopyText(ctx, text);
  return *slot != nullptr;
}

// Links a new node at the tail and returns it; null when memory ran out, with the list unchanged.
// No field of the new node is set here, so the null next that ends the list and the null texts
// rely on T_Alloc handing out zeroed memory.
template <typename Node>
Node* append_node(T_CONTEXT* ctx, Node** head) {
  auto* node = static_cast<Node*>(T_Alloc(ctx, 1, sizeof(Node)));
  if (node == nullptr) return nullptr;
  Node** slot = head;
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = node;
  return node;
}

// Both failures return the same code; only the second also stores one, because storing needs a
// context.
int check_context(T_CONTEXT* ctx) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) {
    TI_SetResult(ctx, T_ERR_NOT_INITIALISED);
    return T_ERR_NO_CONTEXT;
  }
  return T_OK;
}

// Whether text begins with prefix: over the prefix's length, with or
// without regard to ASCII case.
bool begins_with(const char* text, const char* prefix, bool ignore_case) {
  if (text == nullptr || prefix == nullptr) return false;
  const std::size_t n = std::strlen(prefix);
  // This keeps the loop inside text. An empty prefix passes and matches every text that is not
  // null.
  if (std::strlen(text) < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char a = static_cast<unsigned char>(text[i]);
    const unsigned char b = static_cast<unsigned char>(prefix[i]);
    if (a == b) continue;
    // Only ASCII letters are folded: bytes from 0x80 up, as in multi-byte names, must be equal.
    if (!ignore_case || a >= 0x80 || b >= 0x80 || std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

// The organisation of a DN text (T_GetOrgFromDN) into org; its code.
int org_of(T_CONTEXT* ctx, const char* dn, std::vector<char>& org) {
  // The organisation is part of the DN, so the DN's length plus the terminator is taken as room
  // enough.
  org.assign(std::strlen(dn) + 1, '\0');
  return T_GetOrgFromDN(ctx, dn, org.data());
}

// The node whose base DN's organisation begins with the DN's; its code in *rc.
const T_DIR_SERVER* find_by_org(T_CONTEXT* ctx, const char* dn, int* rc) {
  std::vector<char> wanted;
  if ((*rc = org_of(ctx, dn, wanted)) != T_OK) return nullptr;
  std::vector<char> org;
  for (const T_DIR_SERVER* n = ctx->verifyCtx->dirServers; n != nullptr; n = n->next) {
    if (n->baseDn == nullptr || n->host == nullptr) continue;
    // A base DN that cannot be read ends the search with its code, even if a later node would
    // match.
    if ((*rc = org_of(ctx, n->baseDn, org)) != T_OK) return nullptr;
    // The test runs one way: wanted "abc" finds a base DN of organisation "ABCD", but wanted
    // "abcd" does not find "ABC".
    if (begins_with(org.data(), wanted.data(), true)) return n;
  }
  return nullptr;
}

// A key that matches nothing still falls back to the DN's organisation when a DN is given. A null
// return with *rc at T_OK means no match; another *rc is a failure to read a DN.
const T_DIR_SERVER* find_dir_server(T_CONTEXT* ctx, const char* key, const char* dn, int* rc) {
  *rc = T_OK;
  for (const T_DIR_SERVER* n = ctx->verifyCtx->dirServers; n != nullptr; n = n->next) {
    if (key != nullptr && begins_with(n->baseDn, key, false)) return n;
    // The base DN must begin with the whole DN: "o=abc" finds "O=ABC,c=xx", while "cn=x,o=abc"
    // does not and goes on to the organisation search.
    if (key == nullptr && dn != nullptr && n->host != nullptr && begins_with(n->baseDn, dn, true))
      return n;
  }
  return dn != nullptr ? find_by_org(ctx, dn, rc) : nullptr;
}

void free_ocsp_nodes(T_CONTEXT* ctx, T_OCSP_SERVER* node) {
  while (node != nullptr) {
    // The link is read before the node that holds it is freed.
    T_OCSP_SERVER* next = node->next;
    T_Free(ctx, node->name);
    T_Free(ctx, node->host);
    T_Free(ctx, node->path);
    T_Free(ctx, node);
    node = next;
  }
}

}  // namespace

int T_AddDirServer(T_CONTEXT* ctx, const char* baseDn, const char* host, int port) {
  if (const int rc = check_context(ctx); rc != T_OK) return rc;
  T_DIR_SERVER* node = append_node(ctx, &ctx->verifyCtx->dirServers);
  if (node == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  // The node is already in the list, so freeing the list releases it even when a copy below fails.
  node->port = port;
  if (!copy_into(ctx, &node->baseDn, baseDn) || !copy_into(ctx, &node->host, host))
    return TI_SetResult(ctx, T_ERR_MEMORY);
  return TI_SetResult(ctx, T_OK);
}

int T_FindDirServer(T_CONTEXT* ctx, const char* key, const char* dn, char** host, int* port) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  if (ctx->verifyCtx->dirServers == nullptr) return TI_SetResult(ctx, T_ERR_NO_DIR_SERVER);
  int rc = T_OK;
  const T_DIR_SERVER* node = find_dir_server(ctx, key, dn, &rc);
  if (rc != T_OK) return rc;
  if (node == nullptr) return T_ERR_NO_CONTEXT;
  char* copy = nullptr;
  // A match by key may have no host; copy then stays null and the call succeeds with a null *host.
  if (node->host != nullptr && (copy = TI_CopyText(ctx, node->host)) == nullptr)
    return TI_SetResult(ctx, T_ERR_MEMORY);
  // Outputs are written only once the copy exists, so a failed call leaves *host and *port as they
  // were.
  if (host != nullptr)
    *host = copy;
  else
    T_Free(ctx, copy);
  if (port != nullptr) *port = node->port;
  return TI_SetResult(ctx, T_OK);
}

int T_FreeDirServerNodes(T_CONTEXT* ctx, T_DIR_SERVER* list) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  while (list != nullptr) {
    T_DIR_SERVER* next = list->next;
    T_Free(ctx, list->baseDn);
    T_Free(ctx, list->host);
    T_Free(ctx, list);
    list = next;
  }
  return T_OK;
}

void T_FreeDirServerList(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return;
  T_FreeDirServerNodes(ctx, ctx->verifyCtx->dirServers);
  // Without this reset the next add or lookup would walk freed nodes.
  ctx->verifyCtx->dirServers = nullptr;
}

int T_AddOcspServer(T_CONTEXT* ctx, const char* name, const char* host, int port,
                    const char* path) {
  if (const int rc = check_context(ctx); rc != T_OK) return rc;
  T_OCSP_SERVER* node = append_node(ctx, &ctx->verifyCtx->ocspServers);
  if (node == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  node->port = port;
  if (!copy_into(ctx, &node->name, name) || !copy_into(ctx, &node->host, host) ||
      !copy_into(ctx, &node->path, path))
    return TI_SetResult(ctx, T_ERR_MEMORY);
  return TI_SetResult(ctx, T_OK);
}

int T_FindOcspServer(T_CONTEXT* ctx, const char* name, char** host, int* port, char** path) {
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_CERT_NO_CONTEXT);
  if (ctx->verifyCtx->ocspServers == nullptr) return TI_SetResult(ctx, T_ERR_NO_OCSP_SERVER);
  if (name == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  const T_OCSP_SERVER* node = ctx->verifyCtx->ocspServers;
  // Nodes without a host are passed over, so a null host_copy below can only mean that the copy
  // failed.
  while (node != nullptr && !(node->host != nullptr && begins_with(node->name, name, true)))
    node = node->next;
  if (node == nullptr) return T_ERR_NO_CONTEXT;
  char* host_copy = TI_CopyText(ctx, node->host);
  char* path_copy = node->path != nullptr ? TI_CopyText(ctx, node->path) : nullptr;
  // A null path is normal for a responder; it counts as a failure only when the node has a path to
  // copy.
  if (host_copy == nullptr || (node->path != nullptr && path_copy == nullptr)) {
    // One of the two copies may have succeeded, so both are released.
    T_Free(ctx, host_copy);
    T_Free(ctx, path_copy);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  if (host != nullptr)
    *host = host_copy;
  else
    T_Free(ctx, host_copy);
  if (path != nullptr)
    *path = path_copy;
  else
    T_Free(ctx, path_copy);
  if (port != nullptr) *port = node->port;
  return TI_SetResult(ctx, T_OK);
}

void T_FreeOcspServerList(T_CONTEXT* ctx) {
  if (ctx == nullptr || ctx->verifyCtx == nullptr) return;
  free_ocsp_nodes(ctx, ctx->verifyCtx->ocspServers);
  ctx->verifyCtx->ocspServers = nullptr;
}
