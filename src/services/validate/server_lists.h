// The two server lists of the verification context: directory servers (which
// LDAP server holds the entries under a DN) and OCSP responders.
#pragma once

#include "env/context.h"

inline constexpr int T_ERR_NO_DIR_SERVER = 50048;   // the directory-server list is empty
inline constexpr int T_ERR_NO_OCSP_SERVER = 50087;  // the responder list is empty

struct T_DIR_SERVER {
  char* baseDn;
  char* host;
  int port;
  T_DIR_SERVER* next;
};

struct T_OCSP_SERVER {
  char* name;
  char* host;
  int port;
  char* path;
  T_OCSP_SERVER* next;
};

// Appends a node (texts copied; a null text stays null). 0; -1 without a
// context; -1 with 70000 stored without a verification context; 20006 when
// memory runs out (the node stays with what was copied).
int T_AddDirServer(T_CONTEXT* ctx, const char* baseDn, const char* host, int port);
// The server of a DN: with a key, the first node whose base DN begins with
// the key (case counts); without, the first node with a host whose base DN
// begins with the whole DN (case ignored); failing that, the first node
// whose base DN's organisation begins with the DN's (case ignored). *host
// gets a copy of the node's host (T_Free), *port its port. 0; 50000 without
// a verification context and 50048 for an empty list (both stored); -1 when
// nothing matches (not stored); 20006; the code of T_GetOrgFromDN.
int T_FindDirServer(T_CONTEXT* ctx, const char* key, const char* dn, char** host, int* port);
// Frees every node and empties the list.
void T_FreeDirServerList(T_CONTEXT* ctx);
// Frees a detached list of nodes: 0, -1 without a context.
int T_FreeDirServerNodes(T_CONTEXT* ctx, T_DIR_SERVER* list);

int T_AddOcspServer(T_CONTEXT* ctx, const char* name, const char* host, int port, const char* path);
// The first responder with a host whose name begins with name (case
// ignored): copies of its host and path (null when it has none) and its
// port. 0; 50000 without a verification context, 50087 for an empty list,
// 50001 for a null name (all stored); -1 when none matches; 20006.
int T_FindOcspServer(T_CONTEXT* ctx, const char* name, char** host, int* port, char** path);
void T_FreeOcspServerList(T_CONTEXT* ctx);
