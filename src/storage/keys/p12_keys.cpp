/*
 * Opens shrouded private keys and writes key files encrypted under a password. Opening decodes the
 * EncryptedPrivateKeyInfo, then branches on its algorithm OID: PBES2 goes to pbes2_decrypt, the
 * others through a table of ciphers to p12_decrypt. Its plaintext can go on to
 * TI_GetPrivateKeyFromInfo, which extracts the key octets. Writing runs the other way, from new
 * parameters through p12_encrypt to DER. The public functions check the context, do the work under
 * TI_Guarded and store the result in the context.
 */
#include "storage/keys/p12_keys.h"

#include <cstring>
#include <optional>

#include "foundation/facade/symmetric.h"
#include "storage/config/ca_list.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_cipher_internal.h"
#include "storage/keys/p12_kdf.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/keys/private_key_info_internal.h"

namespace tk::keys {

namespace {

// Binds an algorithm OID to the cipher, key length and IV length that p12_decrypt needs for it.
struct ShroudScheme {
  const asn1::OidLiteral& oid;
  P12Cipher cipher;
};

constexpr P12Cipher kP12Neat{T_CIPHER_NEAT, 16, 16};

// Several OIDs share one cipher, so an entry settles only how to decrypt, not what the plaintext
// holds.
constexpr ShroudScheme kShroudSchemes[] = {
    {oids::kSeedCbcWithSha1, kP12Seed}, {oids::kSeedP12, kP12Seed},
    {oids::kPbeSha3Des, kP12TripleDes}, {oids::kGpkiKey, kP12Neat},
    {oids::kNeatWithPbkdf2, kP12Neat},
};

// Compares whole OIDs; null means that no scheme matches.
const ShroudScheme* shroud_scheme(const asn1::Oid& algorithm) {
  for (const ShroudScheme& s : kShroudSchemes)
    if (algorithm == s.oid) return &s;
  return nullptr;
}

int decrypt_shrouded(T_CONTEXT* ctx, const char* password, const CSSM_DATA* shrouded,
                     CSSM_DATA* plain) {
  if (password == nullptr || !filled(shrouded) || plain == nullptr) return T_ERR_KEY_INPUT;
  std::string diag;
  auto epki = asn1::decode<asn1::EncryptedPrivateKeyInfo>(view(shrouded), nullptr, &diag);
  if (!epki) {
    // The decoder's diagnosis is kept as detail text, because the returned code alone does not
    // tell which part was malformed.
    set_detail_text(ctx, diag);
    return T_ERR_ASN1_DECODE;
  }
  // Other writers shroud under PBES2 (OpenSSL's default: AES-256 with
  // PBKDF2-HMAC-SHA256).
  if (epki->encryptionAlgorithm.algorithm == oids::kPbes2)
    return pbes2_decrypt(ctx->verifyCtx, password, epki->encryptionAlgorithm.parameters,
                         epki->encryptedData, plain);
  // PBES2 had to be sorted out first: it is not in this table, and its parameters are no
  // PBEParameter, which is what gets read next.
  const ShroudScheme* scheme = shroud_scheme(epki->encryptionAlgorithm.algorithm);
  if (scheme == nullptr) return T_ERR_UNKNOWN_ALGORITHM;
  StoredParams params;
  int rc = read_pbe_parameter(ctx, epki->encryptionAlgorithm.parameters, params);
  if (rc != T_OK) return rc;
  // Borrows the bytes of epki, which stays alive until p12_decrypt returns.
  CSSM_DATA in{static_cast<uint32_t>(epki->encryptedData.size()),
               const_cast<uint8_t*>(epki->encryptedData.data())};
  return p12_decrypt(ctx, scheme->cipher, password, params.salt, params.iterations, &in, plain);
}

int private_key_of(T_CONTEXT* ctx, const CSSM_DATA* info, CSSM_DATA* key) {
  if (!filled(info) || key == nullptr) return T_ERR_KEY_INPUT;
  WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  asn1::PrivateKeyInfo decoded;
  const int rc = decode_private_key_info(ctx, view(info), decoded);
  // give hands the octets to the caller, as decoded ends with this function.
  return rc == T_OK ? give(ctx, decoded.privateKey, key) : rc;
}

// The key file of the PKCS#12 manner.
int encrypt_p12(T_CONTEXT* ctx, const char* password, const CSSM_DATA* keyOctets, CSSM_DATA* out) {
  if (password == nullptr || !filled(keyOctets) || out == nullptr) return T_ERR_KEY_INPUT;
  asn1::PBEParameter params;
  asn1::Any encodedParams;
  int rc = new_pbe_parameter(ctx, T_P12_ITERATIONS, params, encodedParams);
  if (rc != T_OK) return rc;
  // This block belongs to this function until its bytes are copied into epki; then it is wiped and
  // freed.
  CSSM_DATA encrypted{0, nullptr};
  rc = p12_encrypt(ctx, kP12Seed, password, params, keyOctets, &encrypted);
  if (rc != T_OK) return rc;
  const T_MEDIA_NODE* flags = T_GetMediaList(ctx);
  // Without a media list the flag counts as unset. It changes only the OID written: both choices
  // map to kP12Seed in kShroudSchemes, so decrypt_shrouded opens either file alike.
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
  // With no context there is nowhere to store a result, so the code is only returned.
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
  // This call also rejects a vctx without an owner, so the next step runs only with a valid ctx.
  int rc = TI_P12_DecryptShroudedKey(vctx, world, password, shrouded, &plain);
  if (rc == T_OK) rc = TI_GetPrivateKeyFromInfo(ctx, &plain, key);
  // Runs on success and failure alike, so the decrypted PrivateKeyInfo does not stay in memory;
  // plain starts empty for the case that nothing was produced.
  tk::keys::wipe_free(ctx, &plain);
  return rc;
}

int T_P12_DecryptPrivateKey(T_CONTEXT* ctx, const char* password, const CSSM_DATA* shrouded,
                            CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  if (ctx->verifyCtx == nullptr) return TI_SetResult(ctx, T_ERR_KEY_NO_CONTEXT);
  // The world is a local object and must last until the call that uses it returns.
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
  // The key octets are encrypted without a PrivateKeyInfo around them, so a reader gets them back
  // directly and TI_GetPrivateKeyFromInfo does not apply.
  const int rc = TI_Guarded([&] { return tk::keys::encrypt_p12(ctx, password, key, out); });
  return TI_SetResult(ctx, rc);
}
