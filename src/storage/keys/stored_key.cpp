// Opening a key as it is stored on a medium.
#include <string>

#include "foundation/asn1/codec.h"
#include "storage/config/ca_list.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_keys.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/keys/pbe_private_key.h"
#include "storage/keys/private_key_info_internal.h"
#include "storage/keys/stored_key_internal.h"

namespace tk::keys {

namespace {

void set_p12_flag(T_CONTEXT* ctx, int value) {
  const int saved = ctx->lastError;
  if (T_MEDIA_NODE* first = T_GetMediaList(ctx)) first->p12KeyFlag = value;
  ctx->lastError = saved;
}

// True when the bytes are exactly one DER element (tag, definite length and
// content), as the key octets this toolkit writes in the PKCS#12 manner are.
bool is_one_element(std::span<const uint8_t> b) {
  if (b.size() < 2 || (b[0] & 0x1f) == 0x1f) return false;
  std::size_t length = b[1];
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t n = length & 0x7f;
    if (n == 0 || n > 4 || b.size() < 2 + n) return false;
    length = 0;
    for (std::size_t i = 0; i < n; ++i) length = (length << 8) | b[2 + i];
    header += n;
  }
  return b.size() - header == length;
}

// The plaintext of a key in the PKCS#12 manner: a PrivateKeyInfo (as other
// PKCS#12 writers make it) gives its key octets, R and the recorded
// algorithm; key octets as this toolkit writes them are kept as they are.
// Anything else is what a wrong password decrypts to.
int deliver_p12_plaintext(T_CONTEXT* ctx, std::span<const uint8_t> plain, CSSM_DATA* key,
                          CSSM_DATA* random) {
  asn1::PrivateKeyInfo info;
  if (decode_private_key_info(ctx, plain, info) != T_OK)
    return is_one_element(plain) ? give(ctx, plain, key) : T_ERR_KEY_PASSWORD;
  WorkingWorld world(ctx);
  if (!world.ok()) return T_ERR_ASN1_INIT;
  record_key_algorithm(ctx->verifyCtx, world.get(), info.privateKeyAlgorithm);
  SecretBytes r;
  const bool hasRandom = random != nullptr && random_of(info, r);
  int rc = give(ctx, info.privateKey, key);
  if (rc == T_OK && hasRandom) {
    rc = give(ctx, r, random);
    if (rc != T_OK) wipe_free(ctx, key);
  }
  return rc;
}

}  // namespace

int open_p12_key(T_CONTEXT* ctx, const char* password, const CSSM_DATA* stored, CSSM_DATA* key,
                 CSSM_DATA* random) {
  set_p12_flag(ctx, 1);
  CSSM_DATA plain{0, nullptr};
  int rc = T_P12_DecryptPrivateKey(ctx, password, stored, &plain);
  if (rc == T_OK) rc = deliver_p12_plaintext(ctx, view(&plain), key, random);
  wipe_free(ctx, &plain);
  if (rc == T_OK || rc == T_ERR_MEMORY || rc == T_ERR_ASN1_INIT) return rc;
  // A shrouded key that fails to open is a wrong password to the user,
  // whatever step noticed it.
  return T_ERR_KEY_PASSWORD;
}

int decode_stored_key(T_CONTEXT* ctx, const CSSM_DATA* stored, int fail_code,
                      asn1::EncryptedPrivateKeyInfo& out) {
  std::string diag;
  auto decoded = asn1::decode<asn1::EncryptedPrivateKeyInfo>(view(stored), nullptr, &diag);
  if (decoded == nullptr) {
    set_detail_text(ctx, diag);
    return fail_code;
  }
  out = std::move(*decoded);
  return T_OK;
}

int open_stored_key(T_CONTEXT* ctx, const char* password, const CSSM_DATA* stored,
                    const asn1::EncryptedPrivateKeyInfo& epki, CSSM_DATA* key, CSSM_DATA* random) {
  if (oids::is_p12_key(epki.encryptionAlgorithm.algorithm))
    return open_p12_key(ctx, password, stored, key, random);
  set_p12_flag(ctx, 0);
  return T_PBE_DecryptPrivateKey(ctx, password, stored, key, random);
}

}  // namespace tk::keys
