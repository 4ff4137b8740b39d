// What both path validations share: the chain's certificates and CRLs
// decoded once, whether a certificate is self-issued, and the trusted root
// every validated path has to end at.
#pragma once

#include <optional>
#include <vector>

#include "env/cssm_data.h"
#include "foundation/asn1/x509_certificate.h"
#include "services/validate/validation_types.h"

struct T_VERIFY_CONTEXT;

struct T_DECODED_CHAIN {
  std::vector<asn1::Certificate> certs;  // node order: the end certificate first
  std::vector<std::optional<asn1::CertificateList>> crls;
};

// 0; 50002 a certificate that does not decode; 50026 a CRL that does not.
int TI_DecodeChain(T_CONTEXT* ctx, T_CERT_CHAIN_NODE* chain, T_DECODED_CHAIN* out);

// A certificate (DER or Base64) decoded; empty for no data or bad data.
std::optional<asn1::Certificate> TI_DecodeCertData(T_CONTEXT* ctx, const CSSM_DATA* data);

// Subject DN text equal to issuer DN text.
bool TI_IsSelfIssued(T_VERIFY_CONTEXT* vctx, const asn1::Certificate& cert);

// The trusted root of the verification context, decoded into *root: 0;
// 50088 none is set; 50089 it does not decode.
int TI_DecodeTrustedRoot(T_VERIFY_CONTEXT* vctx, std::optional<asn1::Certificate>* root);

// Whether the top of a path is the trusted root: the same bytes or the
// same public key.
bool TI_IsTrustedTop(const asn1::Certificate& top, const asn1::Certificate& root);

inline const asn1::CertificateList* TI_CrlOf(const std::optional<asn1::CertificateList>& l) {
  return l ? &*l : nullptr;
}
