// What both path validations share: the chain's certificates and CRLs
// decoded once, the certificates and CRLs handed in beside the chain,
// whether a certificate is self-issued, and the trusted root every
// validated path has to end at.
#pragma once

#include <optional>
#include <vector>

#include "env/cssm_data.h"
#include "foundation/asn1/x509_certificate.h"
#include "services/validate/validation_types.h"

struct T_VERIFY_CONTEXT;

struct T_DECODED_CHAIN {
  std::vector<asn1::Certificate> certs;  // node order: the end certificate first
  // The CRLs of each node: a node's CRL field may hold several DER CRLs
  // one after another (the CRLs of a CA cut by reasons or distribution
  // points, a complete CRL with its delta).
  std::vector<std::vector<asn1::CertificateList>> crls;
  // Handed in beside the chain (T_AddValidationCert, T_AddValidationCrl).
  std::vector<asn1::Certificate> otherCerts;
  std::vector<asn1::CertificateList> otherCrls;
};

// 0; 50002 a certificate that does not decode; 50026 a CRL that does not.
int TI_DecodeChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, T_DECODED_CHAIN* out);

// The CRLs of a CRL field: one CRL (DER or Base64), or DER CRLs one after
// another. False when any does not decode.
bool TI_DecodeCrlField(const CSSM_DATA* data, std::vector<asn1::CertificateList>* out);

// A certificate (DER or Base64) decoded; empty for no data or bad data.
std::optional<asn1::Certificate> TI_DecodeCertData(T_CONTEXT* ctx, const CSSM_DATA* data);

// The subject and issuer are the same name (RFC 5280 name matching).
bool TI_IsSelfIssued(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert);

// A self-issued certificate that names no other key as its signer: its
// authority key identifier (when it has one) is its own subject key
// identifier. A self-issued certificate under another key of the same CA
// is not self-signed.
bool TI_IsSelfSigned(const asn1::Certificate& cert);

// The certificate's authority key identifier and the issuer's subject key
// identifier agree, or either is missing.
bool TI_KeyIdsAgree(const asn1::Certificate& cert, const asn1::Certificate& issuer);

// The trusted root of the verification context, decoded into *root: 0;
// 50088 none is set; 50089 it does not decode.
int TI_DecodeTrustedRoot(T_VERIFY_CONTEXT* vctx, std::optional<asn1::Certificate>* root);

// Whether a certificate is the trusted root: the same bytes, or the same
// subject name and the same public key. A self-signed certificate is
// trusted for nothing else.
bool TI_IsTrustedTop(const asn1::Certificate& top, const asn1::Certificate& root);
