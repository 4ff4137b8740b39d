/*
 * Hashes a byte string to 20 bytes by running two independent lines of 80 steps over each 64-byte
 * block and combining them with the chaining value. Init must come first, then Updates, then
 * Final. The context holds its partial block as words, so Update and Final unpack it to bytes for
 * the shared block helpers, and Update packs the rest back. Two counters run side by side: the
 * bytes held, which locate the next input byte, and the message bits, which go into the padding.
 */
#include "cipher/digest/ripemd160.h"

#include <utility>

#include "cipher/digest/md_block_internal.h"
#include "plat/bytes.h"

namespace {

constexpr uint32_t kInitial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// The two parallel lines: [0] left, [1] right. Per step, the message word
// and the rotation; per round of 16 steps, the constant.
constexpr int kWordOrder[2][80] = {
    {0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
     10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
     2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
     14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13},
    {5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
     0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
     11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
     9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11},
};
constexpr int kShift[2][80] = {
    {11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
     11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
     14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
     8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6},
    {8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
     12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
     12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
     12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11},
};
// The zero entries mean that the first round on the left and the last on the right add no
// constant.
constexpr uint32_t kRoundConstant[2][5] = {
    {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e},
    {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000},
};

template <int F>
inline uint32_t boolean_function(uint32_t x, uint32_t y, uint32_t z) {
  if constexpr (F == 0) {
    return x ^ y ^ z;
  } else if constexpr (F == 1) {
    // Bitwise choice with x as the selector: y where its bit is 1, z where it is 0.
    return z ^ (x & (y ^ z));
  } else if constexpr (F == 2) {
    return (x | ~y) ^ z;
  } else if constexpr (F == 3) {
    // The same kind of choice with z as the selector, between x and y.
    return y ^ (z & (x ^ y));
  } else {
    return x ^ (y | ~z);
  }
}

// One step of a line. The right line uses the functions in reverse order.
// The variables rotate by argument position: the new B is written over A
// and the new D over C.
template <int Line, int I>
inline void step(uint32_t& a, uint32_t b, uint32_t& c, uint32_t d, uint32_t e, const uint32_t* x) {
  constexpr int r = I / 16;
  // In round 1 the left line uses function 1 and the right line function 3; both use function 2 in
  // round 2.
  constexpr int f = Line == 0 ? r : 4 - r;
  a = plat::rotl(
          a + boolean_function<f>(b, c, d) + x[kWordOrder[Line][I]] + kRoundConstant[Line][r],
          kShift[Line][I]) +
      e;
  // Must follow the sum above, which needs c before its rotation.
  c = plat::rotl(c, 10);
}

// Five steps, after which every variable is back in its own name.
template <int Line, int I>
inline void five_steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e,
                       const uint32_t* x) {
  // A group may cross a round border, as the one from step 15 to 19 does; this works because each
  // step derives its round from its own number.
  step<Line, I>(a, b, c, d, e, x);
  step<Line, I + 1>(e, a, b, c, d, x);
  step<Line, I + 2>(d, e, a, b, c, x);
  step<Line, I + 3>(c, d, e, a, b, x);
  step<Line, I + 4>(b, c, d, e, a, x);
}

template <int Line>
inline void run_line(uint32_t (&v)[5], const uint32_t* x) {
  // Runs 16 groups of five, 80 steps in all, in ascending order.
  [&]<int... G>(std::integer_sequence<int, G...>) {
    (five_steps<Line, 5 * G>(v[0], v[1], v[2], v[3], v[4], x), ...);
  }
  (std::make_integer_sequence<int, 16>{});
}

void compress(uint32_t h[5], const uint32_t* x) {
  uint32_t left[5] = {h[0], h[1], h[2], h[3], h[4]};
  uint32_t right[5] = {h[0], h[1], h[2], h[3], h[4]};
  run_line<0>(left, x);
  run_line<1>(right, x);
  // Each new word adds one old word, one left and one right word, each from a different position.
  // The new h[0] waits in t because the old h[0] is still needed for h[4], and it is computed
  // first because the next line overwrites h[1].
  const uint32_t t = h[1] + left[2] + right[3];
  h[1] = h[2] + left[3] + right[4];
  h[2] = h[3] + left[4] + right[0];
  h[3] = h[4] + left[0] + right[1];
  h[4] = h[0] + left[1] + right[2];
  h[0] = t;
}

void compress_blocks(uint32_t h[5], const uint8_t* p, std::size_t blocks) {
  for (; blocks != 0; --blocks, p += RIPEMD160_BLOCK_SIZE) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = plat::load_le32(p + 4 * i);
    compress(h, x);
  }
}

// The partial block lives in the record as words; the shared block feeding
// works on bytes.
void unpack(uint8_t (&bytes)[RIPEMD160_BLOCK_SIZE], const uint32_t (&words)[16]) {
  // Fixed little-endian order in both directions makes pack the exact inverse of unpack on any
  // host.
  for (int i = 0; i < 16; ++i) plat::store_le32(bytes + 4 * i, words[i]);
}

void pack(uint32_t (&words)[16], const uint8_t (&bytes)[RIPEMD160_BLOCK_SIZE]) {
  for (int i = 0; i < 16; ++i) words[i] = plat::load_le32(bytes + 4 * i);
}

std::size_t bytes_held(const RIPEMD160_CTX* ctx) {
  // The reduction keeps the offset within 0 to 63, whatever count holds.
  return static_cast<uint32_t>(ctx->count) % RIPEMD160_BLOCK_SIZE;
}

}  // namespace

void RIPEMD160_Init(RIPEMD160_CTX* ctx) {
  *ctx = RIPEMD160_CTX{};
  for (int i = 0; i < 5; ++i) ctx->H[i] = kInitial[i];
}

void RIPEMD160_Update(RIPEMD160_CTX* ctx, const uint8_t* data, uint32_t length) {
  // Returns early because unpacking and repacking would leave the context as it was.
  if (length == 0) return;
  const std::size_t used = bytes_held(ctx);
  cipher::add_bit_count(ctx->countLow, ctx->countHigh, length);
  uint8_t buffer[RIPEMD160_BLOCK_SIZE];
  unpack(buffer, ctx->X);
  cipher::feed_blocks(buffer, used, data, length,
                      [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->H, p, n); });
  // The helper worked on the local buffer, so without this the leftover bytes would be lost. Those
  // beyond count are stale and are overwritten before use.
  pack(ctx->X, buffer);
  // With 60 bytes held and 10 added, 4 complete a block and 70 % 64 = 6 remain.
  ctx->count = static_cast<int32_t>((used + length) % RIPEMD160_BLOCK_SIZE);
}

void RIPEMD160_Final(RIPEMD160_CTX* ctx, uint8_t out[RIPEMD160_DIGEST_SIZE]) {
  uint8_t buffer[RIPEMD160_BLOCK_SIZE];
  unpack(buffer, ctx->X);
  // Pads the local copy only, leaving X and both counters unchanged while H takes in the closing
  // blocks.
  cipher::pad_and_compress<RIPEMD160_BLOCK_SIZE, 8>(
      buffer, bytes_held(ctx),
      [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->H, p, n); },
      [ctx](uint8_t* p) {
        // A 3-byte message has countLow = 24, so the length field starts with byte 0x18 followed
        // by seven zeros.
        plat::store_le32(p, ctx->countLow);
        plat::store_le32(p + 4, ctx->countHigh);
      });
  for (int i = 0; i < 5; ++i) plat::store_le32(out + 4 * i, ctx->H[i]);
}

void RIPEMD160_Transform(uint32_t H[5], const uint32_t* X, uint32_t byteCount) {
  // A byteCount below 64, even 0, still compresses one block, so X must always provide at least 16
  // words. Above that, only whole blocks count: 130 gives 2, and the last 2 bytes are not read.
  const uint32_t blocks = byteCount < RIPEMD160_BLOCK_SIZE ? 1 : byteCount / RIPEMD160_BLOCK_SIZE;
  for (uint32_t i = 0; i < blocks; ++i) compress(H, X + 16 * i);
}

void RIPEMD160_Digest(uint8_t out[RIPEMD160_DIGEST_SIZE], const uint8_t* data, uint32_t length) {
  // With length 0 the data is not read, and the result is the digest of the empty message.
  cipher::digest_one_shot<RIPEMD160_CTX, RIPEMD160_Init, RIPEMD160_Update, RIPEMD160_Final>(
      out, data, length);
}
