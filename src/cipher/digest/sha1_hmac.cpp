#include "cipher/digest/sha1_hmac.h"

#include <cstring>

#include "plat/secure.h"

namespace {

uint32_t usable_length(int32_t length) { return length > 0 ? static_cast<uint32_t>(length) : 0; }

// ctx = SHA-1 state after absorbing the key block XOR pad.
void absorb_padded_key(SHA1_CTX* ctx, const uint8_t (&keyBlock)[SHA1_BLOCK_SIZE], uint8_t pad) {
  uint8_t padded[SHA1_BLOCK_SIZE];
  plat::WipeOnExit wipe(padded, sizeof padded);
  for (uint32_t i = 0; i < SHA1_BLOCK_SIZE; ++i) padded[i] = keyBlock[i] ^ pad;
  SHA1_Init(ctx);
  SHA1_Update(ctx, padded, SHA1_BLOCK_SIZE);
}

}  // namespace

void SHA1_HMACInit(SHA1_HMAC_CTX* ctx, const uint8_t* key, int32_t keyLength) {
  const uint32_t length = usable_length(keyLength);
  std::memset(ctx->keyBlock, 0, sizeof ctx->keyBlock);
  if (length > SHA1_BLOCK_SIZE) {
    SHA1_Digest(ctx->keyBlock, key, length);
    ctx->keyLength = SHA1_DIGEST_SIZE;
  } else {
    if (length != 0) std::memcpy(ctx->keyBlock, key, length);
    ctx->keyLength = static_cast<int32_t>(length);
  }
  absorb_padded_key(&ctx->inner, ctx->keyBlock, 0x36);
  absorb_padded_key(&ctx->outer, ctx->keyBlock, 0x5c);
}

void SHA1_HMACUpdate(SHA1_HMAC_CTX* ctx, const uint8_t* data, int32_t length) {
  SHA1_Update(&ctx->inner, data, usable_length(length));
}

void SHA1_HMACFinal(SHA1_HMAC_CTX* ctx, uint8_t out[SHA1_DIGEST_SIZE]) {
  uint8_t innerDigest[SHA1_DIGEST_SIZE];
  plat::WipeOnExit wipe(innerDigest, sizeof innerDigest);
  SHA1_Final(&ctx->inner, innerDigest);
  SHA1_Update(&ctx->outer, innerDigest, SHA1_DIGEST_SIZE);
  SHA1_Final(&ctx->outer, out);
}

void SHA1_HMAC(const uint8_t* data, int32_t length, const uint8_t* key, int32_t keyLength,
               uint8_t out[SHA1_DIGEST_SIZE]) {
  SHA1_HMAC_CTX ctx;
  plat::WipeOnExit wipe(&ctx, sizeof ctx);
  SHA1_HMACInit(&ctx, key, keyLength);
  SHA1_HMACUpdate(&ctx, data, length);
  SHA1_HMACFinal(&ctx, out);
}
