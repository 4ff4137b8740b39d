// The RSA signature over a DER DigestInfo that the signature facade and the
// OCSP and CMP signature families share; each family picks its digest by
// code and its own code for a digest failure.
#pragma once

#include "env/asn1_world.h"
#include "env/context.h"
#include "env/cssm_data.h"

namespace facade {

// The digest code (T_HASH_ALG) of an RSA signature code as the signature
// facade reads it: 0 MD2, 1 MD5, 6 HAS-160, 8 SHA-256, 9 SHA-384, 10
// SHA-512, any other SHA-1.
int rsa_digest_of(int pkAlg);

// Digests the data, encodes the DigestInfo and signs it with the private
// key. 0 and the signature (a new block); digestFailure; 60003 for MD2;
// 10001 the DigestInfo does not encode (detail text); 30030; 20006.
int rsa_sign_digest_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, int hashAlg,
                         const CSSM_DATA& privateKey, const CSSM_DATA& data, CSSM_DATA* signature,
                         int digestFailure);

// Valid (0) when the opened block is byte for byte the DER DigestInfo of
// the data's digest: the digest algorithm is compared as well and nothing
// may follow. digestFailure; 30029 the block does not open or is empty;
// 10002 the block is no DigestInfo (the detail text gets the runtime's
// text); 50024 any other difference.
int rsa_verify_digest_info(T_CONTEXT* ctx, T_ASN1_WORLD* world, int hashAlg,
                           const CSSM_DATA& publicKey, const CSSM_DATA& data,
                           const CSSM_DATA& signature, int digestFailure);

}  // namespace facade
