// Raw PKCS#1 v1.5 signatures over octets that the caller has prepared.
#include <algorithm>

#include "pubkey/rsa/pkcs1.h"
#include "pubkey/rsa/rsa_ops_internal.h"

int RSA_SignRaw(const uint8_t* in, int32_t inLen, uint8_t* out, int32_t* outLen,
                const RSA_KEY* key) {
  if (outLen == nullptr) return 0;
  *outLen = RSA_PrivateEncryptBlock1(out, in, inLen, key);
  return *outLen > 0 ? 1 : 0;
}

int RSA_VerifyRaw(const uint8_t* expected, int32_t expectedLen, const uint8_t* signature,
                  int32_t signatureLen, const RSA_KEY* key) {
  if (expected == nullptr || expectedLen < 0 || key == nullptr) return 0;
  rsa::detail::SecretBlock opened;
  const int32_t n = RSA_PublicDecryptBlock1(opened.data(), signature, signatureLen, key);
  return n == expectedLen && std::equal(expected, expected + n, opened.data()) ? 1 : 0;
}
