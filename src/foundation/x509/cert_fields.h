// Fields of decoded certificates and CRLs that validation, CMS, OCSP, CMP
// and the storage lists need: issuer and subject as DN text, extensions by
// OID, the key identifiers, the issuing distribution point and CRL number
// of a CRL, the certificate policies, and the CRL distribution points as
// text. Most take the verification context and report through the toolkit
// context that owns it; a missing one gives 50000.
//
// Extension values handed out are the caller's, freed with
// T_FreeAsn1Value and the PDU number named; texts are freed with T_Free.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/x509_certificate.h"

// A list of OIDs: each node's ObjectID record and contents are T_Alloc
// blocks, as is the node.
struct T_OID_LIST {
  ObjectID* oid;
  T_OID_LIST* next;
};

// A set of certificate policies.
struct T_POLICY_SET {
  int anyPolicy;  // 1 when 2.5.29.32.0 is among them
  int count;
  T_OID_LIST* list;
};

// The CRL distribution point text is built in an area of this size, one
// URI at a time in an area of T_CRL_DP_URI_AREA bytes; longer texts and
// URIs are refused, not cut.
inline constexpr std::size_t T_CRL_DP_TEXT_AREA = 2048;
inline constexpr std::size_t T_CRL_DP_URI_AREA = 512;

// Issuer and subject of a decoded certificate as DN text in a new block.
// 0; 10006 the name does not format; 20006; 50000 no (owning) context;
// 50001 a null certificate or text pointer; stored when there is a context.
int T_GetIssuerDNText(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs, char** text);
int T_GetSubjectDNText(T_VERIFY_CONTEXT* vctx, const asn1::TBSCertificate* tbs, char** text);

// The same from an encoded certificate (DER or Base64 text). Subject: 0,
// 50000 (null context), 50001, 10000, 50002 (does not decode), 10006,
// 20006. Issuer: 0, or -1 with one of those codes stored.
int T_GetCertSubjectDN(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text);
int T_GetCertIssuerDN(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text);

// The first extension with the OID, or null (also for a null list or OID).
// The verification context is not used.
const asn1::Extension* T_FindExtension(T_VERIFY_CONTEXT* vctx, const asn1::Extensions* list,
                                       const ObjectID* oid);

// The number of extensions that carry critical TRUE. The context is not
// used.
int T_CountCriticalExtensions(T_CONTEXT* ctx, const asn1::Extensions* list);

// Decoded extension values: authorityKeyIdentifier (2.5.29.35, PDU 2),
// subjectKeyIdentifier (2.5.29.14, PDU 3), issuingDistributionPoint
// (2.5.29.28, PDU 25) and cRLNumber (2.5.29.20 as BaseCRLNumber, PDU 26).
// Null when absent; null with 50001 stored for a null list, 10000 without
// a working world, the diagnostic in the detail text when the value does
// not decode; null (nothing stored) for a null verification context.
asn1::AuthorityKeyIdentifier* T_GetAuthorityKeyId(T_VERIFY_CONTEXT* vctx,
                                                  const asn1::Extensions* list);
asn1::SubjectKeyIdentifier* T_GetSubjectKeyId(T_VERIFY_CONTEXT* vctx, const asn1::Extensions* list);
asn1::IssuingDistributionPoint* T_GetIssuingDistPoint(T_VERIFY_CONTEXT* vctx,
                                                      const asn1::Extensions* crlExtensions);
asn1::BaseCRLNumber* T_GetCRLNumber(T_VERIFY_CONTEXT* vctx, const asn1::Extensions* crlExtensions);

// Fills the set from a certificatePolicies extension, freeing the list it
// held first. 0; 50000; 50001 a null extension or set; 10002 the value does
// not decode (the set unchanged); 20006 (the nodes made so far stay, count
// tells them); stored.
int T_GetCertPolicies(T_VERIFY_CONTEXT* vctx, const asn1::Extension* extension, T_POLICY_SET* out);

// Frees every node of the list with its ObjectID. 0 (also for a null
// list); -1 without a context.
int T_FreeOidList(T_CONTEXT* ctx, T_OID_LIST* list);
// The same for owners whose context may already be gone (the blocks are
// C heap blocks either way).
void TI_FreeOidNodes(T_CONTEXT* ctx, T_OID_LIST* list);

// The uniformResourceIdentifier names of every distribution point's full
// name, in order, joined by "/", into the caller's area of
// T_CRL_DP_TEXT_AREA bytes (cleared first). 0; 50000; 50001 a null
// extension or area; 10001 the value does not decode (diagnostic copied);
// 50006 a URI or the whole text too long for its area; stored.
int TI_CRLDPToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* extension,
                   char* area);

// The CRL distribution point text of a certificate (DER or Base64 text) in
// a new block: 0; 50000; 50001; 50002 the certificate does not decode;
// 50006 no cRLDistributionPoints extension, or its text fails or is empty;
// 20006; stored.
int T_GetCRLDPFromCert(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* certificate, char** text);
// The same from a decoded certificate, with a working world opened in the
// caller's area.
int T_GetCRLDPFromDecodedCert(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                              const asn1::TBSCertificate* tbs, char** text);

// Big-endian octets (1 to 4) to a number and back (without leading zero
// octets; 0 gives none). 0; 50000; 50001 no octets or more than 4; -1 the
// hex text cannot be made; 20006; stored.
int T_OctetsToUInt32(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* octets, uint32_t* value);
int T_UInt32ToOctets(T_VERIFY_CONTEXT* vctx, uint32_t value, CSSM_DATA* octets);
