// The cache of bound directory sessions on the verification context, keyed
// by host text (exact) and port.
#pragma once

struct T_VERIFY_CONTEXT;

struct T_LDAP_CONN {
  char* host;
  int port;
  void* session;  // a plat::ldap::Session, bound
  T_LDAP_CONN* next;
};

// The session of the first node with the host and port, or null. A null or
// empty host or a port below 1 stores 50001 and gives null.
void* TI_FindLdapConnection(T_VERIFY_CONTEXT* vctx, const char* host, int port);
// Appends a node for a bound session, which the cache then owns. 0; 50001
// for a null or empty host, a port below 1 or a null session; 20006.
int TI_AddLdapConnection(T_VERIFY_CONTEXT* vctx, const char* host, int port, void* session);

// Unbinds every cached session, frees the nodes and empties the cache.
void T_CloseLdapConnections(T_VERIFY_CONTEXT* vctx);
