// The cache of bound directory sessions on the verification context.
#pragma once

struct T_VERIFY_CONTEXT;

struct T_LDAP_CONN {
  char* host;
  int port;
  void* session;  // the LDAP client library's session handle
  T_LDAP_CONN* next;
};

// Ends a session of the LDAP client library. The directory client installs
// it when it opens its first session; until then no session exists.
using T_LDAP_UNBIND = void (*)(void* session);
void TI_SetLdapUnbind(T_LDAP_UNBIND unbind);

// Unbinds every cached session, frees the nodes and empties the cache.
void T_CloseLdapConnections(T_VERIFY_CONTEXT* vctx);
