/*
 * Derives a key and an IV from a password and runs one CBC pass with them. A writer first calls
 * new_pbe_parameter for a fresh salt and its DER, then hands the same params to p12_encrypt; a
 * reader gives the stored salt and count to p12_decrypt. Both directions size key and iv from the
 * P12Cipher, fill them through derive and pass them to the cipher by way of cbc. No state outlives
 * a call.
 */
#include <cstring>

#include "foundation/facade/random.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/p12_cipher_internal.h"
#include "storage/keys/p12_kdf.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"

namespace tk::keys {

namespace {

// Key (ID 1) and IV (ID 2); false when the derivation failed.
bool derive(const char* password, std::span<const uint8_t> salt, int iterations, SecretBytes& key,
            SecretBytes& iv) {
  // The password must not be null, as strlen reads it unchecked. The casts only drop const because
  // CSSM_DATA has no read-only form.
  CSSM_DATA pw{static_cast<uint32_t>(std::strlen(password)),
               reinterpret_cast<uint8_t*>(const_cast<char*>(password))};
  CSSM_DATA s{static_cast<uint32_t>(salt.size()), const_cast<uint8_t*>(salt.data())};
  // The buffer sizes set how much is derived, so key and iv must be sized beforehand. Only 1 is
  // success: 0 and -1 both end as false.
  return TI_P12_DeriveKey(&pw, &s, T_P12_ID_KEY, iterations, static_cast<int>(key.size()),
                          key.data()) == 1 &&
         TI_P12_DeriveKey(&pw, &s, T_P12_ID_IV, iterations, static_cast<int>(iv.size()),
                          iv.data()) == 1;
}

// The result borrows the bytes of key and iv, so both must outlive the cipher call.
T_CIPHER_PARAM cbc(int cipher, const SecretBytes& key, const SecretBytes& iv) {
  T_CIPHER_PARAM p{};
  p.algorithm = cipher;
  p.mode = T_MODE_CBC;
  p.keyLength = static_cast<int32_t>(key.size());
  p.key = key.data();
  p.ivLength = static_cast<int32_t>(iv.size());
  p.iv = iv.data();
  return p;
}

}  // namespace

int new_pbe_parameter(T_CONTEXT* ctx, int iterations, asn1::PBEParameter& params,
                      asn1::Any& encoded) {
  CSSM_DATA salt{0, nullptr};
  const int rc = T_GenerateRandom(ctx, T_RANDOM_MD5, 8, &salt);
  if (rc != T_OK) return rc;
  // The salt is copied into params before its block is wiped and freed; the DER is built from that
  // copy.
  params.salt.assign(salt.Data, salt.Data + salt.Length);
  params.iterationCount = asn1::Integer::from_int64(iterations);
  wipe_free(ctx, &salt);
  return encode_der(ctx, params, encoded.encoding);
}

int p12_encrypt(T_CONTEXT* ctx, const P12Cipher& cipher, const char* password,
                const asn1::PBEParameter& params, const CSSM_DATA* in, CSSM_DATA* out) {
  const auto count = params.iterationCount.to_int64();
  SecretBytes key(static_cast<std::size_t>(cipher.keyLength));
  SecretBytes iv(static_cast<std::size_t>(cipher.ivLength));
  // A count that does not fit an int64 is reported as a failed derivation, before any key is made.
  if (!count || !derive(password, params.salt, static_cast<int>(*count), key, iv))
    return T_ERR_KEY_DERIVE;
  const T_CIPHER_PARAM cp = cbc(cipher.cipher, key, iv);
  const int rc = T_SymmetricEncrypt(ctx, &cp, in, out);
  // Memory exhaustion keeps its own code; every other cipher failure becomes one code.
  if (rc == T_OK || rc == T_ERR_MEMORY) return rc;
  return T_ERR_BLOCK_ENCRYPT;
}

int p12_decrypt(T_CONTEXT* ctx, const P12Cipher& cipher, const char* password,
                std::span<const uint8_t> salt, int iterations, const CSSM_DATA* in,
                CSSM_DATA* out) {
  SecretBytes key(static_cast<std::size_t>(cipher.keyLength));
  SecretBytes iv(static_cast<std::size_t>(cipher.ivLength));
  if (!derive(password, salt, iterations, key, iv)) return T_ERR_KEY_DERIVE;
  const T_CIPHER_PARAM cp = cbc(cipher.cipher, key, iv);
  const int rc = T_SymmetricDecrypt(ctx, &cp, in, out);
  if (rc == T_OK || rc == T_ERR_MEMORY) return rc;
  return T_ERR_BLOCK_DECRYPT;
}

}  // namespace tk::keys
