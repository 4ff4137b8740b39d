// CBC encryption of a key's plaintext with PKCS#5 padding, and its inverse.
#include <cstring>

#include "foundation/facade/padding.h"
#include "foundation/facade/symmetric.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_tables_internal.h"

namespace {

using tk::keys::SecretBytes;

// The IV comes as a separate argument so that TI_PBE_DecryptFixedIv can replace the record's own.
// Key and IV are borrowed, so the record must outlive the cipher call.
T_CIPHER_PARAM cipher_param(const tk::keys::PbeCipher& c, const T_PBE_PARAM& p, const uint8_t* iv,
                            int ivLength) {
  T_CIPHER_PARAM cp{};
  cp.algorithm = c.cipher;
  cp.mode = T_MODE_CBC;
  cp.keyLength = p.keyLength;
  cp.key = p.key;
  cp.ivLength = ivLength;
  cp.iv = iv;
  return cp;
}

int pad_and_encrypt(T_CONTEXT* ctx, const T_PBE_PARAM* p, const CSSM_DATA* plain, CSSM_DATA* out) {
  // An empty plaintext is allowed, even with null data: padding turns it into one full block.
  if (p == nullptr || out == nullptr || plain == nullptr || (plain->Length > 0 && !plain->Data))
    return T_ERR_KEY_INPUT;
  const auto c = tk::keys::pbe_cipher(p->pbeAlg);
  if (!c) return T_ERR_UNKNOWN_ALGORITHM;
  // Padding grows the buffer, so it works on a secret copy and leaves the caller's bytes alone.
  // With 16-byte blocks, 20 bytes get 12 bytes of value 12 and become 32.
  SecretBytes padded = tk::keys::secret_copy(tk::keys::view(plain));
  facade::pad(padded, static_cast<std::size_t>(c->blockSize));
  const T_CIPHER_PARAM cp = cipher_param(*c, *p, p->iv, p->ivLength);
  CSSM_DATA in{static_cast<uint32_t>(padded.size()), padded.data()};
  // The padding is already in place; a service that pads would add a second one, and
  // decrypt_and_unpad removes just one.
  const int rc = T_BlockEncryptNoPad(ctx, &cp, &in, out);
  // Running out of memory says nothing about key or data, so it is not folded into the encryption
  // error.
  if (rc == T_ERR_MEMORY) return rc;
  return rc == T_OK ? T_OK : T_ERR_BLOCK_ENCRYPT;
}

// The plaintext of the cipher step without its padding, which is removed
// exactly once: by the cipher step where it does so, else here.
int decrypt_and_unpad(T_CONTEXT* ctx, const T_PBE_PARAM* p, const CSSM_DATA* cipherText,
                      const uint8_t* iv, int ivLength, CSSM_DATA* out) {
  // Unlike the plaintext above, the ciphertext may not be empty, since padded data has at least
  // one block.
  if (p == nullptr || out == nullptr || !tk::keys::filled(cipherText)) return T_ERR_KEY_INPUT;
  const auto c = tk::keys::pbe_cipher(p->pbeAlg);
  if (!c) return T_ERR_UNKNOWN_ALGORITHM;
  const T_CIPHER_PARAM cp = cipher_param(*c, *p, iv, ivLength);
  CSSM_DATA plain{0, nullptr};
  // AES (other writers' keys, read only) has no unpadded service; its
  // padded one checks and removes the padding.
  int rc = c->cipher == T_CIPHER_AES ? T_SymmetricDecrypt(ctx, &cp, cipherText, &plain)
                                     : T_BlockDecryptNoPad(ctx, &cp, cipherText, &plain);
  if (rc == T_ERR_MEMORY) return rc;
  if (rc != T_OK) return T_ERR_BLOCK_DECRYPT;
  // A view into plain, not a copy, so plain must not be freed before kept has been delivered.
  std::span<const uint8_t> kept = tk::keys::view(&plain);
  if (!c->unpadsItself) {
    // Checks the padding as well as measuring it: 32 bytes ending in twelve bytes of value 12 keep
    // 20. No value means malformed padding; rc then turns into the decryption error, and the code
    // goes on so that plain is still wiped.
    const auto n = facade::unpadded_length(kept, static_cast<std::size_t>(c->blockSize));
    kept = n ? kept.first(*n) : std::span<const uint8_t>();
    if (!n) rc = T_ERR_BLOCK_DECRYPT;
  }
  // out is filled only after the padding has passed, so wrongly decrypted bytes do not reach the
  // caller.
  if (rc == T_OK) rc = tk::keys::give(ctx, kept, out);
  tk::keys::wipe_free(ctx, &plain);
  return rc;
}

}  // namespace

int TI_PBE_PadAndEncrypt(T_VERIFY_CONTEXT* vctx, const T_PBE_PARAM* param, const CSSM_DATA* plain,
                         CSSM_DATA* out) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  const int rc = TI_Guarded([&] { return pad_and_encrypt(ctx, param, plain, out); });
  return TI_SetResult(ctx, rc);
}

int TI_PBE_DecryptAndUnpad(T_VERIFY_CONTEXT* vctx, const T_PBE_PARAM* param,
                           const CSSM_DATA* cipherText, CSSM_DATA* out) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  const int rc = TI_Guarded([&] {
    // The record is read here, before decrypt_and_unpad can reject a null one, hence the tests;
    // the null itself is reported there.
    return decrypt_and_unpad(ctx, param, cipherText, param != nullptr ? param->iv : nullptr,
                             param != nullptr ? param->ivLength : 0, out);
  });
  return TI_SetResult(ctx, rc);
}

int TI_PBE_DecryptFixedIv(T_VERIFY_CONTEXT* vctx, const T_PBE_PARAM* param,
                          const CSSM_DATA* cipherText, CSSM_DATA* out) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  // The sizeof counts the terminating zero of the character array, which is no part of the IV.
  static constexpr int kFixedIvLength = sizeof T_PBE_FIXED_IV - 1;
  const auto* fixedIv = reinterpret_cast<const uint8_t*>(T_PBE_FIXED_IV);
  // Only the IV is replaced: key and algorithm still come from param, and any IV in it is ignored.
  const int rc = TI_Guarded(
      [&] { return decrypt_and_unpad(ctx, param, cipherText, fixedIv, kFixedIvLength, out); });
  return TI_SetResult(ctx, rc);
}
