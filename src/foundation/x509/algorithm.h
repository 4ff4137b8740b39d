// Algorithm identification: the toolkit's codes of key algorithms
// (T_KEY_ALG), signature algorithms (T_PK_ALGORITHM), digests (T_HASH_ALG)
// and named curves (EC_CURVE_ID) for an AlgorithmIdentifier, and the
// pairing of signature and digest codes for a key algorithm.
#pragma once

#include "foundation/asn1/x509_name.h"
#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"

// T_KEY_ALG. Code 8 names a fourth key algorithm that no identifier gives;
// the two pairing functions accept it.
inline constexpr int T_KEY_ALG_RSA = 7;
inline constexpr int T_KEY_ALG_OTHER = 8;
inline constexpr int T_KEY_ALG_KCDSA = 9;
inline constexpr int T_KEY_ALG_EC = 12;

// EC-KCDSA with HAS-160 (T_PK_ALGORITHM 16), the one EC-KCDSA of the
// library, in the Korean arc of EC-KCDSA signatures (1.2.410.200004.1.100.4,
// whose .3, .4 and .5 are EC-KCDSA with SHA-1, SHA-224 and SHA-256).
inline constexpr asn1::OidLiteral kEcKcdsaWithHas160 =
    asn1::oid_literal("1.2.410.200004.1.100.4.2");

// Kinds of T_GetAlgorithmCode: 1 key algorithm, 3 digest, any other value
// signature algorithm.
inline constexpr int T_ALG_KIND_KEY = 1;
inline constexpr int T_ALG_KIND_SIGNATURE = 2;
inline constexpr int T_ALG_KIND_DIGEST = 3;

// The code of an algorithm identifier. For an EC key with parameters the
// named curve goes to *curve (when given: 3 sect163k1, 5 c2pnb163v1, 7
// secp160r1); for a KCDSA key with parameters their encoding goes to
// *parameters as a new block (when given). 0; 60004 an identifier or curve
// outside the tables (the EC key code already written); 10002 parameters
// that do not decode (diagnostic in the detail text); 10009 a null
// identifier or code; 20006; all stored. -1 for a null context.
int T_GetAlgorithmCode(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::AlgorithmIdentifier* alg,
                       int kind, int* code, int* curve, CSSM_DATA* parameters);

// The code of a certificate's public-key algorithm (DER or Base64 text):
// the key identifier is read with kind 1 (so an EC curve is written), then
// with the requested kind, whose answer is the result. 10009 a null or
// empty certificate; 10000 no working world; 50002 the certificate does not
// decode (the outputs unchanged); else as T_GetAlgorithmCode.
int T_GetCertKeyAlgorithm(T_CONTEXT* ctx, const CSSM_DATA* certificate, int kind, int* code,
                          int* curve, CSSM_DATA* parameters);

// The signature code for a key algorithm and a requested digest, and the
// digest it signs with (when digestOut is given). RSA: MD2, MD5 and SHA-1
// as asked, anything else SHA-256 (8); EC: ECDSA with SHA-1 (15); KCDSA:
// SHA-1 (4), HAS-160 (5) or SHA-256 (11) as asked, anything else 4 with
// SHA-1; key algorithm 8: 3 with SHA-1; any other key algorithm: its own
// number, digest not written. 0; 10009 for a null signature pointer. The
// context and the curve are not used.
int T_GetSigAlgForKey(T_CONTEXT* ctx, int keyAlgorithm, int curve, int digest, int* signature,
                      int* digestOut);

// The digest code of a signature code for a key algorithm. RSA: 0, 1 and 2
// as they are, 8 SHA-256 (6), 9 SHA-384 (7), 10 SHA-512 (8), else SHA-1;
// KCDSA: 5 HAS-160, 8 and 11 SHA-256, else SHA-1; EC: HAS-160 for
// EC-KCDSA (16), else SHA-1; key algorithm 8: SHA-1; any other key algorithm: not written. 0. The context and the
// curve are not used.
int T_GetHashAlgForSig(T_CONTEXT* ctx, int keyAlgorithm, int curve, int signature, int* digest);

// Debugging aid: with the log's dump level on, writes the label and the
// value (of the PDU) in value notation to a dump file in the log folder.
void TI_DumpAsn1Value(T_CONTEXT* ctx, const char* label, int pdu, const void* value);
