// Elliptic-curve encryption of the public-key facade.
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/secret_bytes_internal.h"
#include "pubkey/ec/ec_encrypt.h"

namespace {

using facade::has_bytes;

enum class Direction { kEncrypt, kDecrypt };

// Every failure before delivery gives the one code of its direction, whether the curve, the
// lengths or the operation is at fault.
int ec_crypt(T_CONTEXT* ctx, Direction direction, int curve, const CSSM_DATA& key,
             const CSSM_DATA& in, CSSM_DATA* out) {
  const int failure =
      direction == Direction::kEncrypt ? T_ERR_PUBLIC_ENCRYPT : T_ERR_PRIVATE_DECRYPT;
  EC_PARAMS params;
  if (EC_GetCurveParams(curve, &params) != 0) return failure;
  // The length is signed and 64 bits wide, so a negative answer and one too large for the 32-bit
  // Length field are both caught before the buffer is made.
  const int64_t room = direction == Direction::kEncrypt ? EC_CiphertextLength(&params, in.Length)
                                                        : EC_PlaintextLength(&params, &in);
  if (room < 0 || room > UINT32_MAX) return failure;
  facade::SecretBytes area(static_cast<std::size_t>(room));
  // Length goes in as the room and comes back as the octets written; only that many are delivered.
  EC_OCTETS result{static_cast<uint32_t>(area.size()), area.data()};
  const int rc = direction == Direction::kEncrypt ? EC_Encrypt(curve, &params, &result, &in, &key)
                                                  : EC_Decrypt(curve, &params, &result, &in, &key);
  // These two calls report success with 1, whereas EC_GetCurveParams does so with 0. The reported
  // length is checked before it is used to cut the span.
  if (rc != 1 || result.Length > area.size()) return failure;
  return facade::deliver(ctx, std::span<const uint8_t>(area).first(result.Length), out);
}

int run(T_CONTEXT* ctx, Direction direction, int curve, const CSSM_DATA* key, const CSSM_DATA* in,
        CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // Emptied ahead of the input checks, so a refused call leaves no old result behind.
  facade::clear(out);
  if (!has_bytes(key) || !has_bytes(in) || out == nullptr) {
    return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  }
  return TI_SetResult(
      ctx, facade::guarded([&] { return ec_crypt(ctx, direction, curve, *key, *in, out); }));
}

}  // namespace

// A failure of the encryption itself is stored as 30028.
int T_EC_Encrypt(T_CONTEXT* ctx, int curve, const CSSM_DATA* publicKey, const CSSM_DATA* in,
                 CSSM_DATA* out) {
  return run(ctx, Direction::kEncrypt, curve, publicKey, in, out);
}

// A failure of the decryption itself is stored as 30031.
int T_EC_Decrypt(T_CONTEXT* ctx, int curve, const CSSM_DATA* privateKey, const CSSM_DATA* in,
                 CSSM_DATA* out) {
  return run(ctx, Direction::kDecrypt, curve, privateKey, in, out);
}
