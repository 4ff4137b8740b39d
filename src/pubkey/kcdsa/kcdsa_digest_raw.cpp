// The hash-value form of KCDSA verification over r and s as octets.
#include <array>

#include "pubkey/common/signing_internal.h"
#include "pubkey/kcdsa/kcdsa.h"
#include "pubkey/mp/mp_internal.h"

int KCDSA_VerifyDigestRaw(const uint8_t* hash, int32_t hashLen, const uint8_t* r, int32_t rLen,
                          const uint8_t* s, int32_t sLen, const KCDSA_KEY* key) {
  if (r == nullptr || s == nullptr || rLen < 1 || sLen < 1 || rLen > hashLen) return 0;
  mp::detail::WorkInt rValue, sValue;
  if (MP_FromOctets(rValue, r, rLen) == 0 || MP_FromOctets(sValue, s, sLen) == 0 ||
      MP_BitLength(sValue) > 8 * KCDSA_MAX_FIELD_OCTETS) {
    return 0;
  }
  // The pair in the form the service layer's verifier reads, so that both
  // forms are decided by one set of checks.
  std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> der{};
  const int32_t n = pk::detail::encode_pair(rValue, sValue, der.data());
  return KCDSA_CspVerifyDigest(hash, hashLen, der.data(), n, key);
}
