#include "cipher/digest/sha256.h"

#include "cipher/digest/md_block.h"
#include "cipher/digest/sha2_rounds.h"
#include "plat/bytes.h"

namespace {

struct Sha256Traits {
  using Word = uint32_t;
  static constexpr int kRounds = 64;
  static constexpr Word kConstants[kRounds] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
  };
  static Word big_sigma0(Word x) { return plat::rotr(x, 2) ^ plat::rotr(x, 13) ^ plat::rotr(x, 22); }
  static Word big_sigma1(Word x) { return plat::rotr(x, 6) ^ plat::rotr(x, 11) ^ plat::rotr(x, 25); }
  static Word small_sigma0(Word x) { return plat::rotr(x, 7) ^ plat::rotr(x, 18) ^ (x >> 3); }
  static Word small_sigma1(Word x) { return plat::rotr(x, 17) ^ plat::rotr(x, 19) ^ (x >> 10); }
};

constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void compress_blocks(uint32_t h[8], const uint8_t* p, std::size_t blocks) {
  for (; blocks != 0; --blocks, p += SHA256_BLOCK_SIZE) {
    uint32_t w[16];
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
  for (int i = 0; i < 8; ++i) plat::store_be32(out + 4 * i, ctx->H[i]);
}

void SHA256_Transform(const uint8_t block[SHA256_BLOCK_SIZE], uint32_t H[8]) {
  compress_blocks(H, block, 1);
}

void SHA256_Digest(uint8_t out[SHA256_DIGEST_SIZE], uint32_t* outLength, const uint8_t* data,
                   uint32_t length) {
  cipher::digest_one_shot<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final>(out, data, length);
  if (outLength != nullptr) *outLength = SHA256_DIGEST_SIZE;
}
