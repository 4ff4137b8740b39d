/*
 * Hashes bytes in 16-byte blocks into a 16-byte state while keeping a checksum over the same
 * blocks, which is hashed itself as the very last block. The order of calls is Init, any number of
 * Updates, then Final. No message length is kept, only the number of buffered bytes, since the
 * padding bytes state their own count.
 */
#include "cipher/digest/md2.h"

#include "cipher/digest/md_block_internal.h"

namespace {

// The permutation of 0..255 built from the digits of pi.
constexpr uint8_t kPiSubst[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,
    243, 192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212,
    224, 22,  103, 66,  111, 24,  138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160,
    251, 245, 142, 187, 47,  238, 122, 169, 104, 121, 145, 21,  178, 7,   63,  148, 194, 16,  137,
    11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,  53,  62,  204, 231, 191, 247, 151,
    3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,  170, 198, 79,  184,
    56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,  100,
    113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246,
    28,  70,  97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249,
    206, 186, 197, 234, 38,  44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129,
    77,  82,  106, 220, 55,  200, 108, 193, 171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120,
    136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254, 59,  0,   29,  57,  242, 239, 183, 14,
    102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,  80,  180, 143, 237, 31,
    26,  219, 153, 141, 51,  159, 17,  131, 20,
};

void compress_blocks(MD2_CTX* ctx, const uint8_t* p, std::size_t blocks) {
  for (; blocks != 0; --blocks, p += MD2_BLOCK_SIZE) {
    uint8_t x[48];
    for (int i = 0; i < 16; ++i) {
      x[i] = static_cast<uint8_t>(ctx->state[i]);
      x[16 + i] = p[i];
      x[32 + i] = static_cast<uint8_t>(x[i] ^ p[i]);
    }
    uint8_t t = 0;
    for (int round = 0; round < 18; ++round) {
      // t runs through all 48 bytes: each byte is XORed with the table entry picked by the byte
      // before it, and the new value picks the next entry. It also carries over from one round to
      // the next, so the order of the bytes matters.
      for (uint8_t& v : x) t = v ^= kPiSubst[t];
      t = static_cast<uint8_t>(t + round);
    }
    for (int i = 0; i < 16; ++i) ctx->state[i] = x[i];

    // The checksum chain starts from the last checksum byte of the previous block. For a first
    // block of zeros, checksum[0] = kPiSubst[0] = 41 and checksum[1] = kPiSubst[41] = 66.
    uint8_t last = static_cast<uint8_t>(ctx->checksum[15]);
    for (int i = 0; i < 16; ++i) {
      last = static_cast<uint8_t>(ctx->checksum[i] ^ kPiSubst[p[i] ^ last]);
      ctx->checksum[i] = last;
    }
  }
}

std::size_t bytes_held(const MD2_CTX* ctx) {
  return static_cast<uint32_t>(ctx->count) % MD2_BLOCK_SIZE;
}

}  // namespace

void MD2_Init(MD2_CTX* ctx) { *ctx = MD2_CTX{}; }

void MD2_Update(MD2_CTX* ctx, const uint8_t* data, uint32_t length) {
  const std::size_t used = bytes_held(ctx);
  cipher::feed_blocks(ctx->block, used, data, length,
                      [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx, p, n); });
  // With 10 bytes held and 30 added, two blocks are compressed and (10 + 30) % 16 = 8 bytes stay.
  ctx->count = static_cast<int32_t>((used + length) % MD2_BLOCK_SIZE);
}

void MD2_Final(MD2_CTX* ctx, uint8_t out[MD2_DIGEST_SIZE]) {
  const std::size_t used = bytes_held(ctx);
  // Ranges from 1 to 16: 5 held bytes get eleven bytes of value 11, and an empty buffer gets a
  // whole block of 16s.
  const auto pad = static_cast<uint8_t>(MD2_BLOCK_SIZE - used);
  for (std::size_t i = used; i < MD2_BLOCK_SIZE; ++i) ctx->block[i] = pad;
  compress_blocks(ctx, ctx->block, 1);
  // The copy is taken after the padding block, which the checksum must cover, and it narrows the
  // words to the bytes that compress_blocks reads.
  uint8_t sum[MD2_BLOCK_SIZE];
  for (uint32_t i = 0; i < MD2_BLOCK_SIZE; ++i) sum[i] = static_cast<uint8_t>(ctx->checksum[i]);
  compress_blocks(ctx, sum, 1);
  for (uint32_t i = 0; i < MD2_DIGEST_SIZE; ++i) out[i] = static_cast<uint8_t>(ctx->state[i]);
}

void MD2_Transform(MD2_CTX* ctx, const uint8_t block[MD2_BLOCK_SIZE]) {
  compress_blocks(ctx, block, 1);
}

void MD2_Digest(uint8_t out[MD2_DIGEST_SIZE], const uint8_t* data, uint32_t length) {
  cipher::digest_one_shot<MD2_CTX, MD2_Init, MD2_Update, MD2_Final>(out, data, length);
}
