// RSA key components in and out of their DER forms.
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "env/alloc.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/secret_bytes_internal.h"
#include "pubkey/mp/mp_int.h"

namespace {

using facade::has_bytes;

// The component's octets (none for zero) in a new block.
int deliver_member(T_CONTEXT* ctx, const MP_INT& value, CSSM_DATA* out) {
  // Room for four octets per unit of capacity plus one, so a capacity of 64 gives 257 and a
  // capacity of 0 still gives a buffer. Private members pass through here too, hence a buffer that
  // is wiped.
  facade::SecretBytes octets(4 * static_cast<std::size_t>(value.capacity) + 1);
  const int32_t n = MP_ToOctets(octets.data(), &value);
  if (n < 0) return T_ERR_CRYPTO_INPUT;
  return facade::deliver(ctx, std::span<const uint8_t>(octets).first(static_cast<std::size_t>(n)),
                         out);
}

// A new block and its length in the pointer-and-int form.
int deliver_raw(T_CONTEXT* ctx, const MP_INT& value, uint8_t** out, int* length) {
  CSSM_DATA block{0, nullptr};
  const int rc = deliver_member(ctx, value, &block);
  // The caller's pointer and length are written only after success, so the null and 0 it set
  // beforehand still stand when this returns an error.
  if (rc != T_OK) return rc;
  *out = block.Data;
  *length = static_cast<int>(block.Length);
  return T_OK;
}

// Takes back outputs that were already delivered. Each is cleared after its block is freed, so the
// caller is not left with a pointer to freed memory. The entries must not be null.
void free_all(T_CONTEXT* ctx, std::span<CSSM_DATA* const> outs) {
  for (CSSM_DATA* out : outs) {
    T_Free(ctx, out->Data);
    facade::clear(out);
  }
}

// Needs eight non-null, already emptied outputs; T_GetRSAPrivateKeyParts sees to both before it
// calls.
int private_parts(T_CONTEXT* ctx, const CSSM_DATA& der, std::span<CSSM_DATA* const> outs) {
  facade::RsaRecord record;
  if (!record.decode_private(der)) return T_ERR_CRYPTO_INPUT;
  const RSA_KEY& key = *record.get();
  // Members and outputs are paired by index alone, so this order must stay the same as that of
  // outs in T_GetRSAPrivateKeyParts.
  const std::array<const MP_INT*, 8> members = {&key.n, &key.e,  &key.d,  &key.p,
                                                &key.q, &key.dP, &key.dQ, &key.qInv};
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (const int rc = deliver_member(ctx, *members[i], outs[i]); rc != T_OK) {
      // Only the outputs before i hold blocks at this point. If d fails, i is 2 and the blocks of
      // n and e are freed.
      free_all(ctx, outs.first(i));
      return rc;
    }
  }
  return T_OK;
}

}  // namespace

int T_GetRSAPublicKeyParts(T_CONTEXT* ctx, const uint8_t* der, int length, uint8_t** exponent,
                           int* exponentLength, uint8_t** modulus, int* modulusLength) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // The length is signed, so zero and negative values are stopped before the cast to uint32_t
  // below, where -1 would become 4294967295.
  if (der == nullptr || length <= 0 || exponent == nullptr || exponentLength == nullptr ||
      modulus == nullptr || modulusLength == nullptr) {
    return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  }
  *exponent = *modulus = nullptr;
  *exponentLength = *modulusLength = 0;
  return TI_SetResult(
      ctx, facade::guarded([&] {
        facade::RsaRecord record;
        const CSSM_DATA data{static_cast<uint32_t>(length), const_cast<uint8_t*>(der)};
        if (!record.decode_public(data)) return T_ERR_CRYPTO_INPUT;
        if (const int rc = deliver_raw(ctx, record.get()->e, exponent, exponentLength);
            rc != T_OK) {
          return rc;
        }
        // The exponent has been delivered by now. When the modulus returns an error, the
        // exponent's block is freed and its pointer and length are reset, so the caller is not
        // handed half a key.
        if (const int rc = deliver_raw(ctx, record.get()->n, modulus, modulusLength); rc != T_OK) {
          T_Free(ctx, *exponent);
          *exponent = nullptr;
          *exponentLength = 0;
          return rc;
        }
        return T_OK;
      }));
}

int T_MakeRSAPublicKey(T_CONTEXT* ctx, const uint8_t* exponent, uint16_t exponentLength,
                       const uint8_t* modulus, uint16_t modulusLength, uint8_t** der,
                       int* derLength) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (exponent == nullptr || exponentLength == 0 || modulus == nullptr || modulusLength == 0 ||
      der == nullptr || derLength == nullptr) {
    return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  }
  *der = nullptr;
  *derLength = 0;
  return TI_SetResult(ctx, facade::guarded([&] {
                        facade::RsaRecord record;
                        RSA_KEY* key = record.get();
                        // MP_FromOctets reports success as 1, unlike the facade's own functions,
                        // where success is T_OK. Testing these calls against T_OK would turn the
                        // result round.
                        if (MP_FromOctets(&key->e, exponent, exponentLength) != 1 ||
                            MP_FromOctets(&key->n, modulus, modulusLength) != 1) {
                          return T_ERR_CRYPTO_INPUT;
                        }
                        // The size is asked for first, so that the buffer is exactly as long as
                        // the encoding. An encoder that then reports a different count is refused,
                        // and nothing is delivered.
                        const int32_t size = RSA_PublicKeySize(key);
                        if (size <= 0) return T_ERR_CRYPTO_INPUT;
                        std::vector<uint8_t> encoding(static_cast<std::size_t>(size));
                        if (RSA_EncodePublicKey(key, encoding.data()) != size)
                          return T_ERR_CRYPTO_INPUT;
                        // The block is delivered to a local first because the caller takes a
                        // pointer and an int; *der stays null if the copy fails.
                        CSSM_DATA block{0, nullptr};
                        if (const int rc = facade::deliver(ctx, encoding, &block); rc != T_OK)
                          return rc;
                        *der = block.Data;
                        *derLength = static_cast<int>(block.Length);
                        return T_OK;
                      }));
}

int T_GetRSAPrivateKeyParts(T_CONTEXT* ctx, const CSSM_DATA* der, CSSM_DATA* n, CSSM_DATA* e,
                            CSSM_DATA* d, CSSM_DATA* p, CSSM_DATA* q, CSSM_DATA* dP, CSSM_DATA* dQ,
                            CSSM_DATA* qInv) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  const std::array<CSSM_DATA*, 8> outs = {n, e, d, p, q, dP, dQ, qInv};
  // clear accepts null, so this can run before the null check below, and the outputs that are
  // present are emptied even when the call is refused. As a consequence der must not be one of the
  // outputs.
  for (CSSM_DATA* out : outs) facade::clear(out);
  // All eight outputs are required: a single null pointer refuses the whole call, even if the
  // caller has no use for that component.
  if (!has_bytes(der) || std::find(outs.begin(), outs.end(), nullptr) != outs.end()) {
    return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  }
  return TI_SetResult(ctx, facade::guarded([&] { return private_parts(ctx, *der, outs); }));
}
