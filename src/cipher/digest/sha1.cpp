/*
 * Hashes bytes with SHA-1 and exposes single compressions as well. Update and Final hand whole
 * blocks to compress_blocks, which takes the x86 routine when it is usable and otherwise unpacks
 * each block into words for compress. Init has to come first, because Update and Final build on
 * the chaining value and bit count it sets. The two G functions go through the same block path but
 * add no padding and touch no context.
 */
#include "cipher/digest/sha1.h"

#include "cipher/digest/md_block_internal.h"
#include "cipher/digest/sha_x86_internal.h"
#include "plat/bytes.h"

namespace {

constexpr uint32_t kInitial[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// Message word I of the schedule, computed in a ring of the last 16 words.
template <int I>
inline uint32_t schedule(uint32_t (&w)[16]) {
  if constexpr (I < 16) {
    return w[I];
  } else {
    uint32_t& x = w[I & 15];
    // Modulo 16 the offsets 13, 8 and 2 reach words I-3, I-8 and I-14, and x still holds word
    // I-16. For I = 16 that reads w[13], w[8], w[2] and w[0]. Each call overwrites its slot, so
    // the steps must ask for the words once each and in rising order.
    x = plat::rotl(w[(I + 13) & 15] ^ w[(I + 8) & 15] ^ w[(I + 2) & 15] ^ x, 1);
    return x;
  }
}

template <int I>
inline uint32_t round_function(uint32_t b, uint32_t c, uint32_t d) {
  if constexpr (I < 20) {
    // A set bit in b picks the bit of c, a clear one that of d; this form needs no complement of
    // b.
    return d ^ (b & (c ^ d));  // choose
  } else if constexpr (I >= 40 && I < 60) {
    return (b & c) | (d & (b | c));  // majority
  } else {
    return b ^ c ^ d;  // parity
  }
}

template <int I>
inline constexpr uint32_t kRoundConstant = I < 20   ? 0x5a827999
                                           : I < 40 ? 0x6ed9eba1
                                           : I < 60 ? 0x8f1bbcdc
                                                    : 0xca62c1d6;

// One step. The variables rotate by argument position instead of by copies:
// the new A is written over E and the new C over B.
template <int I>
inline void step(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t (&w)[16]) {
  // The sum needs b as it was, so it has to come before the rotation of b.
  e += plat::rotl(a, 5) + round_function<I>(b, c, d) + kRoundConstant<I> + schedule<I>(w);
  b = plat::rotl(b, 30);
}

// Five steps, after which every variable is back in its own name.
template <int I>
inline void five_steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e,
                       uint32_t (&w)[16]) {
  step<I>(a, b, c, d, e, w);
  // The previous step left the new A in e, so e now takes the first position.
  step<I + 1>(e, a, b, c, d, w);
  step<I + 2>(d, e, a, b, c, w);
  step<I + 3>(c, d, e, a, b, w);
  step<I + 4>(b, c, d, e, a, w);
}

// The compression function; w is the block's words and is overwritten.
inline void compress(uint32_t h[5], uint32_t (&w)[16]) {
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  five_steps<0>(a, b, c, d, e, w);
  five_steps<5>(a, b, c, d, e, w);
  five_steps<10>(a, b, c, d, e, w);
  five_steps<15>(a, b, c, d, e, w);
  five_steps<20>(a, b, c, d, e, w);
  five_steps<25>(a, b, c, d, e, w);
  five_steps<30>(a, b, c, d, e, w);
  five_steps<35>(a, b, c, d, e, w);
  five_steps<40>(a, b, c, d, e, w);
  five_steps<45>(a, b, c, d, e, w);
  five_steps<50>(a, b, c, d, e, w);
  five_steps<55>(a, b, c, d, e, w);
  five_steps<60>(a, b, c, d, e, w);
  five_steps<65>(a, b, c, d, e, w);
  five_steps<70>(a, b, c, d, e, w);
  five_steps<75>(a, b, c, d, e, w);
  // Adding the incoming value back is what makes the compression one-way; the steps alone could be
  // run backwards.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

inline void load_block(uint32_t (&w)[16], const uint8_t* p) {
  for (int i = 0; i < 16; ++i) w[i] = plat::load_be32(p + 4 * i);
}

void compress_blocks(uint32_t h[5], const uint8_t* p, std::size_t blocks) {
  if (cipher::detail::sha_x86_usable()) return cipher::detail::sha1_compress_x86(h, p, blocks);
  for (; blocks != 0; --blocks, p += SHA1_BLOCK_SIZE) {
    // Reloaded for each block, because compress leaves schedule words in w.
    uint32_t w[16];
    load_block(w, p);
    compress(h, w);
  }
}

void store_digest(uint8_t* out, const uint32_t h[5]) {
  for (int i = 0; i < 5; ++i) plat::store_be32(out + 4 * i, h[i]);
}

// One compression of a whole block from the chaining value h, written to out.
void compress_once(uint8_t* out, uint32_t (&h)[5], const uint8_t* block) {
  compress_blocks(h, block, 1);
  // Written only after the block has been read, so out may overlap it.
  store_digest(out, h);
}

}  // namespace

void SHA1_Init(SHA1_CTX* ctx) {
  *ctx = SHA1_CTX{};
  for (int i = 0; i < 5; ++i) ctx->H[i] = kInitial[i];
}

void SHA1_Update(SHA1_CTX* ctx, const uint8_t* data, uint32_t length) {
  // The callback receives a count of blocks, not of bytes.
  cipher::update_md(ctx, data, length,
                    [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->H, p, n); });
}

void SHA1_Final(SHA1_CTX* ctx, uint8_t out[SHA1_DIGEST_SIZE]) {
  cipher::final_md<cipher::LengthOrder::kBigEndian>(
      ctx, [ctx](const uint8_t* p, std::size_t n) { compress_blocks(ctx->H, p, n); });
  store_digest(out, ctx->H);
}

void SHA1_Transform(uint32_t H[5], const uint32_t block[16]) {
  // compress destroys its words, so the caller's const block is copied first.
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = block[i];
  compress(H, w);
}

void SHA1_Digest(uint8_t out[SHA1_DIGEST_SIZE], const uint8_t* data, uint32_t length) {
  cipher::digest_one_shot<SHA1_CTX, SHA1_Init, SHA1_Update, SHA1_Final>(out, data, length);
}

void SHA1_G(uint8_t out[SHA1_DIGEST_SIZE], const uint8_t block[SHA1_BLOCK_SIZE]) {
  uint32_t h[5];
  for (int i = 0; i < 5; ++i) h[i] = kInitial[i];
  compress_once(out, h, block);
}

void SHA1_GBlockIV(uint8_t out[SHA1_DIGEST_SIZE], const uint8_t block[SHA1_BLOCK_SIZE]) {
  uint32_t h[5];
  // The same bytes are read in two orders: 01 23 45 67 gives 0x67452301 here, but 0x01234567 as
  // message word 0.
  for (int i = 0; i < 5; ++i) h[i] = plat::load_le32(block + 4 * i);
  compress_once(out, h, block);
}
