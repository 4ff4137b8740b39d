// The directory client: certificates, CRLs and ARLs and certificate trust
// lists fetched from the CAs' directory servers over LDAP version 3.
//
// Access modes (mode, 1 to 7) name the attempts of a fetch, each one search
// with one bind: 1 anonymous ";binary", 2 anonymous plain, 3 = 1 then 2,
// 4 named (bind DN and password), 5 = 4 then 1, 6 = 4 then 2, 7 = 4, 1, 2.
// Every attempt reads the attribute under both its plain and its ";binary"
// name, whichever the server returns. Sessions are cached per host and port
// on the verification context until T_CloseLdapConnections.
#pragma once

struct T_OCSP_CERT_ENTRY;

#include <vector>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/x509_certificate.h"
#include "services/ldap/ldap_named.h"

// The CRL (kind other than 1) or ARL (kind 1) of the entry dn, DER in out
// (T_Free). A named or ";binary" attempt whose server cannot be reached is
// repeated once at the fallback server ("DS_FALLBACK_HOST", port 22389)
// with the named bind; a plain anonymous one at the same server with the
// named bind. 0, or the code of the attempts (50000, 50031, 50032,
// 50055 to 50060, 50026 to 50028, 50037).
int T_GetCrlFromDirectory(T_CONTEXT* ctx, const char* host, int port, const char* dn, int kind,
                          int mode, const char* bindDn, const char* password, int reserved,
                          CSSM_DATA* out);

// The certificate of kind 0 (root CA), 1 (CA), 2 (user; usage 1 key
// management, 2 signing), 3 (WTLS, raw) or 4 (CA attribute, raw) of the
// entry dn into out (T_Free): DER for kinds 0 to 2, the value's bytes for 3
// and 4. 0, or 50000, 50001, 50003, 50032 to 50039, 50063, 10000, 20006.
int T_GetCertFromDirectory(T_CONTEXT* ctx, const char* host, int port, const char* dn, int kind,
                           int usage, int mode, const char* bindDn, const char* password,
                           int reserved, CSSM_DATA* out);

// The same through an LDAP URL ("ldap://host:port/entry DN", anonymous
// binds, access mode 3). 70000 without a context; 70014 when the URL does
// not parse.
int T_GetCertFromLdapUrl(T_CONTEXT* ctx, const char* url, int kind, int usage, CSSM_DATA* out);

// The certificate trust list of the entry dn (raw) whose signer is the
// trusted root. -1 without a verification context; 50001, 50032, 50042,
// 50043, 60015.
int T_GetCtlFromDirectory(T_VERIFY_CONTEXT* vctx, const char* host, int port, const char* dn,
                          CSSM_DATA* out);

// One certificate attempt with bind mode `mode` through the session cache;
// the accepted certificate is added to the list under dn. Kinds 0 and 1 take
// the first current certificate. Kinds 3 and 4 go to OCSP certificate lists
// (TI_CollectOcspCertFromDirectory), not here (50001).
int TI_CollectCertFromDirectory(T_VERIFY_CONTEXT* vctx, const char* host, int port, const char* dn,
                                int kind, int usage, int mode, const char* bindDn,
                                const char* password, int reserved, T_DIR_CERT_ENTRY** list);

// Every current CA certificate of the entry dn (a CA's old and new keys sit
// side by side in one entry), appended to out. 0; the codes of the search.
int TI_GetCaCertsFromDirectory(T_VERIFY_CONTEXT* vctx, const char* host, int port, const char* dn,
                               int mode, const char* bindDn, const char* password,
                               std::vector<asn1::Certificate>* out);

// Kinds 3 (WTLS) and 4 (CA, raw) of the collecting search: the first
// value of the entry, as it is stored, is added to an OCSP certificate list
// under dn with T_AddOcspCert (nothing added when dn is listed already).
// 50001 for another kind or a null list; the attempt's codes.
int TI_CollectOcspCertFromDirectory(T_VERIFY_CONTEXT* vctx, const char* host, int port,
                                    const char* dn, int kind, int usage, int mode,
                                    const char* bindDn, const char* password, int reserved,
                                    T_OCSP_CERT_ENTRY** list);

// One CRL attempt with bind mode `mode` that adds every current CRL of the
// entry to the list under dn; with the policy flag 1 only those whose
// authority key identifier matches the chain-building certificate's (any
// other sets 50037). The result is that of the last value examined.
int TI_CollectCrlsFromDirectory(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* host,
                                int port, const char* dn, int kind, int mode, const char* bindDn,
                                const char* password, int reserved, T_DIR_CRL_ENTRY** list);
