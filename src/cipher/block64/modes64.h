// ECB, CBC, CFB and OFB for the ciphers with 8-byte blocks, written once.
//
// Each cipher's block function takes the block as two 32-bit words, read
// least or most significant byte first depending on the cipher. The mode
// code itself works on blocks held as 64-bit values whose first byte is the
// most significant, so XOR and the CFB/OFB register shifts are plain integer
// operations; only the call of the block function converts to words.
//
// Rules shared by every member:
// - Lengths are byte counts. Each block or step is read whole before its
//   output is written, so the output may be the input buffer.
// - Nothing is read beyond `length` input bytes. ECB and CBC encryption
//   complete a trailing partial block with zero bytes and write a whole
//   output block for it: the output needs room for `length` rounded up to
//   8, up to 7 bytes past the data. Decryption completes it the same way
//   and writes only the partial block's own bytes.
// - CFB and OFB handle n = ceil(width / 8) bytes per step and leave a
//   trailing remainder shorter than n unprocessed (its output bytes are not
//   written). The register moves by `width` bits per step; a width outside
//   1..64 makes the member do nothing at all. All n bytes of a step are
//   XORed with the key stream, also when the width is not a multiple of 8.
//
// OFB follows three conventions, which agree only at width 64, where every
// member is standard 64-bit OFB:
// - width 64, every cipher: the register becomes each encrypted block;
// - below 64, DES and triple DES (OfbFeedback::kRegisterShift): `width`
//   bits of the key stream are shifted into the register, k-bit OFB as
//   FIPS 81 has it when the width is a multiple of 8;
// - below 64, RC2, RC5, IDEA and Blowfish (OfbFeedback::kWholeBlock): the
//   register still becomes the whole encrypted block at every step and only
//   its first n bytes are used, a stream no other OFB-k produces. Only these
//   members write the OFB area.
#pragma once

#include <cstdint>
#include <cstring>

#include "plat/bytes.h"

namespace cipher::block64 {

inline constexpr uint32_t kBlockBytes = 8;

enum class WordOrder { kLsbFirst, kMsbFirst };

// How the OFB register advances: like CFB, shifting in `width` bits of the
// key stream, or by a whole block whatever the width (the stream is then the
// first n bytes of each encrypted block).
enum class OfbFeedback { kRegisterShift, kWholeBlock };

// Adapts a function over two words (`fn(uint32_t w[2])`) to one over a block.
template <WordOrder Order, typename WordFn>
class BlockFunction {
 public:
  explicit BlockFunction(WordFn fn) : fn_(fn) {}

  uint64_t operator()(uint64_t block) const {
    uint8_t bytes[kBlockBytes];
    plat::store_be64(bytes, block);
    uint32_t words[2];
    if constexpr (Order == WordOrder::kLsbFirst) {
      words[0] = plat::load_le32(bytes);
      words[1] = plat::load_le32(bytes + 4);
      fn_(words);
      plat::store_le32(bytes, words[0]);
      plat::store_le32(bytes + 4, words[1]);
    } else {
      words[0] = plat::load_be32(bytes);
      words[1] = plat::load_be32(bytes + 4);
      fn_(words);
      plat::store_be32(bytes, words[0]);
      plat::store_be32(bytes + 4, words[1]);
    }
    return plat::load_be64(bytes);
  }

 private:
  WordFn fn_;
};

template <WordOrder Order, typename WordFn>
BlockFunction<Order, WordFn> block_function(WordFn fn) {
  return BlockFunction<Order, WordFn>(fn);
}

namespace detail {

// The first n bytes of p (n <= 8) followed by zero bytes.
inline uint64_t load_prefix(const uint8_t* p, uint32_t n) {
  uint8_t bytes[kBlockBytes] = {};
  if (n != 0) std::memcpy(bytes, p, n);
  return plat::load_be64(bytes);
}

inline void store_prefix(uint8_t* p, uint64_t block, uint32_t n) {
  uint8_t bytes[kBlockBytes];
  plat::store_be64(bytes, block);
  if (n != 0) std::memcpy(p, bytes, n);
}

// The register after one step: shifted left by width bits, the top width
// bits of `feed` filling the gap.
inline uint64_t shift_in(uint64_t reg, uint64_t feed, int32_t width) {
  if (width == 64) return feed;
  return (reg << width) | (feed >> (64 - width));
}

inline bool usable_width(int32_t width) { return width >= 1 && width <= 64; }

inline uint32_t step_bytes(int32_t width) { return static_cast<uint32_t>(width + 7) / 8; }

}  // namespace detail

template <typename Encrypt>
void ecb_encrypt(const uint8_t* in, uint8_t* out, uint32_t length, const Encrypt& encrypt) {
  const uint32_t whole = length - length % kBlockBytes;
  for (uint32_t i = 0; i < whole; i += kBlockBytes)
    plat::store_be64(out + i, encrypt(plat::load_be64(in + i)));
  if (whole != length)
    plat::store_be64(out + whole, encrypt(detail::load_prefix(in + whole, length - whole)));
}

template <typename Decrypt>
void ecb_decrypt(const uint8_t* in, uint8_t* out, uint32_t length, const Decrypt& decrypt) {
  const uint32_t whole = length - length % kBlockBytes;
  for (uint32_t i = 0; i < whole; i += kBlockBytes)
    plat::store_be64(out + i, decrypt(plat::load_be64(in + i)));
  const uint32_t rest = length - whole;
  if (rest != 0)
    detail::store_prefix(out + whole, decrypt(detail::load_prefix(in + whole, rest)), rest);
}

// Returns the last ciphertext block written (the IV when nothing was).
template <typename Encrypt>
uint64_t cbc_encrypt(const uint8_t* in, uint8_t* out, uint32_t length, const uint8_t* iv,
                     const Encrypt& encrypt) {
  uint64_t chain = plat::load_be64(iv);
  const uint32_t whole = length - length % kBlockBytes;
  for (uint32_t i = 0; i < whole; i += kBlockBytes) {
    chain = encrypt(plat::load_be64(in + i) ^ chain);
    plat::store_be64(out + i, chain);
  }
  if (whole != length) {
    chain = encrypt(detail::load_prefix(in + whole, length - whole) ^ chain);
    plat::store_be64(out + whole, chain);
  }
  return chain;
}

// Returns the last ciphertext block read, zero-completed when partial (the
// IV when there was none).
template <typename Decrypt>
uint64_t cbc_decrypt(const uint8_t* in, uint8_t* out, uint32_t length, const uint8_t* iv,
                     const Decrypt& decrypt) {
  uint64_t chain = plat::load_be64(iv);
  const uint32_t whole = length - length % kBlockBytes;
  for (uint32_t i = 0; i < whole; i += kBlockBytes) {
    const uint64_t block = plat::load_be64(in + i);
    plat::store_be64(out + i, decrypt(block) ^ chain);
    chain = block;
  }
  const uint32_t rest = length - whole;
  if (rest != 0) {
    const uint64_t block = detail::load_prefix(in + whole, rest);
    detail::store_prefix(out + whole, decrypt(block) ^ chain, rest);
    chain = block;
  }
  return chain;
}

// CFB in either direction; `iv` is replaced by the final register.
template <bool Encrypting, typename Encrypt>
void cfb(const uint8_t* in, uint8_t* out, int32_t width, uint32_t length, uint8_t* iv,
         const Encrypt& encrypt) {
  if (!detail::usable_width(width)) return;
  const uint32_t n = detail::step_bytes(width);
  uint64_t reg = plat::load_be64(iv);
  for (uint32_t pos = 0; length - pos >= n; pos += n) {
    const uint64_t input = detail::load_prefix(in + pos, n);
    const uint64_t output = input ^ encrypt(reg);
    detail::store_prefix(out + pos, output, n);
    reg = detail::shift_in(reg, Encrypting ? output : input, width);
  }
  plat::store_be64(iv, reg);
}

// OFB; encryption and decryption are the same operation. `iv` is replaced by
// the final register. The whole-block kind also leaves its last output
// (ciphertext) step in the first 8 bytes of `ofbArea`, when one is given.
template <OfbFeedback Feedback, typename Encrypt>
void ofb(const uint8_t* in, uint8_t* out, int32_t width, uint32_t length, uint8_t* iv,
         uint8_t* ofbArea, const Encrypt& encrypt) {
  if (!detail::usable_width(width)) return;
  const uint32_t n = detail::step_bytes(width);
  const uint64_t stepMask = n == kBlockBytes ? ~uint64_t{0} : ~(~uint64_t{0} >> (8 * n));
  uint64_t reg = plat::load_be64(iv);
  uint64_t lastOutput = 0;
  bool stepped = false;
  for (uint32_t pos = 0; length - pos >= n; pos += n) {
    const uint64_t stream = encrypt(reg);
    const uint64_t output = detail::load_prefix(in + pos, n) ^ stream;
    detail::store_prefix(out + pos, output, n);
    if constexpr (Feedback == OfbFeedback::kRegisterShift) {
      reg = detail::shift_in(reg, stream, width);
    } else {
      reg = stream;
      lastOutput = output & stepMask;
      stepped = true;
    }
  }
  plat::store_be64(iv, reg);
  if (stepped && ofbArea != nullptr) plat::store_be64(ofbArea, lastOutput);
}

}  // namespace cipher::block64

// The eight mode members of one cipher, named PREFIX_ECBEncrypt ...
// PREFIX_OFBDecrypt. The schedule is passed through to the block functions.
#define TK_BLOCK64_DECLARE_MODES(PREFIX, Schedule)                                                \
  void PREFIX##_ECBEncrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, uint32_t length); \
  void PREFIX##_ECBDecrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, uint32_t length); \
  void PREFIX##_CBCEncrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, uint32_t length,  \
                           const uint8_t* iv);                                                    \
  void PREFIX##_CBCDecrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, uint32_t length,  \
                           const uint8_t* iv);                                                    \
  void PREFIX##_CFBEncrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, int32_t width,    \
                           uint32_t length, uint8_t* iv);                                         \
  void PREFIX##_CFBDecrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, int32_t width,    \
                           uint32_t length, uint8_t* iv);                                         \
  void PREFIX##_OFBEncrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, int32_t width,    \
                           uint32_t length, uint8_t* iv, uint8_t* ofbArea);                       \
  void PREFIX##_OFBDecrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, int32_t width,    \
                           uint32_t length, uint8_t* iv, uint8_t* ofbArea)

#define TK_BLOCK64_DEFINE_MODES(PREFIX, Schedule, EncryptBlock, DecryptBlock, Order, Feedback)     \
  namespace {                                                                                      \
  auto PREFIX##_encryptor(const Schedule* ks) {                                                    \
    return ::cipher::block64::block_function<::cipher::block64::WordOrder::Order>(                 \
        [ks](uint32_t* w) { EncryptBlock(w, ks); });                                               \
  }                                                                                                \
  auto PREFIX##_decryptor(const Schedule* ks) {                                                    \
    return ::cipher::block64::block_function<::cipher::block64::WordOrder::Order>(                 \
        [ks](uint32_t* w) { DecryptBlock(w, ks); });                                               \
  }                                                                                                \
  }                                                                                                \
  void PREFIX##_ECBEncrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, uint32_t length) { \
    ::cipher::block64::ecb_encrypt(in, out, length, PREFIX##_encryptor(ks));                       \
  }                                                                                                \
  void PREFIX##_ECBDecrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, uint32_t length) { \
    ::cipher::block64::ecb_decrypt(in, out, length, PREFIX##_decryptor(ks));                       \
  }                                                                                                \
  void PREFIX##_CBCEncrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, uint32_t length,   \
                           const uint8_t* iv) {                                                    \
    ::cipher::block64::cbc_encrypt(in, out, length, iv, PREFIX##_encryptor(ks));                   \
  }                                                                                                \
  void PREFIX##_CBCDecrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, uint32_t length,   \
                           const uint8_t* iv) {                                                    \
    ::cipher::block64::cbc_decrypt(in, out, length, iv, PREFIX##_decryptor(ks));                   \
  }                                                                                                \
  void PREFIX##_CFBEncrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, int32_t width,     \
                           uint32_t length, uint8_t* iv) {                                         \
    ::cipher::block64::cfb<true>(in, out, width, length, iv, PREFIX##_encryptor(ks));              \
  }                                                                                                \
  void PREFIX##_CFBDecrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, int32_t width,     \
                           uint32_t length, uint8_t* iv) {                                         \
    ::cipher::block64::cfb<false>(in, out, width, length, iv, PREFIX##_encryptor(ks));             \
  }                                                                                                \
  void PREFIX##_OFBEncrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, int32_t width,     \
                           uint32_t length, uint8_t* iv, uint8_t* ofbArea) {                       \
    ::cipher::block64::ofb<::cipher::block64::OfbFeedback::Feedback>(                              \
        in, out, width, length, iv, ofbArea, PREFIX##_encryptor(ks));                              \
  }                                                                                                \
  void PREFIX##_OFBDecrypt(const uint8_t* in, uint8_t* out, const Schedule* ks, int32_t width,     \
                           uint32_t length, uint8_t* iv, uint8_t* ofbArea) {                       \
    PREFIX##_OFBEncrypt(in, out, ks, width, length, iv, ofbArea);                                  \
  }                                                                                                \
  static_assert(true, "")
