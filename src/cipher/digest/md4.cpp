/*
 * Hashes a byte string to 16 bytes through 48 steps for each 64-byte block. Init sets the chaining
 * value, Update compresses whole blocks through the shared buffering helper, and Final pads and
 * writes the four words out. The step number is a template argument, so the word, shift and
 * constant of every step are chosen at compile time.
 */
#include "cipher/digest/md4.h"

#include <utility>

#include "cipher/digest/md_block_internal.h"
#include "plat/bytes.h"

namespace {

constexpr uint32_t kInitial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr uint32_t kRoundConstant[3] = {0x00000000, 0x5a827999, 0x6ed9eba1};
constexpr int kShift[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
constexpr int kWordOrder[3][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
    {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15},
};

template <int R>
inline uint32_t round_function(uint32_t b, uint32_t c, uint32_t d) {
  if constexpr (R == 0) {
    return d ^ (b & (c ^ d));
  } else if constexpr (R == 1) {
    // Bitwise majority: a result bit is 1 when at least two of the three inputs have it set.
    return (b & c) | (d & (b | c));
  } else {
    return b ^ c ^ d;
  }
}

template <int I>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t (&x)[16]) {
  constexpr int r = I / 16;
  // Step 17, for example, is in round 1 at position 1: it adds x[4] and 0x5a827999 and rotates by
  // 5.
  a = plat::rotl(a + round_function<r>(b, c, d) + x[kWordOrder[r][I % 16]] + kRoundConstant[r],
                 kShift[r][I % 4]);
}

// Four steps, after which every variable is back in its own name.
template <int I>
inline void four_steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                       const uint32_t (&x)[16]) {
  step<I>(a, b, c, d, x);
  step<I + 1>(d, a, b, c, x);
  step<I + 2>(c, d, a, b, x);
  step<I + 3>(b, c, d, a, x);
}

void compress_blocks(uint32_t s[4], const uint8_t* p, std::size_t blocks) {
  for (; blocks != 0; --blocks, p += MD4_BLOCK_SIZE) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = plat::load_le32(p + 4 * i);
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
    // Expands to steps 0 to 47 in groups of four. A fold over the comma operator runs left to
    // right, which the steps need because each uses the result of the one before.
    [&]<int... G>(std::integer_sequence<int, G...>) { (four_steps<4 * G>(a, b, c, d, x), ...); }
    (std::make_integer_sequence<int, 12>{});
    s[0] += a;
    s[1] += b;
    s[2] += c;
    s[3] += d;
  }
}

}  // namespace

void MD4_Init(MD4_CTX* ctx) {
  *ctx = MD4_CTX{};
  for (int i = 0; i < 4; ++i) ctx->state[i] = kInitial[i];
}

void MD4_Update(MD4_CTX* ctx, const uint8_t* data, uint32_t length) {
  cipher::update_md(ctx, data, length,
                    [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->state, p, n); });
}

void MD4_Final(MD4_CTX* ctx, uint8_t out[MD4_DIGEST_SIZE]) {
  // Appends 0x80, zeros and the bit count: 3 held bytes fit in one closing block, while 60 need
  // two, as fewer than 8 bytes remain for the length.
  cipher::final_md<cipher::LengthOrder::kLittleEndian>(
      ctx, [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->state, p, n); });
  for (int i = 0; i < 4; ++i) plat::store_le32(out + 4 * i, ctx->state[i]);
}

void MD4_Transform(uint32_t state[4], const uint8_t block[MD4_BLOCK_SIZE]) {
  // Updates only the four words passed in; counting and padding are left to the caller.
  compress_blocks(state, block, 1);
}

void MD4_Digest(uint8_t out[MD4_DIGEST_SIZE], const uint8_t* data, uint32_t length) {
  cipher::digest_one_shot<MD4_CTX, MD4_Init, MD4_Update, MD4_Final>(out, data, length);
}
