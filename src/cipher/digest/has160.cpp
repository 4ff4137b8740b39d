/*
 * Hashes a byte string to 20 bytes by folding 64-byte blocks into five chaining words. A running
 * digest needs Init first, then Update as often as wanted, then Final once. Update and Final leave
 * buffering and padding to the shared block helpers, which call back into compress_blocks with
 * whole blocks. There each block goes through four rounds of 20 steps, and the outcome is added to
 * the chaining value.
 */
#include "cipher/digest/has160.h"

#include "cipher/digest/md_block_internal.h"
#include "plat/bytes.h"

namespace {

// The standard's initial value is SHA-1's.
constexpr uint32_t kInitial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

constexpr uint32_t kRoundConstant[4] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc};
constexpr int kRotateB[4] = {10, 17, 25, 30};

// Each round appends four words X16..X19 to the block's X0..X15, each the
// XOR of the four block words listed here.
constexpr int kExtraWords[4][4][4] = {
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}},
    {{3, 6, 9, 12}, {15, 2, 5, 8}, {11, 14, 1, 4}, {7, 10, 13, 0}},
    {{12, 5, 14, 7}, {0, 9, 2, 11}, {4, 13, 6, 15}, {8, 1, 10, 3}},
    {{7, 2, 13, 8}, {3, 14, 9, 4}, {15, 10, 5, 0}, {11, 6, 1, 12}},
};

// The word each of the 20 steps of a round adds.
constexpr int kWordOrder[4][20] = {
    {18, 0, 1, 2, 3, 19, 4, 5, 6, 7, 16, 8, 9, 10, 11, 17, 12, 13, 14, 15},
    {18, 3, 6, 9, 12, 19, 15, 2, 5, 8, 16, 11, 14, 1, 4, 17, 7, 10, 13, 0},
    {18, 12, 5, 14, 7, 19, 0, 9, 2, 11, 16, 4, 13, 6, 15, 17, 8, 1, 10, 3},
    {18, 7, 2, 13, 8, 19, 3, 14, 9, 4, 16, 15, 10, 5, 0, 17, 11, 6, 1, 12},
};

template <int R>
inline uint32_t round_function(uint32_t b, uint32_t c, uint32_t d) {
  if constexpr (R == 0) {
    // Bitwise choice: where a bit of b is 1 the result takes the bit of c, otherwise that of d.
    return d ^ (b & (c ^ d));
  } else if constexpr (R == 2) {
    return c ^ (b | ~d);
  } else {
    return b ^ c ^ d;
  }
}

// One step; the variables rotate by argument position (new A over E, new C
// over B), as in SHA-1.
template <int R, int S>
inline void step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t x) {
  // This sum needs b as it was before the rotation on the next line, so the two statements cannot
  // be swapped.
  e += plat::rotl(a, S) + round_function<R>(b, c, d) + x + kRoundConstant[R];
  b = plat::rotl(b, kRotateB[R]);
}

template <int R>
inline void round(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e,
                  uint32_t (&x)[20]) {
  for (int i = 0; i < 4; ++i) {
    const auto& g = kExtraWords[R][i];
    // x[16..19] are overwritten in every round while x[0..15] stay as loaded, so they must be
    // filled before the first step, which reads x[18]. In round 1, x[16] becomes x[3] ^ x[6] ^
    // x[9] ^ x[12].
    x[16 + i] = x[g[0]] ^ x[g[1]] ^ x[g[2]] ^ x[g[3]];
  }
  constexpr const int* o = kWordOrder[R];
  // The rotations of the first argument are the same in all four rounds. Twenty steps turn the
  // five names four full times, so a to e are back in place for the next round.
  step<R, 5>(a, b, c, d, e, x[o[0]]);
  step<R, 11>(e, a, b, c, d, x[o[1]]);
  step<R, 7>(d, e, a, b, c, x[o[2]]);
  step<R, 15>(c, d, e, a, b, x[o[3]]);
  step<R, 6>(b, c, d, e, a, x[o[4]]);
  step<R, 13>(a, b, c, d, e, x[o[5]]);
  step<R, 8>(e, a, b, c, d, x[o[6]]);
  step<R, 14>(d, e, a, b, c, x[o[7]]);
  step<R, 7>(c, d, e, a, b, x[o[8]]);
  step<R, 12>(b, c, d, e, a, x[o[9]]);
  step<R, 9>(a, b, c, d, e, x[o[10]]);
  step<R, 11>(e, a, b, c, d, x[o[11]]);
  step<R, 8>(d, e, a, b, c, x[o[12]]);
  step<R, 15>(c, d, e, a, b, x[o[13]]);
  step<R, 6>(b, c, d, e, a, x[o[14]]);
  step<R, 12>(a, b, c, d, e, x[o[15]]);
  step<R, 9>(e, a, b, c, d, x[o[16]]);
  step<R, 14>(d, e, a, b, c, x[o[17]]);
  step<R, 5>(c, d, e, a, b, x[o[18]]);
  step<R, 13>(b, c, d, e, a, x[o[19]]);
}

void compress_blocks(uint32_t h[5], const uint8_t* p, std::size_t blocks) {
  for (; blocks != 0; --blocks, p += HAS160_BLOCK_SIZE) {
    uint32_t x[20];
    for (int i = 0; i < 16; ++i) x[i] = plat::load_le32(p + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    round<0>(a, b, c, d, e, x);
    round<1>(a, b, c, d, e, x);
    round<2>(a, b, c, d, e, x);
    round<3>(a, b, c, d, e, x);
    // h still holds the value from before the block, because the rounds worked on copies; adding
    // it makes each block depend on those before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
}

}  // namespace

void HAS160_Init(HAS160_CTX* ctx) {
  *ctx = HAS160_CTX{};
  for (int i = 0; i < 5; ++i) ctx->H[i] = kInitial[i];
}

void HAS160_Update(HAS160_CTX* ctx, const uint8_t* data, uint32_t length) {
  cipher::update_md(ctx, data, length,
                    [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->H, p, n); });
}

void HAS160_Final(HAS160_CTX* ctx, uint8_t out[HAS160_DIGEST_SIZE]) {
  cipher::final_md<cipher::LengthOrder::kLittleEndian>(
      ctx, [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->H, p, n); });
  // Reads H only after final_md has compressed the padding into it.
  for (int i = 0; i < 5; ++i) plat::store_le32(out + 4 * i, ctx->H[i]);
}

void HAS160_Transform(uint32_t H[5], const uint8_t block[HAS160_BLOCK_SIZE]) {
  // Works on the bare chaining value: no bit count, buffer or padding is involved.
  compress_blocks(H, block, 1);
}

void HAS160_Digest(uint8_t out[HAS160_DIGEST_SIZE], const uint8_t* data, uint32_t length) {
  cipher::digest_one_shot<HAS160_CTX, HAS160_Init, HAS160_Update, HAS160_Final>(out, data, length);
}
