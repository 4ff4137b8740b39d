// The key-pair generators of the RSA, DSA and KCDSA descriptors, and the
// KCDSA generation on the built-in domain parameters.
#include <algorithm>

#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/key_output_internal.h"
#include "pubkey/kcdsa/kcdsa_key.h"

namespace {

using csp::detail::DlKey;
using csp::detail::place;
using csp::detail::place_encoded;
using csp::detail::RsaKey;

constexpr int32_t kDsaL = 1024;
constexpr int32_t kDsaN = 160;

// The public key, then the private key, each by its encoder.
template <class Key, class EncodePublic, class EncodePrivate>
int place_pair(const Key* key, CSSM_KEY* publicKey, EncodePublic encodePublic, CSSM_KEY* privateKey,
               EncodePrivate encodePrivate) {
  if (publicKey == nullptr || privateKey == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY);
  if (place_encoded(&publicKey->KeyData, key, encodePublic) != 0) return -1;
  return place_encoded(&privateKey->KeyData, key, encodePrivate);
}

// At most four octets, the first the lowest.
uint32_t little_endian_exponent(const CSSM_DATA& parameter) {
  uint32_t e = 0;
  const uint32_t n = std::min<uint32_t>(parameter.Length, 4);
  for (uint32_t i = 0; i < n; ++i) e |= static_cast<uint32_t>(parameter.Data[i]) << (8 * i);
  return e;
}

int32_t clamp_bits(uint32_t bits) {
  return static_cast<int32_t>(std::min<uint32_t>(bits, INT32_MAX));
}

// The hand-built encoders cannot measure their output: each writes into a
// buffer of an upper bound of its length (a SEQUENCE form's size is above
// its bare INTEGER's; the fixed-form parameters are within 20 octets of the
// minimal ones).
template <class Encode>
int place_bare(CSSM_DATA* out, const KCDSA_KEY* key, Encode encode, uint32_t needed,
               int32_t capacity) {
  csp::detail::SecretBytes bytes(static_cast<std::size_t>(capacity));
  int32_t length = 0;
  if (encode(key, bytes.data(), &length) != 0 || length <= 0 || length > capacity) {
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  return place(out, bytes.first(static_cast<std::size_t>(length)),
               std::max<uint32_t>(needed, length));
}

}  // namespace

// Test programs may stand in for the fresh KCDSA domain parameters, whose
// 2048-bit search takes too long for a unit test. No library header
// declares it.
namespace csp::detail {
int (*g_kcdsaDomainHook)(KCDSA_KEY* key, int32_t L, int32_t N) = nullptr;
}  // namespace csp::detail

int RSA_CspGenerateKeyPair(const CSSM_DATA* exponent, CSSM_KEY* publicKey, const CSSM_DATA*,
                           CSSM_KEY* privateKey, uint32_t bits) {
  if (exponent == nullptr || exponent->Data == nullptr) return CSP_SetLastError(CSP_ERR_BAD_DATA);
  RsaKey key;
  if (RSA_GenerateKey(key.get(), clamp_bits(bits), little_endian_exponent(*exponent)) == 0) {
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  return place_pair(key.get(), publicKey, RSA_EncodePublicKey, privateKey, RSA_EncodePrivateKey);
}

int DSA_CspGenerateKeyPair(const CSSM_DATA*, CSSM_KEY* publicKey, const CSSM_DATA*,
                           CSSM_KEY* privateKey, uint32_t) {
  DlKey key;
  if (DSA_GenerateParamsAndKey(key.get(), kDsaL, kDsaN) == 0) {
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  return place_pair(key.get(), publicKey, DSA_EncodePublicKey, privateKey, DSA_EncodePrivateKey);
}

int KCDSA_CspGenerateKeyPair(const CSSM_DATA*, CSSM_KEY* publicKey, const CSSM_DATA*,
                             CSSM_KEY* privateKey, uint32_t bits) {
  DlKey key;
  const bool small = bits < 256;
  const auto generate = csp::detail::g_kcdsaDomainHook != nullptr
                            ? csp::detail::g_kcdsaDomainHook
                            : KCDSA_GenerateDomainParamsAndKey;
  if (generate(key.get(), small ? 1024 : 2048, small ? 160 : 256) == 0) {
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  return place_pair(key.get(), publicKey, KCDSA_EncodePublicKey, privateKey,
                    KCDSA_EncodePrivateKey);
}

int KCDSA_GenerateKeyPairDefaultParams(const CSSM_DATA*, CSSM_KEY* publicKey, const CSSM_DATA*,
                                       CSSM_KEY* privateKey, CSSM_DATA* params, uint32_t bits) {
  if (publicKey == nullptr || privateKey == nullptr) return CSP_SetLastError(CSP_ERR_NO_KEY);
  if (params == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  DlKey key;
  if (KCDSA_GenerateKeyWithDefaultParams(key.get(), 0, bits < 2048 ? 160 : 256) == 0) {
    return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  }
  const int32_t publicCapacity = KCDSA_PublicKeySize(key.get());
  const int32_t privateCapacity = KCDSA_PrivateKeySize(key.get());
  const int32_t paramsCapacity = KCDSA_DomainParamsSize(key.get()) + 20;
  if (publicCapacity <= 0 || privateCapacity <= 0) return CSP_SetLastError(CSP_ERR_SLOT_FAILED);
  if (place_bare(&publicKey->KeyData, key.get(), KCDSA_EncodePublicInteger,
                 static_cast<uint32_t>(publicCapacity), publicCapacity) != 0 ||
      place_bare(&privateKey->KeyData, key.get(), KCDSA_EncodePrivateInteger,
                 static_cast<uint32_t>(privateCapacity), privateCapacity) != 0) {
    return -1;
  }
  return place_bare(params, key.get(), KCDSA_EncodeDomainParams, 0, paramsCapacity);
}
