// The OCSP client: asks a responder for the status of certificates, checks
// its answer and maps the result to codes of the validation family. When
// the responder cannot be reached, or answers internalError or tryLater,
// the certificates are validated locally instead (certificates with their
// issuers only).
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/glue.h"
#include "foundation/text/asn1_time.h"

namespace asn1 {
struct OCSPRequest;
}
struct T_VERIFY_CONTEXT;

inline constexpr int T_ERR_OCSP_NO_ISSUER = 50065;
inline constexpr int T_ERR_OCSP_NO_SERVER = 50066;
inline constexpr int T_ERR_OCSP_NO_SIGNER = 50067;
inline constexpr int T_ERR_OCSP_NONCE = 50068;
inline constexpr int T_ERR_OCSP_SERIAL = 50069;
inline constexpr int T_ERR_OCSP_RESPONSE_TYPE = 50070;
inline constexpr int T_ERR_OCSP_VERSION = 50071;
inline constexpr int T_ERR_OCSP_MALFORMED_REQUEST = 50072;
inline constexpr int T_ERR_OCSP_INTERNAL_ERROR = 50073;
inline constexpr int T_ERR_OCSP_TRY_LATER = 50074;
inline constexpr int T_ERR_OCSP_SIG_REQUIRED = 50075;
inline constexpr int T_ERR_OCSP_UNAUTHORIZED = 50076;
inline constexpr int T_ERR_OCSP_FAILED = 50077;
inline constexpr int T_ERR_OCSP_UNKNOWN = 50085;

// Request modes and result kinds.
inline constexpr int T_OCSP_MODE_CERTS = 1;
inline constexpr int T_OCSP_MODE_CERT_IDS = 2;
inline constexpr int T_OCSP_RESULT_RESPONDER = 1;
inline constexpr int T_OCSP_RESULT_LOCAL = 2;
// The responseStatus recorded when no connection could be made.
inline constexpr int T_OCSP_STATUS_NO_CONNECTION = 7;

// Certificates whose status is asked; built with T_AddOcspCert.
struct T_OCSP_CERT_ENTRY {
  char* name;  // subject DN text (may be null)
  CSSM_DATA* cert;
  int status;  // written back by T_ValidateCertsByOcsp
  T_OCSP_CERT_ENTRY* next;
};

// A CertID given by value (mode 2).
struct T_OCSP_CERT_ID_SOURCE {
  char dn[256];  // the certificate's issuer DN text
  CSSM_DATA issuerNameHash;
  CSSM_DATA issuerKeyHash;
  CSSM_DATA serialNumber;
  T_OCSP_CERT_ID_SOURCE* next;
};

inline constexpr uint32_t T_OCSP_NEXT_UPDATE_PRESENT = 1;
inline constexpr uint32_t T_OCSP_REASON_PRESENT = 1;

inline constexpr uint16_t T_OCSP_GOOD = 1;
inline constexpr uint16_t T_OCSP_REVOKED = 2;
inline constexpr uint16_t T_OCSP_UNKNOWN = 3;

// One result, in answer order; every pointer a T_Alloc block.
struct T_OCSP_SINGLE_RESPONSE {
  T_OCSP_SINGLE_RESPONSE* next;
  uint32_t presence;  // T_OCSP_NEXT_UPDATE_PRESENT
  ObjectID hashAlgorithm;
  CSSM_DATA issuerNameHash;
  CSSM_DATA issuerKeyHash;
  uint16_t serialLength;
  uint8_t* serial;
  uint16_t certStatus;      // T_OCSP_GOOD, T_OCSP_REVOKED, T_OCSP_UNKNOWN
  uint32_t reasonPresence;  // T_OCSP_REASON_PRESENT
  T_ASN1_TIME revocationTime;
  int reason;
  T_ASN1_TIME thisUpdate;
  T_ASN1_TIME nextUpdate;
};

// The caller's record of one request, zeroed before use.
struct T_OCSP_REQUEST {
  int mode;  // T_OCSP_MODE_*
  CSSM_DATA* signerCert;
  CSSM_DATA* signerKey;
  T_OCSP_CERT_ENTRY* certs;        // mode 1
  T_OCSP_CERT_ENTRY* issuers;      // mode 1: named by their subject DN
  T_OCSP_CERT_ID_SOURCE* certIds;  // mode 2
  int resultKind;                  // T_OCSP_RESULT_*
  int responseStatus;
  T_ASN1_TIME producedAt;
  T_OCSP_SINGLE_RESPONSE* responses;
};

// Appends a copy of cert under a copy of name, unless an entry already
// carries that name (then 0 and nothing added). 0; 60001 an empty
// certificate; 50001 a null list; 20006.
int T_AddOcspCert(T_CONTEXT* ctx, const char* name, const CSSM_DATA* cert,
                  T_OCSP_CERT_ENTRY** list);
int T_FreeOcspCertList(T_CONTEXT* ctx, T_OCSP_CERT_ENTRY* list);
void T_FreeOcspSingleResponses(T_CONTEXT* ctx, T_OCSP_SINGLE_RESPONSE* list);

// One request and its response; *errorText (when given) receives a
// 1024-byte T_Alloc block with a Korean description of a failed step.
int T_GetOcspStatus(T_CONTEXT* ctx, T_OCSP_REQUEST* req, int usage, char** errorText);

// The status of every certificate of certs, written to each entry's
// status word: 0 good, the revocation code, 50085 unknown; an entry the
// answer says nothing about keeps 50077. Returns the first entry's status
// when fewer than two were asked, else 0; or the failure code.
int T_ValidateCertsByOcsp(T_CONTEXT* ctx, T_OCSP_CERT_ENTRY* certs, const CSSM_DATA* signerCert,
                          const CSSM_DATA* signerKey, int usage);

// Signs the encoded TBSRequest of ocspRequest with the signer's key (the
// signature algorithm from the certificate's key and the settings' digest
// code), fills its optional signature with the algorithm, the signature and
// the signer's certificate, and encodes the whole request into *der (a
// T_Alloc block). 0; 50000; 50001; 50002 the certificate does not decode;
// 60004 its key algorithm is unknown; 10001; the signer's codes.
int TI_GenSignatureReqMsg(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* signerCert,
                          const CSSM_DATA* signerKey, const CSSM_DATA* tbsRequestDer,
                          asn1::OCSPRequest* ocspRequest, CSSM_DATA* der);

// The SignBool, protocol and method words, derived again from the letters
// of the settings block.
void TI_RefreshOcspSettings(T_CONTEXT* ctx);
