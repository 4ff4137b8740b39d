// Certificate chains (T_CERT_CHAIN_NODE lists, validation_types.h): adding
// entries, their length, decoding a node and replacing what a node holds.
#pragma once

#include "env/asn1_world.h"
#include "env/cssm_data.h"
#include "foundation/asn1/x509_certificate.h"
#include "services/validate/validation_types.h"

// Appends (name, certificate) after the last node when the head has a
// certificate, else fills the head; a non-empty crl goes with crlName to
// the node that was last before (the node of the certificate it covers)
// when that node has none. 0; 50001 a null name or chain; 20006.
int T_AddCertChainEntry(T_CONTEXT* ctx, const char* name, const char* crlName,
                        const CSSM_DATA* cert, const CSSM_DATA* crl, int fetched,
                        T_CERT_CHAIN_NODE* chain);
// The same for a node that already has a successor: the successor takes
// name and certificate where it has none, the node the CRL.
int TI_SetChainNextEntry(T_CONTEXT* ctx, const char* name, const char* crlName,
                         const CSSM_DATA* cert, const CSSM_DATA* crl, int fetched,
                         T_CERT_CHAIN_NODE* node);

// The number of nodes; -1 for no chain.
int TI_GetChainLength(T_VERIFY_CONTEXT* vctx, const T_CERT_CHAIN_NODE* chain);
// Node i, or null.
T_CERT_CHAIN_NODE* TI_ChainNode(T_CERT_CHAIN_NODE* chain, int i);

// Decodes the certificate of node i (DER or Base64) into *cert and, when crl
// is given and the node has one, its CRL into *crl (null when none); both
// freed with T_FreeAsn1Value on the world. *fetched (when given) is the
// certificate-fetched flag. 0; 50025 no chain or node; 50002 the
// certificate does not decode; 50026 the CRL does not; stored.
int TI_DecodeChainNode(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, T_CERT_CHAIN_NODE* chain, int i,
                       asn1::Certificate** cert, asn1::CertificateList** crl, int* fetched);

// Replace the certificate (or CRL) of node i with the encoding of a decoded
// value and set its fetched flag. 0; 50003 (50004) the value does not
// encode; 50025 no value or chain; -1 no node i.
int TI_UpdateChainNodeCert(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                           const asn1::Certificate* cert, T_CERT_CHAIN_NODE* chain, int i);
int TI_UpdateChainNodeCrl(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                          const asn1::CertificateList* crl, T_CERT_CHAIN_NODE* chain, int i);

// A new record with a copy of the bytes; null when memory runs out.
CSSM_DATA* TI_CopyDataRecord(T_CONTEXT* ctx, const CSSM_DATA* data);
