/*
 * Computes HMAC-SHA1 with two SHA-1 states: Init prepares both from the key, Update feeds the
 * message to the inner one only, and Final combines them into the MAC.
 */
#include "cipher/digest/sha1_hmac.h"

#include "cipher/digest/hmac_key_internal.h"
#include "plat/secure.h"

namespace hmac = cipher::hmac;

void SHA1_HMACInit(SHA1_HMAC_CTX* ctx, const uint8_t* key, int32_t keyLength) {
  // Stores the length of the key as used: an 80-byte key leaves 20 here.
  ctx->keyLength = static_cast<int32_t>(hmac::prepare_key<hmac::Sha1>(
      ctx->keyBlock, key, hmac::usable_length(keyLength), &ctx->inner, &ctx->outer));
}

void SHA1_HMACUpdate(SHA1_HMAC_CTX* ctx, const uint8_t* data, int32_t length) {
  SHA1_Update(&ctx->inner, data, hmac::usable_length(length));
}

void SHA1_HMACFinal(SHA1_HMAC_CTX* ctx, uint8_t out[SHA1_DIGEST_SIZE]) {
  hmac::finish<hmac::Sha1>(&ctx->inner, ctx->outer, out);
}

void SHA1_HMAC(const uint8_t* data, int32_t length, const uint8_t* key, int32_t keyLength,
               uint8_t out[SHA1_DIGEST_SIZE]) {
  SHA1_HMAC_CTX ctx;
  // Set up before the key enters ctx.
  plat::WipeOnExit wipe(&ctx, sizeof ctx);
  SHA1_HMACInit(&ctx, key, keyLength);
  SHA1_HMACUpdate(&ctx, data, length);
  SHA1_HMACFinal(&ctx, out);
}
