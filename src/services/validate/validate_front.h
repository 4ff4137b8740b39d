// The front of path validation: the options of the verification context,
// the initial policy set, the trusted root, and the entry points that
// validate one certificate or a chain with CRLs, or by the configured
// method.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "services/validate/validation_types.h"

// Requested usages of a certificate.
inline constexpr int T_USAGE_ENCRYPTION = 1;
inline constexpr int T_USAGE_SIGNING = 2;
inline constexpr int T_USAGE_TIME_STAMPING = 4;

// The four option words. 0; 70000 without verification context; 50000
// without context.
int T_SetValidationOptions(T_CONTEXT* ctx, int pathOption, int keyUsageCheckOff, int method,
                           int crlCheckOption);

// Replaces the initial policy set: with anyPolicy nonzero an empty list and
// that any-policy word; else the "|"-separated dotted OIDs of policies (at
// most 4095 characters). 0; 50045 a null text or one without OIDs; 10001 an
// OID that does not convert; 20006.
int T_SetInitialPolicies(T_CONTEXT* ctx, const char* policies, int anyPolicy);

void T_SetPublicCaFlag(T_CONTEXT* ctx, int flag);

// The public-CA flag from the CA list: the CA_ISPUBLIC value of the first
// CA whose directory base DN names the certificate's organisation (case
// ignored), else 0. 0; 60001 an empty certificate; 70000 no
// certificate-manager context; 70010 no CA list; the subject reader's code.
int T_MatchIssuerCa(T_CONTEXT* ctx, const CSSM_DATA* cert);

// Replaces the trusted root with a node holding the certificate (and CRL);
// a non-empty rootEntryName becomes the trusted-root name. The code of
// T_AddCertChainEntry; 50001 a null name; 20006.
int T_SetTrustedRootCert(T_CONTEXT* ctx, const char* name, const char* crlName,
                         const CSSM_DATA* cert, const CSSM_DATA* crl, int fetched,
                         const char* rootEntryName);

// Certificates and CRLs beside the chains, for every validation until they
// are cleared: further CRLs of a path's CAs (CRLs cut by reasons or
// distribution points, a delta CRL with its complete CRL, indirect CRLs)
// and the certificates of CRL issuers that are not on the path (another
// key of a CA, a CRL issuer of its own); such a certificate serves only
// once it validates up to the path (a node's CRL field may also hold
// several DER CRLs one after another). 0; 50001 empty data; 70000; 20006.
int T_AddValidationCert(T_CONTEXT* ctx, const CSSM_DATA* cert);
int T_AddValidationCrl(T_CONTEXT* ctx, const CSSM_DATA* crl);
int T_ClearValidationItems(T_CONTEXT* ctx);

// Validates one certificate: CA match, chain building, path validation.
int T_ValidateCert(T_CONTEXT* ctx, const CSSM_DATA* cert, int usage);

// Basic path validation of a chain whose node 0 holds the certificate; the
// chain is completed first. Nodes may be added or replaced; the chain stays
// the caller's. The top of the chain must be the trusted root (the same
// bytes, or the same name and public key), else 50049. Every certificate
// below it is checked with the key of the certificate above it.
int T_ValidateCertPath(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, int usage);

// Path validation with the valid-policy tree (the three initial inputs of
// the verification context, the initial policy set) of a chain whose node 0
// holds the certificate; the chain is completed first and must end at the
// trusted root (50049). Sets the policy-processing flag. 0 or the first
// failure's code; 50025 without chain or certificate.
int T_ValidateCertPathWithPolicy(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, int usage);

// OCSP (validation method 1) or path validation with CRLs. The CRL check
// option is the same afterwards whatever the OCSP route did.
int T_ValidateCertPathByMethod(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain,
                               const CSSM_DATA* signerCert, const CSSM_DATA* signerKey, int usage);

// The OCSP step of T_ValidateCertPathByMethod: the status of node 0's
// certificate by OCSP (T_ValidateCertsByOcsp). 50025 without certificate.
int TI_ValidateChainByOcsp(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, const CSSM_DATA* signerCert,
                           const CSSM_DATA* signerKey, int usage);
