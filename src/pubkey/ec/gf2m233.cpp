// GF(2^233) with z^233 = z^74 + 1.
#include "pubkey/ec/gf2m233.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "pubkey/ec/gf2m163_core_internal.h"

namespace {

// Products and squares are built as sixteen-word polynomials and brought back to eight words by
// one shared reduction. Inverses come either from Euclid's algorithm, which works on degrees and
// shifted sums, or from a chain of those squares and products. Results are built in locals before
// being stored, which is what lets an output be one of the operands.
constexpr int kWords = 8;
using Wide = std::array<uint32_t, 2 * kWords>;
using Narrow = std::array<uint32_t, kWords>;
using ec::detail::spread32;

// c (degree below 466) modulo z^233 + z^74 + 1, word by word from the top.
GF233_ELEMENT reduce(Wide c) {
  // Word i stands for z^(32(i-8) + 23) z^233, so it folds to offsets 23 and 23 + 74 = 97 = 3 x 32
  // + 1 from word i-8. Going downwards matters: word 15 folds into words 8, 10 and 11, which are
  // folded in their turn.
  for (int i = 2 * kWords - 1; i >= kWords; --i) {
    const uint32_t t = c[static_cast<std::size_t>(i)];
    c[static_cast<std::size_t>(i - 8)] ^= t << 23;
    c[static_cast<std::size_t>(i - 7)] ^= t >> 9;
    c[static_cast<std::size_t>(i - 5)] ^= t << 1;
    c[static_cast<std::size_t>(i - 4)] ^= t >> 31;
  }
  // The 23 bits from z^233 up fold to places 0 and 74 = 2 x 32 + 10, the last spilling into word
  // 3. They reach z^96 at most, so no second pass is needed.
  const uint32_t t = c[7] >> 9;
  c[0] ^= t;
  c[2] ^= t << 10;
  c[3] ^= t >> 22;
  c[7] &= 0x1FF;
  GF233_ELEMENT r;
  std::copy(c.begin(), c.begin() + kWords, r.w);
  return r;
}

Narrow narrow_of(const GF233_ELEMENT* a) {
  Narrow n;
  std::copy(std::begin(a->w), std::end(a->w), n.begin());
  return n;
}

int degree(const Narrow& a) {
  for (int i = kWords - 1; i >= 0; --i) {
    if (a[static_cast<std::size_t>(i)] != 0)
      return 32 * i + GF233_WordBitLength(a[static_cast<std::size_t>(i)]) - 1;
  }
  return -1;
}

// a ^= b z^j, within eight words.
void add_shifted(Narrow& a, const Narrow& b, int j) {
  const int words = j / 32;
  const int bits = j % 32;
  for (int i = kWords - 1; i >= words; --i) {
    const std::size_t from = static_cast<std::size_t>(i - words);
    uint32_t v = b[from] << bits;
    // Without the test, bits = 0 would shift a 32-bit word by 32, which is undefined.
    if (bits != 0 && from > 0) v |= b[from - 1] >> (32 - bits);
    a[static_cast<std::size_t>(i)] ^= v;
  }
}

bool is_zero(const GF233_ELEMENT* a) {
  return std::all_of(std::begin(a->w), std::end(a->w), [](uint32_t x) { return x == 0; });
}

}  // namespace

void GF233_Multiply(const GF233_ELEMENT* a, const GF233_ELEMENT* b, GF233_ELEMENT* out) {
  // b times every polynomial u of degree below 4 (nine words each).
  std::array<std::array<uint32_t, kWords + 1>, 16> bu{};
  // Entry 0 stays zero, so a zero nibble adds nothing. The ninth word takes the up to three bits
  // pushed out of word 7.
  for (uint32_t u = 1; u < 16; ++u) {
    for (int bit = 0; bit < 4; ++bit) {
      if (((u >> bit) & 1) == 0) continue;
      uint32_t carry = 0;
      for (int i = 0; i < kWords; ++i) {
        bu[u][static_cast<std::size_t>(i)] ^= (b->w[i] << bit) | carry;
        carry = bit == 0 ? 0 : b->w[i] >> (32 - bit);
      }
      bu[u][kWords] ^= carry;
    }
  }
  // Right-to-left over the nibbles of every word of a, the sum moving up
  // four places between nibble positions.
  Wide c{};
  // Nibble k of every word needs the same shift of 4k places, so the whole sum is moved instead:
  // what nibble 7 adds moves seven times, 28 places.
  for (int k = 7; k >= 0; --k) {
    for (int j = 0; j < kWords; ++j) {
      const auto& t = bu[(a->w[j] >> (4 * k)) & 0xF];
      for (int i = 0; i <= kWords; ++i)
        c[static_cast<std::size_t>(i + j)] ^= t[static_cast<std::size_t>(i)];
    }
    if (k != 0) {
      for (std::size_t i = c.size() - 1; i > 0; --i) c[i] = (c[i] << 4) | (c[i - 1] >> 28);
      c[0] <<= 4;
    }
  }
  *out = reduce(c);
}

void GF233_Square(const GF233_ELEMENT* a, GF233_ELEMENT* out) {
  Wide c{};
  for (int i = 0; i < kWords; ++i) {
    // Cross terms cancel in pairs over GF(2), so squaring only moves bit i to bit 2i: z + 1 (3)
    // becomes z^2 + 1 (5).
    const uint64_t s = spread32(a->w[i]);
    c[static_cast<std::size_t>(2 * i)] = static_cast<uint32_t>(s);
    c[static_cast<std::size_t>(2 * i + 1)] = static_cast<uint32_t>(s >> 32);
  }
  *out = reduce(c);
}

int GF233_Inverse(const GF233_ELEMENT* a, GF233_ELEMENT* out) {
  if (is_zero(a)) return 0;
  Narrow u = narrow_of(a);
  Narrow v{1, 0, 0, 0, 0, 0, 0, 0};
  v[2] = 1u << 10;  // z^74
  v[7] = 1u << 9;   // z^233
  Narrow g1{1, 0, 0, 0, 0, 0, 0, 0};
  Narrow g2{};
  // a g1 = u and a g2 = v (mod f) throughout.
  while (degree(u) != 0) {
    int j = degree(u) - degree(v);
    // Swapping both pairs keeps each relation and leaves u with the higher degree. For degrees 5
    // and 233, j = -228 becomes a shift of 228.
    if (j < 0) {
      std::swap(u, v);
      std::swap(g1, g2);
      j = -j;
    }
    // Cancels the leading term of u, so its degree falls. The same shift must go to g1 or a g1 = u
    // would break.
    add_shifted(u, v, j);
    add_shifted(g1, g2, j);
  }
  std::copy(g1.begin(), g1.end(), out->w);
  return 1;
}

int GF233_InverseByPowers(const GF233_ELEMENT* a, GF233_ELEMENT* out) {
  if (is_zero(a)) return 0;
  // r = a^(2^i - 1) for i = 1 to 232, then one more square.
  GF233_ELEMENT r = *a;
  // Squaring and multiplying by a turns exponent 2^i - 1 into 2^(i+1) - 1: a, a^3, a^7 and so on.
  for (int i = 1; i < 232; ++i) {
    GF233_Square(&r, &r);
    GF233_Multiply(&r, a, &r);
  }
  GF233_Square(&r, out);
  return 1;
}

// A plain word shift with no reduction: a set bit 232 moves to bit 233, leaving the result
// unreduced.
void GF233_ShiftLeft1(const GF233_ELEMENT* a, GF233_ELEMENT* out) {
  GF233_ELEMENT r;
  for (int i = kWords - 1; i > 0; --i) r.w[i] = (a->w[i] << 1) | (a->w[i - 1] >> 31);
  r.w[0] = a->w[0] << 1;
  *out = r;
}

void GF233_ShiftRight1(const GF233_ELEMENT* a, GF233_ELEMENT* out) {
  GF233_ELEMENT r;
  for (int i = 0; i < kWords - 1; ++i) r.w[i] = (a->w[i] >> 1) | (a->w[i + 1] << 31);
  r.w[kWords - 1] = a->w[kWords - 1] >> 1;
  *out = r;
}

int GF233_ShiftLeftWords(const uint32_t* words, int32_t count, int32_t bits, uint32_t** out,
                         int32_t* outCount) {
  if (count < 0 || bits < 0 || (count > 0 && words == nullptr)) return -1;
  const int32_t extra = bits / 32 + (bits % 32 != 0 ? 1 : 0);
  // Bounds the sum before it is formed, so neither n nor its size in bytes can overflow an
  // int32_t.
  if (count > INT32_MAX / 4 - extra) return -1;
  const int32_t n = count + extra;
  // Zeroed because the loop below XORs into it; at least one word is requested even when n is 0.
  auto* r = static_cast<uint32_t*>(std::calloc(n > 0 ? static_cast<std::size_t>(n) : 1, 4));
  if (r == nullptr) return -1;
  const int32_t skip = bits / 32;
  const int shift = bits % 32;
  for (int32_t i = 0; i < count; ++i) {
    r[i + skip] ^= words[i] << shift;
    // With a shift of 0 there is no spill, and the last i + skip + 1 would lie past the block. For
    // one word 0x80000001 and 33 bits, r[1] = 2 and r[2] = 1.
    if (shift != 0) r[i + skip + 1] ^= words[i] >> (32 - shift);
  }
  *out = r;
  *outCount = n;
  return 0;
}

int GF233_WordBitLength(uint32_t w) { return 32 - std::countl_zero(w); }
