#include "storage/keys/p12_keys.h"

#include <cstring>
#include <optional>

#include "foundation/facade/random.h"
#include "foundation/facade/symmetric.h"
#include "plat/secure.h"
#include "storage/config/ca_list.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_kdf.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/keys/private_key_info_internal.h"

namespace tk::keys {

namespace {

struct ShroudScheme {
  const asn1::OidLiteral& oid;
  int cipher;
  int keyLength;
  int ivLength;
};

constexpr ShroudScheme kShroudSchemes[] = {
    {oids::kSeedCbcWithSha1, T_CIPHER_SEED, 16, 16}, {oids::kSeedP12, T_CIPHER_SEED, 16, 16},
    {oids::kPbeSha3Des, T_CIPHER_3DES, 24, 8},       {oids::kGpkiKey, T_CIPHER_NEAT, 16, 16},
    {oids::kNeatWithPbkdf2, T_CIPHER_NEAT, 16, 16},
};

const ShroudScheme* shroud_scheme(const asn1::Oid& algorithm) {
  for (const ShroudScheme& s : kShroudSchemes)
    if (algorithm == s.oid) return &s;
  return nullptr;
}

// Key (ID 1) and IV (ID 2) of the PKCS#12 derivation; false when it failed.
bool derive(const char* password, std::span<const uint8_t> salt, int iterations, SecretBytes& key,
            SecretBytes& iv) {
  CSSM_DATA pw{static_cast<uint32_t>(std::strlen(password)),
               reinterpret_cast<uint8_t*>(const_cast<char*>(password))};
  CSSM_DATA s{static_cast<uint32_t>(salt.size()), const_cast<uint8_t*>(salt.data())};
  return TI_P12_DeriveKey(&pw, &s, T_P12_ID_KEY, iterations, static_cast<int>(key.size()),
                          key.data()) == 1 &&
         TI_P12_DeriveKey(&pw, &s, T_P12_ID_IV, iterations, static_cast<int>(iv.size()),
                          iv.data()) == 1;
}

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

int decrypt_shrouded(T_CONTEXT* ctx, const char* password, const CSSM_DATA* shrouded,
                     CSSM_DATA* plain) {
  if (password == nullptr || !filled(shrouded) || plain == nullptr) return T_ERR_KEY_INPUT;
  std::string diag;
  auto epki = asn1::decode<asn1::EncryptedPrivateKeyInfo>(view(shrouded), nullptr, &diag);
  if (!epki) {
    set_detail_text(ctx, diag);
    return T_ERR_ASN1_DECODE;
  }
  const ShroudScheme* scheme = shroud_scheme(epki->encryptionAlgorithm.algorithm);
  if (scheme == nullptr) return T_ERR_UNKNOWN_ALGORITHM;
  StoredParams params;
  int rc = read_pbe_parameter(ctx, epki->encryptionAlgorithm.parameters, params);
  if (rc != T_OK) return rc;
  SecretBytes key(static_cast<std::size_t>(scheme->keyLength));
  SecretBytes iv(static_cast<std::size_t>(scheme->ivLength));
  if (!derive(password, params.salt, params.iterations, key, iv)) return T_ERR_KEY_DERIVE;
  const T_CIPHER_PARAM cp = cbc(scheme->cipher, key, iv);
  CSSM_DATA in{static_cast<uint32_t>(epki->encryptedData.size()), epki->encryptedData.data()};
  rc = T_SymmetricDecrypt(ctx, &cp, &in, plain);
  if (rc == T_OK || rc == T_ERR_MEMORY) return rc;
  return T_ERR_BLOCK_DECRYPT;
}

int private_key_of(T_CONTEXT* ctx, const CSSM_DATA* info, CSSM_DATA* key) {
  if (!filled(info) || key == nullptr) return T_ERR_KEY_INPUT;
  WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  asn1::PrivateKeyInfo decoded;
  const int rc = decode_private_key_info(ctx, view(info), decoded);
  return rc == T_OK ? give(ctx, decoded.privateKey, key) : rc;
}

// The key file of the PKCS#12 manner.
int encrypt_p12(T_CONTEXT* ctx, const char* password, const CSSM_DATA* keyOctets, CSSM_DATA* out) {
  if (password == nullptr || !filled(keyOctets) || out == nullptr) return T_ERR_KEY_INPUT;
  CSSM_DATA salt{0, nullptr};
  int rc = T_GenerateRandom(ctx, T_RANDOM_MD5, 8, &salt);
  if (rc != T_OK) return rc;
  asn1::PBEParameter params{asn1::OctetString(salt.Data, salt.Data + salt.Length),
                            asn1::Integer::from_int64(T_P12_ITERATIONS)};
  wipe_free(ctx, &salt);
  asn1::Any encodedParams;
  rc = encode_der(ctx, params, encodedParams.encoding);
  if (rc != T_OK) return rc;
  SecretBytes key(16);
  SecretBytes iv(16);
  if (!derive(password, params.salt, T_P12_ITERATIONS, key, iv)) return T_ERR_KEY_DERIVE;
  const T_CIPHER_PARAM cp = cbc(T_CIPHER_SEED, key, iv);
  CSSM_DATA encrypted{0, nullptr};
  rc = T_SymmetricEncrypt(ctx, &cp, keyOctets, &encrypted);
  if (rc != T_OK) return rc == T_ERR_MEMORY ? rc : T_ERR_BLOCK_ENCRYPT;
  const T_MEDIA_NODE* flags = T_GetMediaList(ctx);
  const bool p12Flag = flags != nullptr && flags->p12KeyFlag == 1;
  asn1::EncryptedPrivateKeyInfo epki;
  epki.encryptionAlgorithm = {
      p12Flag ? asn1::Oid(oids::kSeedP12) : asn1::Oid(oids::kSeedCbcWithSha1),
      std::move(encodedParams)};
  epki.encryptedData.assign(encrypted.Data, encrypted.Data + encrypted.Length);
  wipe_free(ctx, &encrypted);
  std::vector<uint8_t> der;
  rc = encode_der(ctx, epki, der);
  return rc == T_OK ? give(ctx, der, out) : rc;
}

}  // namespace

}  // namespace tk::keys

int TI_P12_DecryptShroudedKey(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                              const CSSM_DATA* shrouded, CSSM_DATA* plain) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  (void)world;
  const int rc =
      TI_Guarded([&] { return tk::keys::decrypt_shrouded(ctx, password, shrouded, plain); });
  return TI_SetResult(ctx, rc);
}

int TI_GetPrivateKeyFromInfo(T_CONTEXT* ctx, const CSSM_DATA* info, CSSM_DATA* key) {
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  const int rc = TI_Guarded([&] { return tk::keys::private_key_of(ctx, info, key); });
  return TI_SetResult(ctx, rc);
}

int TI_P12_DecryptToPrivateKey(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                               const CSSM_DATA* shrouded, CSSM_DATA* key) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  CSSM_DATA plain{0, nullptr};
  int rc = TI_P12_DecryptShroudedKey(vctx, world, password, shrouded, &plain);
  if (rc == T_OK) rc = TI_GetPrivateKeyFromInfo(ctx, &plain, key);
  tk::keys::wipe_free(ctx, &plain);
  return rc;
}

int T_P12_DecryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* shrouded,
                            CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  tk::keys::WorkingWorld world(ctx);
  if (!world.ok()) return TI_SetResult(ctx, T_ERR_ASN1_INIT);
  return TI_P12_DecryptShroudedKey(ctx->verifyCtx, world.get(), password, shrouded, out);
}

int TI_P12_EncryptPrivateKey(T_VERIFY_CONTEXT* vctx, T_ASN1_WORLD* world, const char* password,
                             const CSSM_DATA* key, const CSSM_DATA* random, CSSM_DATA* out) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  (void)world;
  (void)random;
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  if (ctx->certMgrCtx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  const int rc = TI_Guarded([&] { return tk::keys::encrypt_p12(ctx, password, key, out); });
  return TI_SetResult(ctx, rc);
}
