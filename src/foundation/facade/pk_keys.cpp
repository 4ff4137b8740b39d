/*
 * Wraps a caller's DER key for the service layer without copying its bytes, and holds RSA and
 * KCDSA records that are initialised on construction and wiped on destruction.
 */
#include "foundation/facade/pk_keys_internal.h"

#include "plat/secure.h"
#include "pubkey/mp/mp_int.h"

namespace facade {

CSSM_KEY key_record(const CSSM_DATA& der) {
  CSSM_KEY key{};
  key.KeyData = der;
  return key;
}

RsaRecord::RsaRecord() { RSA_InitKey(&key_); }

RsaRecord::~RsaRecord() { plat::secure_wipe(&key_, sizeof key_); }

bool RsaRecord::decode_public(const CSSM_DATA& der) {
  // The length is tested before the cast, which would otherwise turn a value above INT32_MAX
  // negative.
  return der.Length <= INT32_MAX &&
         RSA_DecodePublicKey(&key_, der.Data, static_cast<int32_t>(der.Length)) != 0;
}

bool RsaRecord::decode_private(const CSSM_DATA& der) {
  return der.Length <= INT32_MAX &&
         RSA_DecodePrivateKey(&key_, der.Data, static_cast<int32_t>(der.Length)) != 0;
}

std::size_t RsaRecord::modulus_octets() const {
  // Rounds up to whole octets: 1024 bits give 128, and so do 1023.
  return static_cast<std::size_t>(MP_BitLength(&key_.n) + 7) / 8;
}

KcdsaRecord::KcdsaRecord() { KCDSA_InitKey(&key_); }

KcdsaRecord::~KcdsaRecord() { plat::secure_wipe(&key_, sizeof key_); }

}  // namespace facade
