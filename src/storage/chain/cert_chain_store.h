// Certificate chains for the storage layer's callers: their release and the
// DN that an LDAP URL names.
#pragma once

#include "env/context.h"
#include "services/validate/validation_types.h"

struct T_CERTMGR_CONTEXT;

// Frees a chain list (T_FreeCertChainNodes).
void T_FreeCertChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain);

// The DN of an "ldap://host[:port]/DN[?attribute]" URL, its blanks
// normalised, in a new block (*dn, T_Free). 0; -1 a URL that does not
// begin with "ldap://" or has no DN part; 70001 a null or empty URL;
// 20006.
int T_GetDnFromLdapUrl(T_CERTMGR_CONTEXT* cm, const char* url, char** dn);
