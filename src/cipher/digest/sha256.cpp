/*
 * Hashes bytes with SHA-256. Init sets the chaining value, Update and Final pass whole blocks to
 * compress_blocks, and that picks the x86 routine or the shared SHA-2 rounds set up by the traits
 * here. Both routes update the same eight words in place, so the choice does not affect the
 * digest.
 */
#include "cipher/digest/sha256.h"

#include "cipher/digest/md_block_internal.h"
#include "cipher/digest/sha2_rounds_internal.h"
#include "cipher/digest/sha_x86_internal.h"
#include "plat/bytes.h"

namespace {

struct Sha256Traits {
  using Word = uint32_t;
  static constexpr int kRounds = 64;
  // Refers to the table that the x86 routine also reads, so both routes share one copy.
  static constexpr const Word (&kConstants)[kRounds] = cipher::detail::kSha256Constants;
  static Word big_sigma0(Word x) {
    return plat::rotr(x, 2) ^ plat::rotr(x, 13) ^ plat::rotr(x, 22);
  }
  static Word big_sigma1(Word x) {
    return plat::rotr(x, 6) ^ plat::rotr(x, 11) ^ plat::rotr(x, 25);
  }
  // The last term is a shift, not a rotation: its low bits drop out.
  static Word small_sigma0(Word x) { return plat::rotr(x, 7) ^ plat::rotr(x, 18) ^ (x >> 3); }
  static Word small_sigma1(Word x) { return plat::rotr(x, 17) ^ plat::rotr(x, 19) ^ (x >> 10); }
};

constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void compress_blocks(uint32_t h[8], const uint8_t* p, std::size_t blocks) {
  if (cipher::detail::sha_x86_usable()) return cipher::detail::sha256_compress_x86(h, p, blocks);
  for (; blocks != 0; --blocks, p += SHA256_BLOCK_SIZE) {
    uint32_t w[16];
    // Bytes 61 62 63 80 become 0x61626380, whatever the byte order of the machine.
    for (int i = 0; i < 16; ++i) w[i] = plat::load_be32(p + 4 * i);
    cipher::Sha2Rounds<Sha256Traits>::compress(h, w);
  }
}

}  // namespace

void SHA256_Init(SHA256_CTX* ctx) {
  *ctx = SHA256_CTX{};
  for (int i = 0; i < 8; ++i) ctx->H[i] = kInitial[i];
}

void SHA256_Update(SHA256_CTX* ctx, const uint8_t* data, uint32_t length) {
  cipher::update_md(ctx, data, length,
                    [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->H, p, n); });
}

void SHA256_Final(SHA256_CTX* ctx, uint8_t out[SHA256_DIGEST_SIZE]) {
  cipher::final_md<cipher::LengthOrder::kBigEndian>(
      ctx, [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->H, p, n); });
  // H is complete only once final_md has compressed the padding.
  for (int i = 0; i < 8; ++i) plat::store_be32(out + 4 * i, ctx->H[i]);
}

void SHA256_Transform(const uint8_t block[SHA256_BLOCK_SIZE], uint32_t H[8]) {
  // Works on the caller's chaining value alone; no length is counted and no padding added.
  compress_blocks(H, block, 1);
}

void SHA256_Digest(uint8_t out[SHA256_DIGEST_SIZE], uint32_t* outLength, const uint8_t* data,
                   uint32_t length) {
  cipher::digest_one_shot<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final>(out, data, length);
  if (outLength != nullptr) *outLength = SHA256_DIGEST_SIZE;
}
