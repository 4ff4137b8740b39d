// Directory (LDAP) URLs as certificates and the configuration carry them:
// "ldap://host:port/entry DN", the scheme optional.
#pragma once

#include "env/context.h"

// Splits the first line of the URL. The host-and-port part (before the first
// "/") gives *host (an allocated copy) and *port (389 when none is given);
// the next "/"-separated part gives *path (an allocated copy, usually the
// entry's DN). Each output may be null. Results, all stored: 0 when either
// part was found, -1 when neither was; 20007 for a null URL; 50005 for an
// "http://" URL; 20006 when memory runs out (nothing is then handed out).
// -1 for a null context, not stored.
int T_ParseLdapUrl(T_CONTEXT* ctx, const char* url, char** host, int* port, char** path);
