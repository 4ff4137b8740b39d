// The salt, key and IV of one protection operation.
#include <algorithm>
#include <cstring>

#include "env/alloc.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/random.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_tables_internal.h"

namespace {

using tk::keys::SecretBytes;

// A negative length is clamped to 0, since the conversion to uint32_t would turn -1 into
// 4294967295 bytes to wipe. The pointer is taken by reference so that the record does not keep a
// freed address.
void wipe_field(T_CONTEXT* ctx, uint8_t*& field, int length) {
  CSSM_DATA block{static_cast<uint32_t>(std::max(length, 0)), field};
  tk::keys::wipe_free(ctx, &block);
  field = nullptr;
}

// Moves a block into a record field (pointer and optional length); what
// the field held before is wiped and freed.
void keep(T_CONTEXT* ctx, CSSM_DATA& block, uint8_t*& field, int* length, int oldLength) {
  // The old length arrives by value, so it still describes the old block when the new length is
  // written below. Clearing the source block at the end leaves the record as the only owner.
  wipe_field(ctx, field, oldLength);
  field = block.Data;
  if (length != nullptr) *length = static_cast<int>(block.Length);
  block = CSSM_DATA{0, nullptr};
}

// Mode 1: the salt follows from password and key, so that the same key
// under the same password always gets the same salt.
int derive_salt(T_VERIFY_CONTEXT* vctx, T_PBE_PARAM& p, std::string_view password,
                std::span<const uint8_t> key) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  const auto pw = std::span(reinterpret_cast<const uint8_t*>(password.data()), password.size());
  CSSM_DATA salt{0, nullptr};
  // This code stands when the algorithm belongs to neither family.
  int rc = T_ERR_KEY_NO_DIGEST;
  if (const auto hashAlg = tk::keys::pbkdf1_digest(p.pbeAlg)) {
    // The digest input is the password followed directly by the key octets, with no separator or
    // length.
    SecretBytes joined(pw.begin(), pw.end());
    joined.insert(joined.end(), key.begin(), key.end());
    CSSM_DATA in{static_cast<uint32_t>(joined.size()), joined.data()};
    rc = T_Digest(ctx, *hashAlg, &in, &salt);
    // Cutting the length before keep makes the record's saltLength the shortened one. A 20-byte
    // digest with 8 bytes wanted leaves the first 8; a digest shorter than wanted stays whole.
    const auto wanted = static_cast<uint32_t>(tk::keys::derived_salt_length(p.pbeAlg));
    if (rc == T_OK) salt.Length = std::min(salt.Length, wanted);
  } else if (tk::keys::is_pbkdf2(p.pbeAlg)) {
    // One PBKDF2 round with the key octets in the salt's place. The result is keyLength bytes, so
    // the salt is 24 bytes for T_PBE2_SHA1_DESEDE as encrypt sets it up and 16 for
    // T_PBE2_SHA1_SEED.
    rc = TI_PBKDF2_HMAC_SHA1(vctx, static_cast<int>(pw.size()), pw.data(),
                             static_cast<int>(key.size()), key.data(), 1, p.keyLength, &salt);
  }
  if (rc == T_OK) keep(ctx, salt, p.salt, &p.saltLength, p.saltLength);
  return rc;
}

// One call yields both key and IV, so in either mode the record's IV is replaced by the derived
// one.
int prepare_pbkdf1(T_VERIFY_CONTEXT* vctx, T_PBE_PARAM& p, const char* password) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  const CSSM_DATA salt{static_cast<uint32_t>(std::max(p.saltLength, 0)), p.salt};
  CSSM_DATA key{0, nullptr};
  CSSM_DATA iv{0, nullptr};
  const int rc = TI_PBKDF1(vctx, password, &salt, p.iterations, p.pbeAlg, p.keyLength, &key, &iv);
  // Memory failure passes through unchanged; the other codes of TI_PBKDF1 are folded into
  // T_ERR_KEY_DERIVE, which is stored over the more specific one.
  if (rc == T_ERR_MEMORY) return rc;
  if (rc != T_OK) return TI_SetResult(ctx, T_ERR_KEY_DERIVE);
  // No length is written back for the key: keyLength is the caller's setting and already the size
  // asked for.
  keep(ctx, key, p.key, nullptr, p.keyLength);
  keep(ctx, iv, p.iv, &p.ivLength, p.ivLength);
  return T_OK;
}

int prepare_pbkdf2(T_VERIFY_CONTEXT* vctx, T_PBE_PARAM& p, std::string_view password) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  CSSM_DATA key{0, nullptr};
  // Only the SHA-256 value selects the other function; any other prf falls back to HMAC-SHA1.
  const auto derive = p.prf == T_PBE_PRF_HMAC_SHA256 ? TI_PBKDF2_HMAC_SHA256 : TI_PBKDF2_HMAC_SHA1;
  int rc = derive(vctx, static_cast<int>(password.size()),
                  reinterpret_cast<const uint8_t*>(password.data()), p.saltLength, p.salt,
                  p.iterations, p.keyLength, &key);
  if (rc != T_OK) return rc;
  keep(ctx, key, p.key, nullptr, p.keyLength);
  // When decrypting, the IV came with the stored parameters, and replacing it would spoil the
  // first plaintext block.
  if (p.mode != T_PBE_MODE_ENCRYPT) return T_OK;
  CSSM_DATA iv{0, nullptr};
  // Salt and key repeat when the same key is written again under the same password, so this IV is
  // what makes the two ciphertexts differ.
  rc = T_GenerateRandom(ctx, T_RANDOM_MD5,
                        static_cast<uint32_t>(tk::keys::random_iv_length(p.pbeAlg)), &iv);
  if (rc != T_OK) return TI_SetResult(ctx, rc);
  keep(ctx, iv, p.iv, &p.ivLength, p.ivLength);
  return T_OK;
}

int prepare(T_VERIFY_CONTEXT* vctx, T_PBE_PARAM* p, const char* password,
            const CSSM_DATA* keyOctets) {
  // keyLength is an input, so a record left at zero is refused here before any derivation.
  if (p == nullptr || password == nullptr || p->keyLength <= 0) return T_ERR_KEY_INPUT;
  const bool pbkdf1 = tk::keys::is_pbkdf1(p->pbeAlg);
  if (!pbkdf1 && !tk::keys::is_pbkdf2(p->pbeAlg)) return T_ERR_KEY_NO_DIGEST;
  // The salt has to be in the record before the key derivation below reads it. In decrypt mode
  // keyOctets is not looked at and may be null.
  if (p->mode == T_PBE_MODE_ENCRYPT) {
    if (!tk::keys::filled(keyOctets)) return T_ERR_KEY_INPUT;
    const int rc = derive_salt(vctx, *p, password, tk::keys::view(keyOctets));
    if (rc != T_OK) return rc;
  }
  return pbkdf1 ? prepare_pbkdf1(vctx, *p, password) : prepare_pbkdf2(vctx, *p, password);
}

}  // namespace

int TI_PBE_PrepareKey(T_VERIFY_CONTEXT* vctx, T_PBE_PARAM* param, const char* password,
                      const CSSM_DATA* keyOctets) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  const int rc = TI_Guarded([&] { return prepare(vctx, param, password, keyOctets); });
  return TI_SetResult(ctx, rc);
}

// The lengths are cleared after the wipes, which need them to know how much to erase. keyLength
// keeps the caller's value, while the pointers are null afterwards.
void TI_PBE_FreeParam(T_CONTEXT* ctx, T_PBE_PARAM* param) {
  if (param == nullptr) return;
  wipe_field(ctx, param->salt, param->saltLength);
  wipe_field(ctx, param->key, param->keyLength);
  wipe_field(ctx, param->iv, param->ivLength);
  param->saltLength = 0;
  param->ivLength = 0;
}
