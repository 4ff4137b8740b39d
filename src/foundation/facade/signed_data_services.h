// T_MakeSignatureForCert: a signed message (CMS SignedData) over content,
// made with a private key for the algorithms its certificate names. The
// CMS encoder belongs to the certificate services above this library;
// they hand it down at start through T_SetSignedDataServices, so that no
// library depends on a higher one.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/x509_certificate.h"

// The signer's certificate set of a SignedData: the decoded CA list
// (PCaPubs) or null, and a copy of the signer's certificate. The maker
// allocates it; its user frees the copies with T_FreeAsn1Value (PDUs 95 and
// 89) and the record with T_Free.
struct T_CMS_CERT_SET {
  asn1::PCaPubs* caCerts;
  asn1::Certificate* signer;
};

struct T_SIGNED_DATA_SERVICES {
  // Allocates *set when it holds null, decodes the CA list (may be null)
  // into it and copies the signer's certificate. 0; 60002.
  int (*makeSignedDataCertSet)(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* caList,
                               const asn1::Certificate* signer, T_CMS_CERT_SET** set);
  // Signs the content through T_SignData with these arguments and writes
  // the DER ContentInfo of the SignedData into *out (a new block). 0 or the
  // encoder's code.
  int (*encodeSignedData)(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* privateKey, T_CMS_CERT_SET* set,
                          const CSSM_DATA* extra, int pkAlg, int hashAlg, int curve,
                          const CSSM_DATA* params, const CSSM_DATA* content, CSSM_DATA* out);
  // Reads the CMS options of the verification context (T_GetCMSOptions):
  // the digest code is the one used here.
  int (*getCmsOptions)(T_CONTEXT* ctx, int* digestAlg, int* contentCipher, int* certInclusion,
                       int* contentInclusion, int* contentInfoWrap);
};

// Installs the services (copied); null removes them.
void T_SetSignedDataServices(const T_SIGNED_DATA_SERVICES* services);

// With a certificate (DER or Base64 text): the key algorithm, curve and
// KCDSA parameters from its public key; flag nonzero: the signature and
// digest codes for that key and the CMS digest code (T_GetSigAlgForKey);
// flag zero: the signature code of the certificate's own signature
// algorithm when it suits the key (else as for a nonzero flag) and its
// digest (T_GetHashAlgForSig); the certificate's public-key octets as the
// EC-KCDSA extra input and the certificate set with the signer. Without a
// certificate every code is -1 (RSA with SHA-1) and there is no set. The
// text and the word are not read. 0 and the DER in *out; 60000 without a
// context (not stored), verification context or services; 60001 no
// content or output; 10000; 50002 the certificate does not decode; 60004
// its algorithms are unknown; the set maker's and the encoder's codes.
int T_MakeSignatureForCert(T_CONTEXT* ctx, int deriveFromKey, const char* unusedText,
                           int unusedWord, const CSSM_DATA* privateKey,
                           const CSSM_DATA* certificate, const CSSM_DATA* content, CSSM_DATA* out);
