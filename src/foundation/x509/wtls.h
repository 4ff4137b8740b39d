// WTLS certificates (WAP WTLS): the compact big-endian certificate format,
// its decoded record, the viewer that fills the printable record, the
// recognisers of the two built-in curves over GF(2^163) in explicit EC
// parameters, and the name text of a WTLS certificate as a DN text.
//
// Every byte string of a decoded record is a T_Alloc block owned by the
// record (null when its length is 0). Readers never read past the bytes
// they were given; writers never write past the codec's area.
#pragma once

#include <cstdint>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/x509/cert_text.h"

// Signature algorithms, public key types and identifier types.
inline constexpr uint8_t WTLS_SIG_ANONYMOUS = 0;
inline constexpr uint8_t WTLS_SIG_ECDSA_SHA = 1;
inline constexpr uint8_t WTLS_SIG_RSA_SHA = 2;
inline constexpr uint8_t WTLS_KEY_RSA = 2;
inline constexpr uint8_t WTLS_KEY_ECDH = 3;
inline constexpr uint8_t WTLS_KEY_ECDSA = 4;
inline constexpr uint8_t WTLS_ID_NULL = 0;
inline constexpr uint8_t WTLS_ID_TEXT = 1;
inline constexpr uint8_t WTLS_ID_BINARY = 2;
inline constexpr uint8_t WTLS_ID_KEY_HASH_SHA = 254;
inline constexpr uint8_t WTLS_ID_X509_NAME = 255;
// The parameter index after which an explicit parameter set follows.
inline constexpr uint8_t WTLS_EXPLICIT_PARAMETERS = 255;
// The type argument of the codec's entry points: a WTLS certificate.
inline constexpr int WTLS_TYPE_CERTIFICATE = 3;

struct WTLS_OPAQUE8 {
  uint8_t length;
  uint8_t* data;
};

struct WTLS_OPAQUE16 {
  uint16_t length;
  uint8_t* data;
};

struct WTLS_IDENTIFIER {
  uint8_t type;
  uint16_t characterSet;  // text
  WTLS_OPAQUE8 name;      // text, binary and x509_name (a DER Name)
  uint8_t keyHash[20];    // key_hash_sha
};

struct WTLS_DH_PARAMETERS {
  uint8_t e;
  WTLS_OPAQUE16 p;
  WTLS_OPAQUE16 g;
};

struct WTLS_EC_CURVE {
  WTLS_OPAQUE8 a;
  WTLS_OPAQUE8 b;
  WTLS_OPAQUE8 seed;
};

struct WTLS_EC_POINT {
  WTLS_OPAQUE8 point;
};

// Field types and bases of explicit EC parameters.
inline constexpr uint8_t WTLS_FIELD_PRIME = 1;
inline constexpr uint8_t WTLS_FIELD_CHARACTERISTIC_TWO = 2;
inline constexpr uint8_t WTLS_BASIS_NORMAL = 1;
inline constexpr uint8_t WTLS_BASIS_TRINOMIAL = 2;
inline constexpr uint8_t WTLS_BASIS_PENTANOMIAL = 3;
inline constexpr uint8_t WTLS_BASIS_POLYNOMIAL = 4;

struct WTLS_EC_PARAMETERS {
  uint8_t fieldType;
  WTLS_OPAQUE8 prime;  // prime field
  uint16_t m;          // characteristic two
  uint8_t basis;
  uint16_t k1;  // trinomial: k; pentanomial: k1, k2, k3
  uint16_t k2;
  uint16_t k3;
  WTLS_OPAQUE8 polynomial;  // polynomial basis
  WTLS_EC_CURVE curve;
  WTLS_EC_POINT basePoint;
  WTLS_OPAQUE8 order;
  WTLS_OPAQUE8 cofactor;
};

struct WTLS_PARAMETER_SET {
  uint16_t length;  // as read; the writer puts the set's own size there
  WTLS_DH_PARAMETERS dh;
  WTLS_EC_PARAMETERS ec;
};

struct WTLS_PARAMETER_SPECIFIER {
  uint8_t index;
  WTLS_PARAMETER_SET set;  // index 255 only
};

struct WTLS_RSA_PUBLIC_KEY {
  WTLS_OPAQUE16 exponent;
  WTLS_OPAQUE16 modulus;
};

struct WTLS_EC_PUBLIC_KEY {
  WTLS_EC_POINT point;
};

struct WTLS_TO_BE_SIGNED {
  uint8_t version;
  uint8_t signatureAlgorithm;
  WTLS_IDENTIFIER issuer;
  uint32_t validNotBefore;  // seconds since 1970 UTC, host order
  uint32_t validNotAfter;
  WTLS_IDENTIFIER subject;
  uint8_t publicKeyType;
  WTLS_PARAMETER_SPECIFIER parameters;
  WTLS_RSA_PUBLIC_KEY rsaKey;  // public key type 2
  WTLS_EC_PUBLIC_KEY ecKey;    // public key types 3 and 4
};

struct T_WTLS_CERT {
  WTLS_TO_BE_SIGNED toBeSigned;
  WTLS_OPAQUE16 signature;  // signature algorithms 1 and 2 only
};

// A format-tagged certificate (1 WTLS, 2 X.509, 3 X9.68, 4 URL).
struct WTLS_CERTIFICATE_ITEM {
  uint8_t format;
  T_WTLS_CERT wtls;
  WTLS_OPAQUE16 x509;
  WTLS_OPAQUE16 x968;
  WTLS_OPAQUE8 url;
};

// The codec's area; length counts the bytes of it that hold input.
inline constexpr uint32_t T_WTLS_CODEC_AREA = 10240;
struct T_WTLS_CODEC {
  uint8_t data[T_WTLS_CODEC_AREA];
  uint32_t offset;
  uint32_t length;
};

// Decodes a certificate of the type (3) from length bytes: 1 with a new
// record in *out and the bytes read in *consumed; -1 for another type,
// input over T_WTLS_CODEC_AREA bytes, a value outside the format or input
// that ends early (nothing handed out).
int T_WTLS_Decode(int type, const uint8_t* data, int length, T_WTLS_CERT** out, int* consumed);
int T_WTLS_DecodeCert(int type, const uint8_t* data, int length, T_WTLS_CERT** out, int* consumed);
// Frees every byte string of the record and the record: 1; -1 for another
// type.
int T_WTLS_Free(int type, T_WTLS_CERT* cert);
int T_WTLS_FreeCert(int type, T_WTLS_CERT* cert);
// Writes the record: 1 with a new block in *out (one spare zero byte) and
// its length; -1 for another type or a record that cannot be written.
int T_WTLS_Encode(int type, const T_WTLS_CERT* cert, uint8_t** out, int* length);
int T_WTLS_EncodeCert(int type, const T_WTLS_CERT* cert, uint8_t** out, int* length);

// Fills *out (written only on success) from WTLS certificate bytes. 0;
// 50000 a null context (not stored); 50001 null or empty input or a null
// record; 50002 the certificate does not decode; 20006; stored.
int T_GetWTLSCertTextInfo(T_CONTEXT* ctx, const CSSM_DATA* certificate, T_CERT_TEXT_INFO* out);

// The curve of a decoded certificate's key: 0 RSA; 3 (sect163k1) or 5
// (c2pnb163v1) for an ECDSA key with those explicit parameters; -1
// otherwise and for a null context or certificate.
int T_GetWTLSCertCurveId(T_CONTEXT* ctx, const T_WTLS_CERT* cert);
// 1 when the parameters are those of the curve, else the negative number
// of the first step that differs (see wtls_curves.cpp). The context is not
// used.
int T_IsSect163k1Curve(T_CONTEXT* ctx, const WTLS_EC_PARAMETERS* params);
int T_IsC2pnb163v1Curve(T_CONTEXT* ctx, const WTLS_EC_PARAMETERS* params);

// The name text of a WTLS certificate ("unit; organization; country;
// common name", separated by semicolons and blanks) as a DN text
// "cn=...,ou=...,o=...,c=..." in a new block (*out). A text that is empty or
// already begins with "cn=" or "CN=" is copied as it is. 0; -1 for a null
// text or out; 20006. The context is not used for anything but allocation.
int T_ConvertWTLSNameToDN(T_CONTEXT* ctx, const char* name, char** out);

// The codec's members: each reader and writer returns 1 or -1 and moves the
// codec's offset past what it handled; each release frees the element's
// byte strings and sets their lengths to 0. The readers and writers of the
// parameters take the certificate's public key type, which decides what a
// parameter set holds.
int TI_WTLS_UnpackOpaque8(WTLS_OPAQUE8* e, T_WTLS_CODEC* c);
int TI_WTLS_PackOpaque8(const WTLS_OPAQUE8* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeOpaque8(WTLS_OPAQUE8* e);
int TI_WTLS_UnpackOpaque16(WTLS_OPAQUE16* e, T_WTLS_CODEC* c);
int TI_WTLS_PackOpaque16(const WTLS_OPAQUE16* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeOpaque16(WTLS_OPAQUE16* e);
int TI_WTLS_UnpackIdentifier(WTLS_IDENTIFIER* e, T_WTLS_CODEC* c);
int TI_WTLS_PackIdentifier(const WTLS_IDENTIFIER* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeIdentifier(WTLS_IDENTIFIER* e);
int TI_WTLS_UnpackDHParameters(WTLS_DH_PARAMETERS* e, T_WTLS_CODEC* c);
int TI_WTLS_PackDHParameters(const WTLS_DH_PARAMETERS* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeDHParameters(WTLS_DH_PARAMETERS* e);
int TI_WTLS_UnpackECCurve(WTLS_EC_CURVE* e, T_WTLS_CODEC* c);
int TI_WTLS_PackECCurve(const WTLS_EC_CURVE* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeECCurve(WTLS_EC_CURVE* e);
int TI_WTLS_UnpackECPoint(WTLS_EC_POINT* e, T_WTLS_CODEC* c);
int TI_WTLS_PackECPoint(const WTLS_EC_POINT* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeECPoint(WTLS_EC_POINT* e);
int TI_WTLS_UnpackECParameters(WTLS_EC_PARAMETERS* e, T_WTLS_CODEC* c);
int TI_WTLS_PackECParameters(const WTLS_EC_PARAMETERS* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeECParameters(WTLS_EC_PARAMETERS* e);
int TI_WTLS_UnpackParameterSet(WTLS_PARAMETER_SET* e, uint8_t keyType, T_WTLS_CODEC* c);
int TI_WTLS_PackParameterSet(const WTLS_PARAMETER_SET* e, uint8_t keyType, T_WTLS_CODEC* c);
void TI_WTLS_FreeParameterSet(WTLS_PARAMETER_SET* e);
int TI_WTLS_UnpackParameterSpecifier(WTLS_PARAMETER_SPECIFIER* e, uint8_t keyType, T_WTLS_CODEC* c);
int TI_WTLS_PackParameterSpecifier(const WTLS_PARAMETER_SPECIFIER* e, uint8_t keyType,
                                   T_WTLS_CODEC* c);
void TI_WTLS_FreeParameterSpecifier(WTLS_PARAMETER_SPECIFIER* e);
int TI_WTLS_UnpackRSAPublicKey(WTLS_RSA_PUBLIC_KEY* e, T_WTLS_CODEC* c);
int TI_WTLS_PackRSAPublicKey(const WTLS_RSA_PUBLIC_KEY* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeRSAPublicKey(WTLS_RSA_PUBLIC_KEY* e);
int TI_WTLS_UnpackECPublicKey(WTLS_EC_PUBLIC_KEY* e, T_WTLS_CODEC* c);
int TI_WTLS_PackECPublicKey(const WTLS_EC_PUBLIC_KEY* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeECPublicKey(WTLS_EC_PUBLIC_KEY* e);
int TI_WTLS_UnpackToBeSigned(WTLS_TO_BE_SIGNED* e, T_WTLS_CODEC* c);
int TI_WTLS_PackToBeSigned(const WTLS_TO_BE_SIGNED* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeToBeSigned(WTLS_TO_BE_SIGNED* e);
int TI_WTLS_UnpackCertificate(T_WTLS_CERT* e, T_WTLS_CODEC* c);
int TI_WTLS_PackCertificate(const T_WTLS_CERT* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeCertificate(T_WTLS_CERT* e);
int TI_WTLS_UnpackCertificateItem(WTLS_CERTIFICATE_ITEM* e, T_WTLS_CODEC* c);
int TI_WTLS_PackCertificateItem(const WTLS_CERTIFICATE_ITEM* e, T_WTLS_CODEC* c);
void TI_WTLS_FreeCertificateItem(WTLS_CERTIFICATE_ITEM* e);
