// Chain building: completes a certificate chain upwards from node 0 with
// issuer certificates and CRLs from the trusted root, the directory that a
// certificate's CRL distribution point names, or the directory-server
// list; and the encoded CA path of a certificate.
#pragma once

#include <string>

#include "env/cssm_data.h"
#include "services/validate/validation_types.h"

// Chain building appends at most this many nodes; issuers that certify each
// other would make it grow without end.
inline constexpr int T_CHAIN_MAX_NODES = 10;

// A directory location read from a certificate: host (empty for none),
// port, entry DN and attribute.
struct T_DIR_LOCATION {
  std::string host;
  int port = 389;
  std::string dn;
  std::string attribute;
};

// The LDAP URL of the certificate's CRL distribution point: 0; 50005 a
// text that is not an LDAP URL, or no extension; 50002 the certificate
// does not decode.
int TI_GetCrlDpLocation(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* cert, T_DIR_LOCATION* out);
// The caIssuers location of the authorityInfoAccess extension: 0; 50080
// none; 50002.
int TI_GetAiaCaIssuerLocation(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* cert, T_DIR_LOCATION* out);

// Completes *chain (its head allocated when null) from the head's
// certificate, else cert. 0; 50000; 50025; 50088 / 50089 (trusted root
// required but missing or unreadable); 50031; 50032; 50034; 50038; the
// codes of the DN readers and of the CRL fetch; 20006. The chain-complete
// word tells whether every issuer was found.
int T_BuildCertChain(T_CONTEXT* ctx, const CSSM_DATA* cert, int pathOption, int crlCheckOption,
                     int requireTrustedRoot, T_CERT_CHAIN_NODE** chain);

// The CA certificates above node 0's certificate, from the top down, as
// one DER SEQUENCE OF Certificate in out (T_Free). 0; 50025; 50047 fewer
// than two nodes; 10001.
int T_GetCertPathEncoded(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, CSSM_DATA* out);
