// Certificate chains for the storage layer's callers: their release and the
// DN that an LDAP URL names.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "services/validate/validation_types.h"

struct T_CERTMGR_CONTEXT;

// Frees a chain list (T_FreeCertChainNodes).
void T_FreeCertChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain);

// The DN of an "ldap://host[:port]/DN[?attribute]" URL, its blanks
// normalised, in a new block (*dn, T_Free). 0; -1 a URL that does not
// begin with "ldap://" or has no DN part; 70001 a null or empty URL;
// 20006.
int T_GetDnFromLdapUrl(T_CERTMGR_CONTEXT* cm, const char* url, char** dn);

// The chain above cert into *chain (a new list, T_FreeCertChain): mode 1
// from the local CA stores of the hard disk, 2 from the directories
// (T_BuildCertChain), 0 the local stores first and the directories for the
// rest. pathOption 0 gives the certificate's own node; crlOption 2 reads no
// CRL. The root CA record's DN and trust-list entry become the trusted
// root, with the root certificate the hard disk keeps under that DN. The
// local walk is bounded (T_CHAIN_MAX_NODES) and ends at an issuer already
// on the chain. 0; 70000 without contexts, certificate or chain pointer;
// the codes of the builders (*chain null then).
int T_GetCertChain(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlOption, int mode,
                   T_CERT_CHAIN_NODE** chain);

// Stores the certificates and CRLs of a chain on the hard disk: CA and
// end-entity certificates in the CA store, a root in the root store unless
// kept there already, CRLs (crlFlag nonzero) under their names. Mode 2
// stores the first entry only; mode 3 stores only the first entry's CRL and
// then the others whole; mode 4 stores CRLs only. 0 or the first failure;
// 70013 a null chain; 70000; the code of T_SetHardDiskMedia.
int T_SaveCertChain(T_CONTEXT* ctx, const T_CERT_CHAIN_NODE* chain, int mode, int crlFlag);
