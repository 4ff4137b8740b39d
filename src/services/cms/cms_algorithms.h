// The algorithm identifiers of CMS messages: digests and signatures by the
// toolkit's codes, and the signature code of a signer's identifiers.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "foundation/asn1/cms_signed.h"

struct T_VERIFY_CONTEXT;

// The digest identifier of a T_HASH_ALG code with explicit NULL parameters:
// 1 MD5, 2 SHA-1, 5 HAS-160, 6 SHA-256, 7 SHA-384, 8 SHA-512. 0; 60004 any
// other code. Not stored.
int TI_MakeCmsDigestAlgId(int hashAlg, asn1::AlgorithmIdentifier* out);

// The signature identifier of a T_PK_ALGORITHM code: the RSA codes 1, 2, 8,
// 9 and 10 and the KCDSA codes 4, 5 and 11 with NULL parameters; 15
// (ECDSA with SHA-1) and 16 (EC-KCDSA with HAS-160, kEcKcdsaWithHas160)
// with the named curve (3, 5 or 7) as EcpkParameters.
// 0; 60004 another code or curve; 10001 the curve does not encode
// (diagnostic in the detail text); 60000 null verification context.
// Stored.
int TI_MakeCmsSigAlgId(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, int pkAlg, int curve,
                       asn1::AlgorithmIdentifier* out);

// The digest code of a SignerInfo's digestAlgorithm and the signature code
// of its signatureAlgorithm. rsaEncryption alone names no digest: its
// signature code is the RSA code of that digest (MD5 1, SHA-1 2, HAS-160 6,
// SHA-256 8, SHA-384 9, SHA-512 10). 0; 60004 either identifier unknown.
// Stored.
int TI_GetSignerAlgorithms(T_CONTEXT* ctx, T_ASN1_WORLD* world, const asn1::SignerInfo& signer,
                           int* hashAlg, int* pkAlg);
