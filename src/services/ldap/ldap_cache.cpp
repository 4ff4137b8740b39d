/*
 * Keeps directory sessions in a linked list on the verification context so that a later search can
 * reuse one. Adding a session hands it to the list, and T_CloseLdapConnections destroys it, so a
 * pointer got from TI_FindLdapConnection is borrowed and dies with that call.
 */
#include "services/ldap/ldap_cache.h"

#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "plat/ldap.h"
#include "storage/config/text_copy.h"
#include "storage/config/verify_context.h"

namespace {

bool bad_key(const char* host, int port) { return host == nullptr || *host == '\0' || port < 1; }

}  // namespace

void* TI_FindLdapConnection(T_VERIFY_CONTEXT* vctx, const char* host, int port) {
  if (vctx == nullptr) return nullptr;
  if (bad_key(host, port)) {
    TI_SetResult(vctx->owner, T_ERR_CERT_INPUT);
    return nullptr;
  }
  // The comparison is exact, so host names that differ in letter case are different keys.
  for (const T_LDAP_CONN* n = vctx->ldapConns; n != nullptr; n = n->next)
    if (n->port == port && std::strcmp(n->host, host) == 0) return n->session;
  return nullptr;
}

// Doesn't look for an existing node: with a duplicate key, the older one keeps being found. On
// failure the session still belongs to the caller.
int TI_AddLdapConnection(T_VERIFY_CONTEXT* vctx, const char* host, int port, void* session) {
  if (vctx == nullptr) return T_ERR_NO_CONTEXT;
  T_CONTEXT* ctx = vctx->owner;
  if (bad_key(host, port) || session == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  auto* node = static_cast<T_LDAP_CONN*>(T_Alloc(ctx, 1, sizeof(T_LDAP_CONN)));
  char* copy = TI_CopyText(ctx, host);
  if (node == nullptr || copy == nullptr) {
    T_Free(ctx, node);
    T_Free(ctx, copy);
    return TI_SetResult(ctx, T_ERR_MEMORY);
  }
  *node = T_LDAP_CONN{copy, port, session, nullptr};
  // Walking the links rather than the nodes lets an empty list and a tail be handled alike.
  T_LDAP_CONN** slot = &vctx->ldapConns;
  while (*slot != nullptr) slot = &(*slot)->next;
  *slot = node;
  return T_OK;
}

void T_CloseLdapConnections(T_VERIFY_CONTEXT* vctx) {
  if (vctx == nullptr) return;
  T_LDAP_CONN* node = vctx->ldapConns;
  vctx->ldapConns = nullptr;
  while (node != nullptr) {
    T_LDAP_CONN* next = node->next;
    // The cast gives delete the real type, which it needs to run the session's destructor.
    delete static_cast<plat::ldap::Session*>(node->session);
    T_Free(vctx->owner, node->host);
    T_Free(vctx->owner, node);
    node = next;
  }
}
