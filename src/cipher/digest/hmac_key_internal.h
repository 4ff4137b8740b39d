// The key handling that every HMAC of the library shares (RFC 2104): the
// key block, the hash states after its inner and outer pads, and the outer
// hash over the inner digest. Written once for any hash that offers the
// members of HmacHash; the SHA-1, SHA-256 and MD5 adapters are below.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>

#include "cipher/digest/md5.h"
#include "cipher/digest/sha1.h"
#include "cipher/digest/sha256.h"
#include "plat/secure.h"

namespace cipher::hmac {

template <class H>
concept HmacHash = requires(typename H::Ctx* ctx, const uint8_t* in, uint8_t* out, uint32_t n) {
  { H::kBlock } -> std::convertible_to<uint32_t>;
  { H::kDigest } -> std::convertible_to<uint32_t>;
  H::init(ctx);
  H::update(ctx, in, n);
  H::final(ctx, out);
};

inline constexpr uint8_t kInnerPad = 0x36;
inline constexpr uint8_t kOuterPad = 0x5c;

// block = the key zero-filled to one hash block, or the key's digest
// zero-filled when the key is longer than a block. Returns the number of key
// bytes in the block.
template <HmacHash H>
uint32_t load_key_block(uint8_t (&block)[H::kBlock], const uint8_t* key, uint32_t length) {
  std::memset(block, 0, sizeof block);
  if (length > H::kBlock) {
    typename H::Ctx ctx;
    plat::WipeOnExit wipe(&ctx, sizeof ctx);
    H::init(&ctx);
    H::update(&ctx, key, length);
    H::final(&ctx, block);
    return H::kDigest;
  }
  if (length != 0) std::memcpy(block, key, length);
  return length;
}

// ctx = the hash state after absorbing the key block XOR pad.
template <HmacHash H>
void absorb_pad(typename H::Ctx* ctx, const uint8_t (&block)[H::kBlock], uint8_t pad) {
  uint8_t padded[H::kBlock];
  plat::WipeOnExit wipe(padded, sizeof padded);
  for (uint32_t i = 0; i < H::kBlock; ++i) padded[i] = block[i] ^ pad;
  H::init(ctx);
  H::update(ctx, padded, H::kBlock);
}

// The key block and both pad states of a key; returns the key length in the
// block.
template <HmacHash H>
uint32_t prepare_key(uint8_t (&block)[H::kBlock], const uint8_t* key, uint32_t length,
                     typename H::Ctx* inner, typename H::Ctx* outer) {
  const uint32_t inBlock = load_key_block<H>(block, key, length);
  absorb_pad<H>(inner, block, kInnerPad);
  absorb_pad<H>(outer, block, kOuterPad);
  return inBlock;
}

// out = H(outer pad || H(inner pad || message)): finishes the running inner
// hash (which is spent) and hashes its digest on a copy of the outer state,
// so the prepared outer state stays usable for the next message.
template <HmacHash H>
void finish(typename H::Ctx* inner, const typename H::Ctx& outer, uint8_t* out) {
  uint8_t innerDigest[H::kDigest];
  typename H::Ctx ctx = outer;
  plat::WipeOnExit wipeDigest(innerDigest, sizeof innerDigest);
  plat::WipeOnExit wipeCtx(&ctx, sizeof ctx);
  H::final(inner, innerDigest);
  H::update(&ctx, innerDigest, H::kDigest);
  H::final(&ctx, out);
}

// A hash as HMAC uses it, from its C functions.
template <class C, uint32_t Block, uint32_t Digest, void (*Init)(C*),
          void (*Update)(C*, const uint8_t*, uint32_t), void (*Final)(C*, uint8_t*)>
struct HashOf {
  using Ctx = C;
  static constexpr uint32_t kBlock = Block;
  static constexpr uint32_t kDigest = Digest;
  static void init(Ctx* c) { Init(c); }
  static void update(Ctx* c, const uint8_t* p, uint32_t n) { Update(c, p, n); }
  static void final(Ctx* c, uint8_t* out) { Final(c, out); }
};

using Sha1 =
    HashOf<SHA1_CTX, SHA1_BLOCK_SIZE, SHA1_DIGEST_SIZE, SHA1_Init, SHA1_Update, SHA1_Final>;
using Sha256 = HashOf<SHA256_CTX, SHA256_BLOCK_SIZE, SHA256_DIGEST_SIZE, SHA256_Init, SHA256_Update,
                      SHA256_Final>;
using Md5 = HashOf<MD5_CTX, MD5_BLOCK_SIZE, MD5_DIGEST_SIZE, MD5_Init, MD5_Update, MD5_Final>;

// Lengths of the C-style interfaces are signed: a negative one counts as 0.
constexpr uint32_t usable_length(int32_t length) {
  return length > 0 ? static_cast<uint32_t>(length) : 0;
}

}  // namespace cipher::hmac
