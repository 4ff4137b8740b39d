// Signatures of certificates and CRLs under an issuer's key, checked over
// the signed bytes exactly as they were decoded (never a re-encoding).
// Signatures over MD2 or MD5 are refused: their collisions let anyone
// forge a CA certificate. DSA keys are verified here; one without domain
// parameters uses those its issuer's key passed down.
#pragma once

#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// 1 when the certificate's signature verifies with the issuer's public key;
// any other value means "not verified": 50008 (the signature fails, or
// uses MD2 or MD5, or the certificate names another algorithm inside than
// outside), 60004 (an algorithm the toolkit does not know), 10002 (key
// parameters that do not decode), 50001 (missing input), 50000 (no
// context); stored.
int TI_VerifyCertSignature(T_VERIFY_CONTEXT* vctx, const asn1::Certificate* cert,
                           const asn1::Certificate* issuer);
// The same for a CRL; 50009 when its signature fails.
int TI_VerifyCrlSignature(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl,
                          const asn1::Certificate* issuer);

// The same under a public key whose DSA domain parameters, when the key
// carries none, are `inherited` (the encoded parameters of the nearest key
// above that has them; null for none).
int TI_VerifyCertSignatureWithKey(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert,
                                  const asn1::SubjectPublicKeyInfo& key,
                                  const asn1::Any* inherited);
int TI_VerifyCrlSignatureWithKey(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList& crl,
                                 const asn1::SubjectPublicKeyInfo& key, const asn1::Any* inherited);

// Whether the key is a DSA key without domain parameters of its own.
bool TI_KeyInheritsParameters(const asn1::SubjectPublicKeyInfo& key);
