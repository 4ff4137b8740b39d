/*
 * Computes 16-byte digests over 64-byte blocks, and a keyed form that starts from a caller's
 * chaining value and alters the step constants. Both forms share one compression template, whose
 * Keyed argument decides whether the step key is read. Plain hashing runs Init, Updates, Final;
 * the keyed form runs SetState, Updates with the step key, and its own Final. Both rely on the bit
 * count to know how many bytes are buffered.
 */
#include "cipher/digest/md5.h"

#include <utility>

#include "cipher/digest/md_block_internal.h"
#include "plat/bytes.h"

namespace {

constexpr uint32_t kInitial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// The additive constants, floor(|sin(i + 1)| * 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Message word of step I: rounds take the words in the orders i, 1 + 5i,
// 5 + 3i and 7i (mod 16).
constexpr int word_index(int i) {
  const int r = i / 16, j = i % 16;
  // Step 17 has r = 1 and j = 1 and so takes word 6; step 35 has r = 2 and j = 3 and takes word
  // 14.
  return r == 0 ? j : r == 1 ? (1 + 5 * j) % 16 : r == 2 ? (5 + 3 * j) % 16 : (7 * j) % 16;
}

template <int R>
inline uint32_t round_function(uint32_t b, uint32_t c, uint32_t d) {
  if constexpr (R == 0) {
    return d ^ (b & (c ^ d));
  } else if constexpr (R == 1) {
    // Bitwise choice with d as the selector: b where a bit of d is 1, c where it is 0.
    return c ^ (d & (b ^ c));
  } else if constexpr (R == 2) {
    return b ^ c ^ d;
  } else {
    return c ^ (b | ~d);
  }
}

// The words added to the constants of each round: zero for MD5 itself.
using StepKey = uint32_t[4];
// Only fills the parameter of the unkeyed calls; with Keyed false no step reads it.
constexpr StepKey kNoStepKey = {0, 0, 0, 0};

template <bool Keyed, int I>
inline void step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t* x,
                 const StepKey& key) {
  constexpr int r = I / 16;
  // One key word serves all 16 steps of a round, and the sum wraps modulo 2^32.
  const uint32_t constant = Keyed ? kSine[I] + key[r] : kSine[I];
  a = b +
      plat::rotl(a + round_function<r>(b, c, d) + x[word_index(I)] + constant, kShift[r][I % 4]);
}

// Four steps, after which every variable is back in its own name.
template <bool Keyed, int I>
inline void four_steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x,
                       const StepKey& key) {
  step<Keyed, I>(a, b, c, d, x, key);
  step<Keyed, I + 1>(d, a, b, c, x, key);
  step<Keyed, I + 2>(c, d, a, b, x, key);
  step<Keyed, I + 3>(b, c, d, a, x, key);
}

template <bool Keyed>
void compress(uint32_t s[4], const uint32_t* x, const StepKey& key) {
  uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
  // Sixteen groups of four make the 64 steps, run in ascending order by the comma fold.
  [&]<int... G>(std::integer_sequence<int, G...>) {
    (four_steps<Keyed, 4 * G>(a, b, c, d, x, key), ...);
  }
  (std::make_integer_sequence<int, 16>{});
  s[0] += a;
  s[1] += b;
  s[2] += c;
  s[3] += d;
}

template <bool Keyed>
void compress_blocks(uint32_t s[4], const uint8_t* p, std::size_t blocks, const StepKey& key) {
  for (; blocks != 0; --blocks, p += MD5_BLOCK_SIZE) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = plat::load_le32(p + 4 * i);
    compress<Keyed>(s, x, key);
  }
}

void read_words(uint32_t (&words)[4], const uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) words[i] = plat::load_le32(bytes + 4 * i);
}

void write_state(uint8_t* out, const uint32_t state[4]) {
  for (int i = 0; i < 4; ++i) plat::store_le32(out + 4 * i, state[i]);
}

}  // namespace

void MD5_Init(MD5_CTX* ctx) {
  *ctx = MD5_CTX{};
  for (int i = 0; i < 4; ++i) ctx->state[i] = kInitial[i];
}

void MD5_Update(MD5_CTX* ctx, const uint8_t* data, uint32_t length) {
  cipher::update_md(ctx, data, length, [ctx](const uint8_t* p, std::size_t n) {
    compress_blocks<false>(ctx->state, p, n, kNoStepKey);
  });
}

void MD5_Final(MD5_CTX* ctx, uint8_t out[MD5_DIGEST_SIZE]) {
  cipher::final_md<cipher::LengthOrder::kLittleEndian>(ctx, [ctx](const uint8_t* p, std::size_t n) {
    compress_blocks<false>(ctx->state, p, n, kNoStepKey);
  });
  write_state(out, ctx->state);
}

void MD5_Transform(uint32_t state[4], const uint32_t block[16]) {
  // Takes words, not bytes, so it calls compress directly and skips the little-endian load in
  // compress_blocks.
  compress<false>(state, block, kNoStepKey);
}

void MD5_Digest(uint8_t out[MD5_DIGEST_SIZE], const uint8_t* data, uint32_t length) {
  cipher::digest_one_shot<MD5_CTX, MD5_Init, MD5_Update, MD5_Final>(out, data, length);
}

void MD5_GetState(const MD5_CTX* ctx, uint8_t out[MD5_DIGEST_SIZE]) {
  // Bytes still in the buffer are not reflected: after 70 bytes of input this value covers the
  // first 64 only.
  write_state(out, ctx->state);
}

void MD5MAC_SetState(MD5_CTX* ctx, const uint8_t key[MD5MAC_KEY_SIZE]) {
  // A zero count marks the buffer as empty, so its old bytes can stay; new input overwrites them
  // before they are compressed.
  ctx->countLow = 0;
  ctx->countHigh = 0;
  read_words(ctx->state, key);
}

void MD5MAC_Update(MD5_CTX* ctx, const uint8_t* data, uint32_t length,
                   const uint8_t stepKey[MD5MAC_KEY_SIZE]) {
  StepKey key;
  // The context does not keep the step key, so every call for a message has to pass the same one.
  read_words(key, stepKey);
  cipher::update_md(ctx, data, length, [ctx, &key](const uint8_t* p, std::size_t n) {
    compress_blocks<true>(ctx->state, p, n, key);
  });
}

void MD5MAC_Transform(uint32_t state[4], const uint32_t block[16],
                      const uint8_t stepKey[MD5MAC_KEY_SIZE]) {
  StepKey key;
  read_words(key, stepKey);
  compress<true>(state, block, key);
}

void MD5MAC_Final(MD5_CTX* ctx, uint8_t out[MD5_DIGEST_SIZE],
                  const uint8_t padSource[MD5_BLOCK_SIZE], const uint8_t stepKey[MD5MAC_KEY_SIZE]) {
  // The length field counts the message only, so it is taken before padding.
  uint8_t bits[8];
  plat::store_le32(bits, ctx->countLow);
  plat::store_le32(bits + 4, ctx->countHigh);
  const uint32_t used = (ctx->countLow >> 3) % MD5_BLOCK_SIZE;
  // Fills up to byte 56 of a block, leaving 8 for the length. The result lies between 1 and 64 and
  // so never reads past padSource: 55 held bytes give 1, while 56 give 64 and spill into another
  // block.
  const uint32_t padLength = (used < 56 ? 56 : 120) - used;
  MD5MAC_Update(ctx, padSource, padLength, stepKey);
  // These 8 bytes complete the block exactly, so it is compressed within this call and the state
  // is final.
  MD5MAC_Update(ctx, bits, sizeof bits, stepKey);
  write_state(out, ctx->state);
}
