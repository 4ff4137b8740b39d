// SEED in n-bit CFB and OFB. The shift register is the 16 IV bytes read as a
// 128-bit little-endian number; each step takes b = (n + 7) / 8 bytes and
// shifts n feedback bits in at the top. With n = 128 these are the standard
// CFB-128 and OFB-128 modes, and with n a multiple of 8 the register drops its
// first b bytes and appends the b feedback bytes.
#include <cstddef>
#include <cstdint>

#include "cipher/block/seed.h"
#include "cipher/block/seed_internal.h"
#include "plat/bytes.h"
#include "plat/secure.h"

namespace {

using cipher::modes::Feedback;
using cipher::seed::Core;

// A 128-bit number as two 64-bit halves.
struct U128 {
  uint64_t lo = 0;
  uint64_t hi = 0;
};

U128 operator^(U128 a, U128 b) { return {a.lo ^ b.lo, a.hi ^ b.hi}; }

// The n bytes at p (n <= 16) as a little-endian number.
U128 load_le(const uint8_t* p, std::size_t n) {
  U128 v;
  for (std::size_t i = 0; i < n; ++i) {
    uint64_t& half = i < 8 ? v.lo : v.hi;
    half |= uint64_t{p[i]} << (8 * (i % 8));
  }
  return v;
}

void store_le(uint8_t* p, std::size_t n, U128 v) {
  for (std::size_t i = 0; i < n; ++i)
    p[i] = static_cast<uint8_t>((i < 8 ? v.lo : v.hi) >> (8 * (i % 8)));
}

// The low n bits of v, 1 <= n < 128.
U128 low_bits(U128 v, int n) {
  if (n >= 64) return {v.lo, n == 64 ? 0 : v.hi & ((uint64_t{1} << (n - 64)) - 1)};
  return {v.lo & ((uint64_t{1} << n) - 1), 0};
}

// (r >> n) | (f << (128 - n)) for an n-bit f, 1 <= n < 128.
U128 shift_in(U128 r, U128 f, int n) {
  U128 shifted;
  if (n >= 64) {
    shifted.lo = n == 64 ? r.hi : r.hi >> (n - 64);
  } else {
    shifted.lo = (r.lo >> n) | (r.hi << (64 - n));
    shifted.hi = r.hi >> n;
  }
  // f << (128 - n): f has n bits, so it lands in the top n bits.
  const int up = 128 - n;
  if (up >= 64) {
    shifted.hi |= f.lo << (up - 64);
  } else {
    shifted.lo |= f.lo << up;
    shifted.hi |= (f.lo >> (64 - up)) | (f.hi << up);
  }
  return shifted;
}

// Widths below 128: the register as a 128-bit number, one step of b bytes
// at a time.
void run_bits(const Core& core, const uint8_t* in, uint8_t* out, int bits, uint32_t length,
              uint8_t iv[16], Feedback feedback) {
  const std::size_t step = (static_cast<std::size_t>(bits) + 7) / 8;
  uint8_t block[16];
  plat::WipeOnExit wipe(block, sizeof block);
  U128 reg = load_le(iv, 16);
  for (std::size_t pos = 0; length - pos >= step; pos += step) {
    store_le(block, 16, reg);
    Core::store(block, core(Core::load(block)));
    const U128 k = load_le(block, 16);
    const U128 x = low_bits(load_le(in + pos, step), bits);
    const U128 y = low_bits(x ^ k, bits);
    store_le(out + pos, step, y);
    const U128 f = feedback == Feedback::kOutput  ? y
                   : feedback == Feedback::kInput ? x
                                                  : low_bits(k, bits);
    reg = shift_in(reg, f, bits);
  }
  store_le(iv, 16, reg);
}

void run(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule, int32_t bits,
         uint32_t length, uint8_t iv[16], Feedback feedback) {
  // Fewer than 1 bit would make no progress; more than 128 has no meaning.
  if (bits < 1 || bits > 128) return;
  const Core core(*schedule, false);
  if (bits < 128) {
    run_bits(core, in, out, bits, length, iv, feedback);
    return;
  }
  // The full width, the only one in use, needs no shifting.
  Core::State reg = Core::load(iv);
  cipher::modes::feedback_blocks(core, in, out, length, reg, feedback);
  Core::store(iv, reg);
}

}  // namespace

void SEED_CFBEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     int32_t feedbackBits, uint32_t length, uint8_t iv[16]) {
  run(in, out, schedule, feedbackBits, length, iv, Feedback::kOutput);
}

void SEED_CFBDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     int32_t feedbackBits, uint32_t length, uint8_t iv[16]) {
  run(in, out, schedule, feedbackBits, length, iv, Feedback::kInput);
}

void SEED_OFBCrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                   int32_t feedbackBits, uint32_t length, uint8_t iv[16]) {
  run(in, out, schedule, feedbackBits, length, iv, Feedback::kKeyStream);
}

void SEED_OFBEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     int32_t feedbackBits, uint32_t length, uint8_t iv[16], void*) {
  SEED_OFBCrypt(in, out, schedule, feedbackBits, length, iv);
}

void SEED_OFBDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     int32_t feedbackBits, uint32_t length, uint8_t iv[16], void*) {
  SEED_OFBCrypt(in, out, schedule, feedbackBits, length, iv);
}
