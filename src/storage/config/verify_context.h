// The verification and CMS context: validation options and working state,
// server lists, OCSP settings and the signing and enveloping options. Made by
// T_MVMInit, torn down by T_MVETerm.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"
#include "services/ocsp/ocsp_conf.h"
#include "services/validate/validation_types.h"

struct T_DIR_SERVER;
struct T_OCSP_SERVER;
struct T_LDAP_CONN;

struct T_VERIFY_CONTEXT {
  T_CONTEXT* owner;
  int pathValidationOp;  // 1 at creation
  int keyUsageCheckOff;  // 0: the end certificate's key usage is checked
  int validationMethod;  // 1 OCSP, 2 CRL
  int crlCheckOp;        // 0 full, 1 user certificate only, 2 none
  T_DIR_SERVER* dirServers;
  T_LDAP_CONN* ldapConns;
  T_POLICY_SET initialPolicies;
  T_POLICY_STATE policy;
  T_CERT_CHAIN_NODE* trustedRoot;
  // Certificates and CRLs handed in beside the chains (CRL issuers, more
  // CRLs of a CA): one per node, in the certificate or the CRL field.
  T_CERT_CHAIN_NODE* validationItems;
  T_OCSP_CONFIG ocsp;
  T_OCSP_SERVER* ocspServers;
  char* trustedRootName;
  int chainComplete;
  int publicCaFlag;
  CSSM_DATA* currentCert;  // borrowed: the certificate chain building works on
  char revocationTime[20];
  int caCertWord;
  int policyProcessing;
  int digestAlg;         // 2 (SHA-1) at creation
  int contentCipher;     // 10 (SEED) at creation
  int certInclusion;     // 1 signer and CA certificates, 2 signer only, else none
  int contentInclusion;  // nonzero: the content is carried
  int contentInfoWrap;   // nonzero: the output is a ContentInfo
  int oaep;
  int privateKeyAlg;  // 7 at creation
  int curveId;
  CSSM_DATA* keyParams;
  CSSM_DATA* sessionKey;
  CSSM_DATA* sessionIv;
};

// Frees what the verification context holds, then the record, and clears
// the context's pointer; closes the ASN.1 state too.
void TI_FreeVerifyContext(T_CONTEXT* ctx);
