// What the OCSP and CMP signature families share: the signer and verifier
// over the public-key facade, parametrised by the family's reading of the
// codes and its own result codes.
#pragma once

#include "env/context.h"
#include "env/cssm_data.h"

namespace facade {

struct SignatureFamily {
  int noContext;      // 50000 or 80000
  int missingInput;   // 50001 or 80001
  int digestFailure;  // 50044 or 80005
  bool signKcdsa9;    // the signer reads code 9 as KCDSA with SHA-1
  bool verifyKcdsa9;  // the verifier does
  int (*signDigest)(int pkAlg);
  int (*verifyDigest)(int pkAlg);
};

extern const SignatureFamily kOcspFamily;
extern const SignatureFamily kCmpFamily;

// The owning toolkit context of the family's context (its first field);
// null for a null context.
T_CONTEXT* family_owner(const void* familyContext);

int family_sign(const SignatureFamily& family, T_CONTEXT* ctx, int pkAlg, int curve,
                const CSSM_DATA* params, const CSSM_DATA* privateKey, const CSSM_DATA* extra,
                const CSSM_DATA* data, CSSM_DATA* signature);
int family_rsa_sign(const SignatureFamily& family, T_CONTEXT* ctx, int pkAlg,
                    const CSSM_DATA* privateKey, const CSSM_DATA* data, CSSM_DATA* signature);
int family_verify(const SignatureFamily& family, T_CONTEXT* ctx, int pkAlg, int curve,
                  CSSM_DATA* params, const CSSM_DATA* publicKey, const CSSM_DATA* data,
                  const CSSM_DATA* signature);
int family_rsa_verify(const SignatureFamily& family, T_CONTEXT* ctx, int pkAlg,
                      const CSSM_DATA* publicKey, const CSSM_DATA* data,
                      const CSSM_DATA* signature);

}  // namespace facade
