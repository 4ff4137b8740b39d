#include "services/ldap/ldap_cache.h"

#include "env/alloc.h"
#include "storage/config/verify_context.h"

namespace {
T_LDAP_UNBIND g_unbind = nullptr;
}  // namespace

void TI_SetLdapUnbind(T_LDAP_UNBIND unbind) { g_unbind = unbind; }

void T_CloseLdapConnections(T_VERIFY_CONTEXT* vctx) {
  if (vctx == nullptr) return;
  T_LDAP_CONN* node = vctx->ldapConns;
  while (node != nullptr) {
    T_LDAP_CONN* next = node->next;
    if (node->session != nullptr && g_unbind != nullptr) g_unbind(node->session);
    T_Free(vctx->owner, node->host);
    T_Free(vctx->owner, node);
    node = next;
  }
  vctx->ldapConns = nullptr;
}
