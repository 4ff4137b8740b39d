// Reading directory values: the "NULL" placeholder, DN texts that need no
// conversion, certificate and CRL values (DER, or Base64 text of DER), and
// the dates of a CRL.
#pragma once

#include <cstdint>
#include <vector>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/x509_certificate.h"

struct T_VERIFY_CONTEXT;

// The values of one attribute, in the order the server sent them.
using T_LDAP_VALUES = std::vector<std::vector<uint8_t>>;

// 1 when value index is exactly the 4 bytes "NULL", else 0 (also beyond
// the end or for no values).
int TI_IsNullValue(T_VERIFY_CONTEXT* vctx, const T_LDAP_VALUES* values, std::size_t index);

// 1 when every character is of the PrintableString set (A-Z, a-z, 0-9,
// blank and '()+,-./:=?; an empty text counts), 0 otherwise, -1 for null.
int TI_IsPlainDnText(T_CONTEXT* ctx, const char* text);

// Decodes value index as a Certificate (PDU 89), DER or Base64 text: 0 and
// *out a new value (T_FreeAsn1Value on any world); 50002 (stored) when it
// does not decode; 50001 for missing input; 10000 without a working world.
int TI_DecodeCertValue(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const T_LDAP_VALUES* values,
                       std::size_t index, asn1::Certificate** out);

// Decodes value index as a CertificateList (PDU 96, DER or Base64) and
// checks its dates. The CRL (freed with T_FreeAsn1Value), or null with 50001
// (no values), 10000 (no working world), 50026 (undecodable) or 50027 (out
// of date; 50028 while a CA certificate's revocation is checked) stored.
asn1::CertificateList* TI_DecodeCrlValue(T_VERIFY_CONTEXT* vctx, const T_LDAP_VALUES* values,
                                         std::size_t index);

// 0 when thisUpdate <= now <= nextUpdate (a CRL without nextUpdate does not
// go out of date); else 1 with 50027 stored; 1 for a null CRL.
int TI_CheckCrlDates(T_VERIFY_CONTEXT* vctx, const asn1::CertificateList* crl);

// Decodes an encoded CRL (DER or Base64) and checks its dates: 0 current;
// 1 out of date (50027 stored) or undecodable (50026 stored, the codec's
// diagnostic in the detail text); 50000 without a context or verification
// context; 10000 without a working world.
int T_CheckCrlValidity(T_CONTEXT* ctx, const CSSM_DATA* crl);
