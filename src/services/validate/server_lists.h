// The two server lists of the verification context: directory servers (which
// LDAP server holds the entries under a DN) and OCSP responders.
#pragma once

#include "env/context.h"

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
// Frees every node and empties the list.
void T_FreeDirServerList(T_CONTEXT* ctx);
// Frees a detached list of nodes: 0, -1 without a context.
int T_FreeDirServerNodes(T_CONTEXT* ctx, T_DIR_SERVER* list);

int T_AddOcspServer(T_CONTEXT* ctx, const char* name, const char* host, int port, const char* path);
void T_FreeOcspServerList(T_CONTEXT* ctx);
