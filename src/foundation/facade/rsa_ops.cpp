// The RSA operations of the public-key facade over the service layer's RSA
// adapters. The work area is the key's modulus length, whatever the size.
#include <span>

#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/secret_bytes_internal.h"
#include "pubkey/csp/rsa_adapters.h"

namespace {

using facade::has_bytes;

// The half of the key pair a record holds. It picks the decoder, so it must agree with the adapter
// that op calls.
enum class Half { kPublic, kPrivate };

// The modulus length of the key, 0 when it does not decode.
std::size_t modulus_octets(const CSSM_DATA& key, Half half) {
  // The decoded record serves only to measure the modulus and is dropped on return; the operation
  // itself works from facade::key_record over the same key.
  facade::RsaRecord record;
  const bool decoded =
      half == Half::kPublic ? record.decode_public(key) : record.decode_private(key);
  return decoded ? record.modulus_octets() : 0;
}

// Runs one operation, op(key record, input length, area) -> output length
// or -1, into a work area of k octets (the area's size); failure is the
// operation's code.
template <class Operation>
int rsa_operation(T_CONTEXT* ctx, const CSSM_DATA* key, const CSSM_DATA* in, CSSM_DATA* out,
                  Half half, int failure, Operation op) {
  // Without a context there is nowhere to store a code, so this one is returned bare, while the
  // later results go through TI_SetResult.
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // The output is emptied before key and in are looked at, so out must not be the same CSSM_DATA
  // as either of them: its bytes would be gone before the operation reads them.
  facade::clear(out);
  if (!has_bytes(key) || !has_bytes(in) || out == nullptr) return TI_SetResult(ctx, T_ERR_INPUT);
  return TI_SetResult(
      ctx, facade::guarded([&] {
        const std::size_t k = modulus_octets(*key, half);
        // The adapters take the input length as int32_t. A longer input is refused here, because
        // the cast below could turn it negative.
        if (k == 0 || in->Length > INT32_MAX) return failure;
        // For a 2048-bit modulus k is 256, so op gets 256 bytes to write to. If it then reports
        // 20, only the first 20 are copied to the caller, and the area is wiped when it goes out
        // of scope.
        facade::SecretBytes area(k);
        const CSSM_KEY record = facade::key_record(*key);
        const int32_t n = op(&record, static_cast<int32_t>(in->Length), std::span<uint8_t>(area));
        // Both op's -1 and a count beyond the area end as the caller's failure code. The upper
        // bound also keeps first(n) below within the span, which it requires.
        if (n < 0 || static_cast<std::size_t>(n) > k) return failure;
        return facade::deliver(
            ctx, std::span<const uint8_t>(area).first(static_cast<std::size_t>(n)), out);
      }));
}

using Adapter = int (*)(const CSSM_KEY*, const uint8_t*, uint8_t*, int32_t, int32_t*);

// An adapter that reports through its length word.
template <Adapter adapter>
int32_t through_length_word(const CSSM_KEY* key, const uint8_t* in, int32_t inLen, uint8_t* area) {
  // Starting at -1 means that an adapter which answers 0 but leaves the length word alone still
  // counts as failed.
  int32_t outLen = -1;
  if (adapter(key, in, area, inLen, &outLen) != 0) return -1;
  return outLen;
}

using OaepAdapter = int (*)(const CSSM_KEY*, const uint8_t*, uint8_t*, int32_t, const uint8_t*,
                            int32_t, int32_t*);

// An OAEP adapter with the encoding parameters P (none for a null or empty
// buffer).
template <OaepAdapter adapter>
int32_t through_oaep(const CSSM_KEY* key, const uint8_t* in, int32_t inLen, uint8_t* area,
                     const CSSM_DATA* params) {
  const bool withParams = has_bytes(params) && params->Length <= INT32_MAX;
  const uint8_t* p = withParams ? params->Data : nullptr;
  const auto pLen = withParams ? static_cast<int32_t>(params->Length) : 0;
  // As in through_length_word, -1 stands until the adapter writes a length.
  int32_t outLen = -1;
  if (adapter(key, in, area, inLen, p, pLen, &outLen) != 0) return -1;
  return outLen;
}

}  // namespace

int TI_RSA_PrivateEncrypt(T_CONTEXT* ctx, const CSSM_DATA* privateKey, const CSSM_DATA* in,
                          CSSM_DATA* out) {
  return rsa_operation(ctx, privateKey, in, out, Half::kPrivate, T_ERR_PRIVATE_ENCRYPT,
                       [&](const CSSM_KEY* key, int32_t inLen, std::span<uint8_t> area) -> int32_t {
                         // The result takes up the whole modulus length, so no length word is
                         // passed and the area's size is reported instead: 256 bytes for a
                         // 2048-bit key, however short the input.
                         if (RSA_PrivateEncrypt(key, in->Data, area.data(), inLen, nullptr) != 0) {
                           return -1;
                         }
                         return static_cast<int32_t>(area.size());
                       });
}

int T_RSA_PrivateDecrypt(T_CONTEXT* ctx, const CSSM_DATA* privateKey, const CSSM_DATA* in,
                         CSSM_DATA* out) {
  return rsa_operation(ctx, privateKey, in, out, Half::kPrivate, T_ERR_PRIVATE_DECRYPT,
                       [&](const CSSM_KEY* key, int32_t inLen, std::span<uint8_t> area) {
                         // The recovered text can be shorter than the modulus, so its length has
                         // to come from the adapter's length word and not from the area's size.
                         return through_length_word<RSA_PrivateDecrypt>(key, in->Data, inLen,
                                                                        area.data());
                       });
}

int T_RSA_PublicEncrypt(T_CONTEXT* ctx, const CSSM_DATA* publicKey, const CSSM_DATA* in,
                        CSSM_DATA* out, int mode) {
  return rsa_operation(
      ctx, publicKey, in, out, Half::kPublic, T_ERR_PUBLIC_ENCRYPT,
      [&](const CSSM_KEY* key, int32_t inLen, std::span<uint8_t> area) -> int32_t {
        // The mode picks between two adapters, and any value but 2 or 1 gives -1, which
        // rsa_operation turns into T_ERR_PUBLIC_ENCRYPT. It is looked at last, so a call with an
        // empty key and a wrong mode reports T_ERR_INPUT.
        if (mode == 2) {
          return through_length_word<RSA_PublicEncrypt>(key, in->Data, inLen, area.data());
        }
        if (mode == 1) {
          return through_length_word<RSA_PublicEncryptType1>(key, in->Data, inLen, area.data());
        }
        return -1;
      });
}

int TI_RSA_PublicDecrypt(T_CONTEXT* ctx, const CSSM_DATA* publicKey, const CSSM_DATA* signature,
                         CSSM_DATA* out) {
  // This only opens the block and returns what was in it. Nothing is compared here, so a caller
  // that wants a verdict on the signature must match the result itself, as rsa_verify_digest_info
  // does.
  return rsa_operation(ctx, publicKey, signature, out, Half::kPublic, T_ERR_PUBLIC_DECRYPT,
                       [&](const CSSM_KEY* key, int32_t inLen, std::span<uint8_t> area) {
                         return through_length_word<RSA_PublicDecrypt>(key, signature->Data, inLen,
                                                                       area.data());
                       });
}

int T_RSA_OAEPEncrypt(T_CONTEXT* ctx, const CSSM_DATA* publicKey, const CSSM_DATA* in,
                      const CSSM_DATA* encodingParams, CSSM_DATA* out) {
  // OAEP binds the encoding parameters into the padding, so T_RSA_OAEPDecrypt needs the same ones
  // to open the result. Null or empty parameters reach the adapter as a null pointer with length
  // 0.
  return rsa_operation(ctx, publicKey, in, out, Half::kPublic, T_ERR_PUBLIC_ENCRYPT,
                       [&](const CSSM_KEY* key, int32_t inLen, std::span<uint8_t> area) {
                         return through_oaep<RSA_OAEPEncrypt>(key, in->Data, inLen, area.data(),
                                                              encodingParams);
                       });
}

int T_RSA_OAEPDecrypt(T_CONTEXT* ctx, const CSSM_DATA* privateKey, const CSSM_DATA* in,
                      const CSSM_DATA* encodingParams, CSSM_DATA* out) {
  // Whatever makes the adapter fail, the caller gets the single code T_ERR_PRIVATE_DECRYPT. OAEP
  // expects decryption errors to look alike, so keep the causes from being told apart here.
  return rsa_operation(ctx, privateKey, in, out, Half::kPrivate, T_ERR_PRIVATE_DECRYPT,
                       [&](const CSSM_KEY* key, int32_t inLen, std::span<uint8_t> area) {
                         return through_oaep<RSA_OAEPDecrypt>(key, in->Data, inLen, area.data(),
                                                              encodingParams);
                       });
}
