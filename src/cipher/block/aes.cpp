// AES with 32-bit T-tables: each table entry is one S-box output already
// multiplied by a column of MixColumns (encryption) or of InvMixColumns
// (decryption, the equivalent inverse cipher of FIPS 197).
#include "cipher/block/aes.h"

#include <array>
#include <cstring>
#include <utility>

#include "cipher/block/aes_x86_internal.h"
#include "cipher/block/block_modes_internal.h"
#include "cipher/block/gf256_internal.h"
#include "plat/bytes.h"
#include "plat/secure.h"

namespace {

namespace gf = cipher::gf256;
using cipher::modes::Tail;
using WordTable = std::array<uint32_t, 256>;
using RoundKeys = std::array<uint32_t, AES_MAX_ROUND_KEY_WORDS>;

// Both S-boxes are computed during compilation; the inverse is derived from the forward one, so
// the two can't drift apart.
constexpr gf::Table kS = gf::aes_sbox();
constexpr gf::Table kSi = gf::inverse(kS);

// Packs the four products of one S-box output into a word, c0's product in the top byte because
// row 0 of a state column sits there. With s = 0x63 and coefficients 2, 1, 1, 3 the result is
// 0xc66363a5.
constexpr uint32_t column(uint8_t s, unsigned c0, unsigned c1, unsigned c2, unsigned c3) {
  return (uint32_t{gf::mul(s, c0, gf::kAesPolynomial)} << 24) |
         (uint32_t{gf::mul(s, c1, gf::kAesPolynomial)} << 16) |
         (uint32_t{gf::mul(s, c2, gf::kAesPolynomial)} << 8) | gf::mul(s, c3, gf::kAesPolynomial);
}

// Table r is table 0 rotated right by 8r bits.
constexpr std::array<WordTable, 4> make_tables(const gf::Table& s, unsigned c0, unsigned c1,
                                               unsigned c2, unsigned c3) {
  std::array<WordTable, 4> t{};
  for (unsigned x = 0; x < 256; ++x) {
    const uint32_t w = column(s[x], c0, c1, c2, c3);
    // The rotation moves the same four products to where an input byte from row r needs them, so a
    // round can XOR four look-ups without rotating anything itself. For 0xc66363a5, table 1 holds
    // 0xa5c66363.
    for (int r = 0; r < 4; ++r) t[r][x] = plat::rotr(w, 8 * r);
  }
  return t;
}
// The coefficients are the first column of the MixColumns matrix, top to bottom; the next line has
// those of InvMixColumns, applied to inverse S-box outputs.
constexpr std::array<WordTable, 4> kTe = make_tables(kS, 2, 1, 1, 3);
constexpr std::array<WordTable, 4> kTd = make_tables(kSi, 14, 9, 13, 11);

constexpr unsigned byte_at(uint32_t w, int shift) { return (w >> shift) & 0xff; }

// Zero marks an unsupported key size, and the key setup and block functions below test for it.
constexpr int rounds_for(int32_t key_bits) {
  return key_bits == 128 ? 10 : key_bits == 192 ? 12 : key_bits == 256 ? 14 : 0;
}

uint32_t sub_word(uint32_t w) {
  return (uint32_t{kS[byte_at(w, 24)]} << 24) | (uint32_t{kS[byte_at(w, 16)]} << 16) |
         (uint32_t{kS[byte_at(w, 8)]} << 8) | kS[byte_at(w, 0)];
}

using State = cipher::modes::Words128;

// One direction of AES over expanded round keys. ShiftRows takes column i's
// rows from columns i, i+1, i+2, i+3 when encrypting (kShift 1) and i, i-1,
// i-2, i-3 when decrypting (kShift 3).
template <int kShift>
class Core : public cipher::modes::Core128 {
 public:
  // Lets the templates below pick the direction from the core's type alone.
  static constexpr bool kDecrypt = kShift == 3;

  // Keeps only a pointer to the round keys, which must outlive the core and hold 4 * (rounds + 1)
  // words. A Decryptor needs them in the form AES_SetDecryptKey produces.
  Core(const uint32_t* round_keys, int rounds)
      : rk_(round_keys), rounds_(rounds), t_(kShift == 1 ? kTe : kTd), s_(kShift == 1 ? kS : kSi) {}

  TK_CIPHER_INLINE State operator()(const State& in) const {
    State s = add_key(in, rk_);
    // With 10 rounds, this loop runs rounds 1 to 9 on words 4 to 39; words 0 to 3 went in before
    // it and words 40 to 43 are left for last().
    for (int r = 1; r < rounds_; ++r) s = round(s, rk_ + 4 * r);
    return last(s, rk_ + 4 * rounds_);
  }

  const uint32_t* round_keys() const { return rk_; }
  int rounds() const { return rounds_; }

  // Gives the same result as two separate calls. The two blocks don't depend on each other, so
  // interleaving their rounds lets the processor overlap the table look-ups.
  TK_CIPHER_INLINE void pair(State& a, State& b) const {
    a = add_key(a, rk_);
    b = add_key(b, rk_);
    for (int r = 1; r < rounds_; ++r) {
      a = round(a, rk_ + 4 * r);
      b = round(b, rk_ + 4 * r);
    }
    a = last(a, rk_ + 4 * rounds_);
    b = last(b, rk_ + 4 * rounds_);
  }

 private:
  static State add_key(const State& s, const uint32_t* k) {
    return s ^ State { k[0], k[1], k[2], k[3] };
  }

  // Column i of the next state, from the rows of columns i, i + shift, ...
  template <class Column>
  static State columns(const State& s, Column column) {
    const uint32_t w[4] = {s.w0, s.w1, s.w2, s.w3};
    // Stepping back by one column is stepping forward by three modulo 4, which keeps the index
    // non-negative. Column 0 reads words 0, 1, 2, 3 when encrypting and 0, 3, 2, 1 when
    // decrypting.
    auto at = [&w](int i) { return w[i % 4]; };
    return {column(w[0], at(kShift), at(2 * kShift), at(3 * kShift), 0),
            column(w[1], at(1 + kShift), at(1 + 2 * kShift), at(1 + 3 * kShift), 1),
            column(w[2], at(2 + kShift), at(2 + 2 * kShift), at(2 + 3 * kShift), 2),
            column(w[3], at(3 + kShift), at(3 + 2 * kShift), at(3 + 3 * kShift), 3)};
  }

  State round(const State& s, const uint32_t* k) const {
    return columns(s, [this, k](uint32_t a, uint32_t b, uint32_t c, uint32_t d, int i) {
      // Four look-ups do the substitution and the column mixing at once; the row shift is already
      // in the choice of a, b, c and d.
      return t_[0][byte_at(a, 24)] ^ t_[1][byte_at(b, 16)] ^ t_[2][byte_at(c, 8)] ^
             t_[3][byte_at(d, 0)] ^ k[i];
    });
  }

  State last(const State& s, const uint32_t* k) const {
    return columns(s, [this, k](uint32_t a, uint32_t b, uint32_t c, uint32_t d, int i) {
      // The final round has no column mixing, so it uses the plain S-box; the T-tables would mix
      // it in.
      return ((uint32_t{s_[byte_at(a, 24)]} << 24) | (uint32_t{s_[byte_at(b, 16)]} << 16) |
              (uint32_t{s_[byte_at(c, 8)]} << 8) | s_[byte_at(d, 0)]) ^
             k[i];
    });
  }

  const uint32_t* rk_;
  int rounds_;
  const std::array<WordTable, 4>& t_;
  const gf::Table& s_;
};

using Encryptor = Core<1>;
using Decryptor = Core<3>;

void expand(uint32_t* w, const uint8_t* key, int rounds) {
  // Key length in words: 4, 6 or 8 for 10, 12 or 14 rounds. The schedule then fills 44, 52 or 60
  // words.
  const int nk = rounds - 6;
  for (int i = 0; i < nk; ++i) w[i] = plat::load_be32(key + 4 * i);
  uint32_t rcon = 1;
  for (int i = nk; i < 4 * (rounds + 1); ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = sub_word(plat::rotl(temp, 8)) ^ (rcon << 24);
      // Doubling is done in the field, not as an integer, so the constant after 0x80 is 0x1b. A
      // 128-bit key reaches it at its ninth step.
      rcon = gf::mul(rcon, 2, gf::kAesPolynomial);
    } else if (nk > 6 && i % nk == 4) {
      // Only 256-bit keys come here: halfway through each group of eight words there is an extra
      // substitution, without rotation or round constant.
      temp = sub_word(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
}

// InvMixColumns of a round-key word: the decryption tables undo the S-box,
// so the word goes through the S-box first.
uint32_t inv_mix_column(uint32_t w) {
  // Each table entry starts from kSi, and kSi[kS[b]] is b, so only the multiplication by the
  // InvMixColumns coefficients remains.
  return kTd[0][kS[byte_at(w, 24)]] ^ kTd[1][kS[byte_at(w, 16)]] ^ kTd[2][kS[byte_at(w, 8)]] ^
         kTd[3][kS[byte_at(w, 0)]];
}

// ECB over expanded round keys (the block functions), by the AES
// instructions where the processor has them and by the tables otherwise.
template <class Direction>
void ecb(const Direction& core, const uint8_t* in, uint8_t* out, std::size_t n) {
  // Both branches take the same expanded round keys, so a caller can prepare them without knowing
  // which one will run.
  if (cipher::detail::aes_x86_usable()) {
    cipher::detail::aes_ecb_x86(core.round_keys(), core.rounds(), Direction::kDecrypt, in, out,
                                n / 16);
  } else {
    cipher::modes::ecb(core, in, out, n, Tail::kSkip);
  }
}

template <class Direction>
void cbc(const Direction& core, const uint8_t* iv, uint8_t* data, std::size_t n) {
  // The chain is a local value, so the caller's IV isn't advanced; continuing a message in a
  // second call takes the last ciphertext block as its IV.
  State chain = State::load(iv);
  if constexpr (Direction::kDecrypt) {
    cipher::modes::cbc_decrypt(core, data, data, n, chain, Tail::kSkip);
  } else {
    cipher::modes::cbc_encrypt(core, data, data, n, chain, Tail::kSkip);
  }
}

constexpr bool valid_key_length(uint32_t length) {
  return length == 16 || length == 24 || length == 32;
}

// After checking the arguments: fast(key, bits, data, length) where the
// processor has the AES instructions (they expand the key themselves),
// else mode(core, data, length) with round keys on the stack, wiped
// afterwards.
template <class Direction, class Fast, class Mode>
int run_mode(const uint8_t* key, uint32_t key_length, uint8_t* data, int32_t length, Fast fast,
             Mode mode) {
  // These checks come before the length test, so a null pointer or bad key length gives -1 even
  // when there is nothing to process.
  if (key == nullptr || data == nullptr || !valid_key_length(key_length)) return -1;
  // Also keeps a negative length from becoming a huge size_t below.
  if (length <= 0) return 0;
  const auto bits = static_cast<int>(key_length * 8);
  const auto n = static_cast<std::size_t>(length);
  if (cipher::detail::aes_x86_usable()) {
    // Only whole blocks are counted: a length of 40 passes 2 blocks, and the call still returns 0.
    fast(key, bits, data, n / 16);
    return 0;
  }
  RoundKeys rk;
  // Set up before the key is expanded, so the round keys are cleared however the function is left.
  // The key length was checked above, so rounds can't be zero.
  plat::WipeOnExit wipe(rk.data(), sizeof rk);
  const int rounds = Direction::kDecrypt ? AES_SetDecryptKey(rk.data(), key, bits)
                                         : AES_SetEncryptKey(rk.data(), key, bits);
  mode(Direction(rk.data(), rounds), data, n);
  return 0;
}

// The instruction paths of the one-shot modes, in place.
template <bool kDecrypt>
auto cbc_fast(const uint8_t* iv) {
  return [iv](const uint8_t* key, int bits, uint8_t* d, std::size_t blocks) {
    // The chaining value works in a local copy, leaving the caller's IV as it was.
    uint8_t chain[16];
    std::memcpy(chain, iv, sizeof chain);
    cipher::detail::aes_cbc_x86_key(key, bits, kDecrypt, chain, d, d, blocks);
  };
}

template <bool kDecrypt>
auto ecb_fast() {
  return [](const uint8_t* key, int bits, uint8_t* d, std::size_t blocks) {
    cipher::detail::aes_ecb_x86_key(key, bits, kDecrypt, d, d, blocks);
  };
}

}  // namespace

// Returns the number of rounds, or 0 for an unsupported size, in which case roundKeys isn't
// written. AES_MAX_ROUND_KEY_WORDS words are enough for any key size.
int AES_SetEncryptKey(uint32_t* roundKeys, const uint8_t* key, int32_t keyBits) {
  const int rounds = rounds_for(keyBits);
  if (rounds != 0) expand(roundKeys, key, rounds);
  return rounds;
}

int AES_SetDecryptKey(uint32_t* roundKeys, const uint8_t* key, int32_t keyBits) {
  const int rounds = rounds_for(keyBits);
  if (rounds == 0) return 0;
  expand(roundKeys, key, rounds);
  // Reverse the order of the round keys, four words at a time.
  for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) std::swap(roundKeys[i + k], roundKeys[j + k]);
  }
  // Decryption rounds mix columns before adding the key, so the key must be mixed too; mixing is
  // linear, which makes the result the same. The first and last round keys are added outside those
  // rounds and stay as they are: for 128 bits, words 4 to 39 change.
  for (int i = 4; i < 4 * rounds; ++i) roundKeys[i] = inv_mix_column(roundKeys[i]);
  return rounds;
}

// The round keys must come from AES_SetEncryptKey with the same keyBits. With an unsupported size,
// out is left unwritten.
void AES_EncryptBlock(const uint32_t* roundKeys, int32_t keyBits, const uint8_t in[16],
                      uint8_t out[16]) {
  if (const int rounds = rounds_for(keyBits); rounds != 0)
    ecb(Encryptor(roundKeys, rounds), in, out, 16);
}

// Needs the schedule from AES_SetDecryptKey; encryption round keys have the wrong order and form
// for it.
void AES_DecryptBlock(const uint32_t* roundKeys, int32_t keyBits, const uint8_t in[16],
                      uint8_t out[16]) {
  if (const int rounds = rounds_for(keyBits); rounds != 0)
    ecb(Decryptor(roundKeys, rounds), in, out, 16);
}

int AES_CBCEncrypt(const uint8_t* key, uint32_t keyLength, const uint8_t iv[16], uint8_t* data,
                   int32_t length) {
  // run_mode never sees the IV, so it is checked here, before either path reads 16 bytes from it.
  if (iv == nullptr) return -1;
  return run_mode<Encryptor>(
      key, keyLength, data, length, cbc_fast<false>(iv),
      [iv](const Encryptor& core, uint8_t* d, std::size_t n) { cbc(core, iv, d, n); });
}

int AES_CBCDecrypt(const uint8_t* key, uint32_t keyLength, const uint8_t iv[16], uint8_t* data,
                   int32_t length) {
  if (iv == nullptr) return -1;
  // The Decryptor type makes run_mode build the decryption schedule, while cbc_fast<true> passes
  // the direction to the instruction path; the two must agree.
  return run_mode<Decryptor>(
      key, keyLength, data, length, cbc_fast<true>(iv),
      [iv](const Decryptor& core, uint8_t* d, std::size_t n) { cbc(core, iv, d, n); });
}

int AES_ECBEncrypt(const uint8_t* key, uint32_t keyLength, uint8_t* data, int32_t length) {
  return run_mode<Encryptor>(key, keyLength, data, length, ecb_fast<false>(),
                             [](const Encryptor& core, uint8_t* d, std::size_t n) {
                               // Each block is encrypted by itself, in place, so equal plaintext
                               // blocks give equal ciphertext blocks.
                               cipher::modes::ecb(core, d, d, n, Tail::kSkip);
                             });
}

int AES_ECBDecrypt(const uint8_t* key, uint32_t keyLength, uint8_t* data, int32_t length) {
  return run_mode<Decryptor>(key, keyLength, data, length, ecb_fast<true>(),
                             [](const Decryptor& core, uint8_t* d, std::size_t n) {
                               cipher::modes::ecb(core, d, d, n, Tail::kSkip);
                             });
}
