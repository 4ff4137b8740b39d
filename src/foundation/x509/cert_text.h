// The printable certificate record: every field of a certificate that the
// viewer, the management lists and the control show, as fixed-width texts
// (code page 949), and the Korean summary that the root-CA trust question
// shows. The WTLS viewer fills the same record.
//
// Values longer than their field are cut at a character (hex texts at an
// octet) so that every field stays NUL-terminated; nothing is written
// beyond a field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/x509_certificate.h"

// Widths of the record's fields, each counting its terminating NUL.
inline constexpr std::size_t T_CERT_ALT_NAME_FIELD = 512;
inline constexpr std::size_t T_CERT_POLICY_FIELD = 364;
inline constexpr std::size_t T_CERT_KEY_ID_FIELD = 100;
inline constexpr std::size_t T_CERT_AKI_NAMES_FIELD = 300;
inline constexpr std::size_t T_CERT_URL_FIELD = 512;

struct T_CERT_TEXT_INFO {
  char version[15];             // "Version 3"
  char serialNumber[50];        // upper-case hex of the content octets
  char signatureAlgorithm[30];  // of the TBSCertificate's signature field
  char issuer[512];             // DN text
  char subject[512];            // DN text
  char keyAlgorithm[64];        // "rsaEncryption", "kcdsa" or the dotted OID
  char validityStart[64];       // display text (Korean time)
  char validityEnd[64];         // display text (Korean time)
  char signature[513];          // lower-case hex
  char subjectAltName[T_CERT_ALT_NAME_FIELD];
  char keyUsage[300];
  char extKeyUsage[300];
  char policyIds[T_CERT_POLICY_FIELD];  // dotted OIDs joined by ","
  char basicConstraints[200];
  char crlDistPoints[512];  // URIs joined by "/"
  char authorityKeyId[T_CERT_KEY_ID_FIELD];
  char authorityCertIssuer[T_CERT_AKI_NAMES_FIELD];  // each name followed by ","
  char authorityCertSerial[300];
  char subjectKeyId[T_CERT_KEY_ID_FIELD];
  char publicKey[2048];                 // lower-case hex of the subjectPublicKey octets
  char userNotices[1024];               // explicit texts joined by ","
  char cpsUris[512];                    // joined by ","
  char ocspUrl[T_CERT_URL_FIELD];       // "URL=..."
  char caIssuersUrl[T_CERT_URL_FIELD];  // "URL=..."
};
static_assert(sizeof(T_CERT_TEXT_INFO) == 9420, "the record is shared with the dialogs");

// Fills *out from a certificate in DER or Base64 text; *out is written only
// on success. 0; 50000 a null context (not stored); 50001 a null or empty
// certificate or a null record; 10000 no working world; 50002 the
// certificate does not decode; 10006 the issuer or subject cannot be
// formatted; 10007 the extension walk stopped (see below); 20006; stored.
int T_GetCertTextInfo(T_CONTEXT* ctx, const CSSM_DATA* certificate, T_CERT_TEXT_INFO* out);

// The extension fields of the record from a decoded certificate. A
// critical extension the record does not know, and a key usage, policy,
// extended key usage or subject alternative name that fails, stop the walk
// with 10009; the others' failures leave their fields empty. 0 or 10009,
// stored; 50000 without a (owning) context.
int TI_ExtensionsToTextInfo(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                            const asn1::Certificate* cert, T_CERT_TEXT_INFO* info);

// The extension text makers. Each decodes the node's extnValue on the
// world and writes its record field(s) (the field widths of the record);
// 0; 50000 without a context (not stored); 10001 the value does not decode
// (10002 for the key usage), the diagnostic copied into the detail text;
// stored.
int TI_KeyUsageToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                      char* field);
int TI_BasicConstraintsToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world,
                              const asn1::Extension* ext, char* field);
int TI_ExtKeyUsageToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                         char* field);
// Also 10006 when a directory name cannot be formatted.
int TI_SubjectAltNameToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                            char* field);
int TI_AuthorityKeyIdToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                            char* keyIdField, char* issuerField, char* serialField);
int TI_SubjectKeyIdToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                          char* field);
// Policy identifiers, CPS URIs and user notices. A qualifier that does not
// decode gives -1 (stored).
int TI_CertPoliciesToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                          char* policyField, char* cpsField, char* noticeField);

// The rfc822Name, dNSName and directoryName names of a subjectAltName
// joined by "," (other kinds give empty entries), into an area of
// T_CERT_ALT_NAME_FIELD bytes. Codes as TI_SubjectAltNameToText.
int T_GetSubjectAltNameText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                            char* text);

// The dotted policy OIDs of a certificatePolicies extension (or of its
// extnValue) joined by ",", into an area of T_CERT_POLICY_FIELD bytes; the
// authority keyIdentifier in hex into an area of T_CERT_KEY_ID_FIELD bytes.
// 0; 50000; 50001 a null argument; 10001; stored.
int TI_PolicyExtToOidText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                          char* text);
int TI_PolicyDataToOidText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const CSSM_DATA* value,
                           char* text);
int TI_AKIKeyIdToText(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const asn1::Extension* ext,
                      char* text);

// Kinds of T_GetAiaUrl.
inline constexpr int T_AIA_OCSP = 1;
inline constexpr int T_AIA_CA_ISSUERS = 0;  // any kind other than 1

// "URL=" and the location of the first OCSP (kind 1) or caIssuers (any
// other kind) access description of an authorityInfoAccess extension, into
// an area of T_CERT_URL_FIELD bytes (cleared first). 0; -1 when no
// description has that method (the area empty) or its location is not a
// URI, e-mail address or IP address (the area "URL="); 10002 the value
// does not decode (the diagnostic in the detail text); 50001 a null
// argument. Stores nothing.
int T_GetAiaUrl(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::Extension* ext, int kind,
                char* out);

// The Korean summary of a certificate (DER or Base64 text) in a new block:
// subject, issuer, validity, serial number, and the SHA-1 fingerprint of
// the certificate's DER in groups of four hex digits. 0; 50000; 50001; the
// codes of T_GetCertTextInfo; 20006; stored.
int T_MakeCertSummaryText(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text);

// The summary's fingerprint alone, in a new block: the SHA-1 of the
// certificate's DER (also of a Base64 text's DER) in upper-case groups of
// four hex digits, each followed by a blank. 0; 50000; 50001; 50002;
// 20006; stored.
int TI_CertFingerprintText(T_CONTEXT* ctx, const CSSM_DATA* certificate, char** text);
