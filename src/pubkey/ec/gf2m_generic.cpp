// Binary fields of any degree up to 575, bit by bit.
#include "pubkey/ec/gf2m_generic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <string_view>

#include "pubkey/ec/gf2m163_core_internal.h"

namespace {

constexpr std::size_t kMax = GF2M_GENERIC_MAX_WORDS;
using Wide = std::array<uint32_t, 2 * kMax>;

int32_t degree_of(const GF2M_POLY& f) { return 32 * f.top + f.bits - 1; }
std::size_t words_of(const GF2M_POLY& f) { return static_cast<std::size_t>(f.top) + 1; }

// Highest set bit of the n words, or -1 for zero.
int32_t degree(const uint32_t* x, std::size_t n) {
  for (std::size_t i = n; i-- > 0;) {
    if (x[i] != 0) return static_cast<int32_t>(32 * i) + std::bit_width(x[i]) - 1;
  }
  return -1;
}

// x ^= y << shift, for x of nx words and y of ny words (bits shifted
// beyond x are dropped).
void xor_shifted(uint32_t* x, std::size_t nx, const uint32_t* y, std::size_t ny, int32_t shift) {
  const auto words = static_cast<std::size_t>(shift / 32);
  const int bits = shift % 32;
  for (std::size_t j = 0; j <= ny && j + words < nx; ++j) {
    uint32_t v = j < ny ? y[j] << bits : 0;
    if (bits != 0 && j > 0) v |= y[j - 1] >> (32 - bits);
    x[j + words] ^= v;
  }
}

// x (2 (top + 1) words) modulo f, from the highest bit down to z^m.
void reduce(Wide& x, const GF2M_POLY& f, uint32_t* out) {
  const int32_t m = degree_of(f);
  const std::size_t n = 2 * words_of(f);
  for (int32_t i = static_cast<int32_t>(32 * n) - 1; i >= m; --i) {
    const uint32_t bit = (x[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1;
    if (bit != 0) xor_shifted(x.data(), n, f.words, words_of(f), i - m);
  }
  std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(words_of(f)), out);
}

bool parse_exponent(std::string_view token, int32_t& value) {
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  return ec == std::errc() && end == token.data() + token.size() && value >= 0;
}

}  // namespace

int GF2M_ParsePolynomial(const char* text, GF2M_POLY* out) {
  std::string_view rest(text);
  int32_t m = -1;
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of(",;");
    const std::string_view token = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (token.empty()) continue;
    int32_t e = 0;
    if (!parse_exponent(token, e)) return -1;
    if (m < 0) {
      if (e == 0 || e / 32 >= std::min<int32_t>(out->capacity, static_cast<int32_t>(kMax)))
        return -1;
      m = e;
      std::fill(out->words, out->words + e / 32 + 1, 0u);
      out->top = e / 32;
      out->bits = e % 32 + 1;
    } else if (e > m) {
      return -1;
    }
    out->words[e / 32] |= uint32_t{1} << (e % 32);
  }
  return m < 0 ? -1 : 0;
}

int GF2M_MultiplyGeneric(const uint32_t* a, const uint32_t* b, const GF2M_POLY* f, uint32_t* out) {
  const std::size_t n = words_of(*f);
  Wide x{};
  for (int32_t i = 0; i < static_cast<int32_t>(32 * n); ++i) {
    if (((b[i / 32] >> (i % 32)) & 1) != 0) xor_shifted(x.data(), 2 * n, a, n, i);
  }
  reduce(x, *f, out);
  return 0;
}

int GF2M_SquareGeneric(const uint32_t* a, const GF2M_POLY* f, uint32_t* out) {
  const std::size_t n = words_of(*f);
  Wide x{};
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t s = ec::detail::spread32(a[i]);
    x[2 * i] = static_cast<uint32_t>(s);
    x[2 * i + 1] = static_cast<uint32_t>(s >> 32);
  }
  reduce(x, *f, out);
  return 0;
}

// The polynomial extended Euclidean algorithm: u g1 and v g2 stay
// congruent to a times (u, v) modulo f while the degrees come down, until
// u = 1.
int GF2M_InverseGeneric(const uint32_t* a, const GF2M_POLY* f, uint32_t* out) {
  const std::size_t n = words_of(*f);
  Wide ax{};
  std::copy(a, a + n, ax.begin());
  std::array<uint32_t, kMax> u{};
  reduce(ax, *f, u.data());
  if (degree(u.data(), n) < 0) return -1;
  std::array<uint32_t, kMax> v{};
  std::copy(f->words, f->words + n, v.begin());
  std::array<uint32_t, kMax> g1{1};
  std::array<uint32_t, kMax> g2{};
  for (;;) {
    const int32_t du = degree(u.data(), n);
    if (du == 0) break;
    if (du < 0) return -1;  // a shares a factor with a reducible f
    int32_t j = du - degree(v.data(), n);
    if (j < 0) {
      std::swap(u, v);
      std::swap(g1, g2);
      j = -j;
    }
    xor_shifted(u.data(), n, v.data(), n, j);
    xor_shifted(g1.data(), n, g2.data(), n, j);
  }
  std::copy(g1.begin(), g1.begin() + static_cast<std::ptrdiff_t>(n), out);
  return 0;
}

void GF2M_AddGeneric(const uint32_t* a, const uint32_t* b, const GF2M_POLY* f, uint32_t* out) {
  for (std::size_t i = 0; i < words_of(*f); ++i) out[i] = a[i] ^ b[i];
}
