// HIGHT block functions, key schedule and the ECB and CBC process functions.
#include "cipher/block/hight.h"

#include <array>
#include <cstring>

#include "cipher/block/block_modes_internal.h"
#include "plat/bytes.h"

namespace {

using cipher::modes::Tail;
using ByteTable = std::array<uint8_t, 256>;

constexpr uint8_t rotl8(unsigned x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr ByteTable make_f(int a, int b, int c) {
  ByteTable t{};
  for (unsigned x = 0; x < 256; ++x)
    t[x] = static_cast<uint8_t>(rotl8(x, a) ^ rotl8(x, b) ^ rotl8(x, c));
  return t;
}
constexpr ByteTable kF0 = make_f(1, 2, 7);
constexpr ByteTable kF1 = make_f(3, 4, 6);

// delta_i holds the bits s(i+6) ... s(i) of the sequence s = 0,1,0,1,1,0,1,...
// with s(i+7) = s(i+3) ^ s(i).
constexpr std::array<uint8_t, 128> make_delta() {
  std::array<uint8_t, 128 + 6> s{0, 1, 0, 1, 1, 0, 1};
  for (std::size_t i = 0; i + 7 < s.size(); ++i) s[i + 7] = s[i + 3] ^ s[i];
  std::array<uint8_t, 128> delta{};
  for (std::size_t i = 0; i < delta.size(); ++i) {
    for (int j = 0; j < 7; ++j) delta[i] = static_cast<uint8_t>(delta[i] | (s[i + j] << j));
  }
  return delta;
}
constexpr std::array<uint8_t, 128> kDelta = make_delta();

// The whitening keys WK0..WK7 as offsets into the key bytes.
constexpr int kWK[8] = {12, 13, 14, 15, 0, 1, 2, 3};
constexpr int kSubkeys = 16;  // offset of SK0 in the schedule

// One round in place on the bytes named a0..a7 (the names rotate by one byte
// from round to round, which spares moving the state): a1, a3, a5 and a7 take
// the round's four subkeys.
inline void round_forward(uint8_t a0, uint8_t& a1, uint8_t a2, uint8_t& a3, uint8_t a4, uint8_t& a5,
                          uint8_t a6, uint8_t& a7, const uint8_t* sk) {
  a1 = static_cast<uint8_t>(a1 + (kF1[a0] ^ sk[0]));
  a3 = static_cast<uint8_t>(a3 ^ (kF0[a2] + sk[1]));
  a5 = static_cast<uint8_t>(a5 + (kF1[a4] ^ sk[2]));
  a7 = static_cast<uint8_t>(a7 ^ (kF0[a6] + sk[3]));
}

inline void round_backward(uint8_t a0, uint8_t& a1, uint8_t a2, uint8_t& a3, uint8_t a4,
                           uint8_t& a5, uint8_t a6, uint8_t& a7, const uint8_t* sk) {
  a1 = static_cast<uint8_t>(a1 - (kF1[a0] ^ sk[0]));
  a3 = static_cast<uint8_t>(a3 ^ (kF0[a2] + sk[1]));
  a5 = static_cast<uint8_t>(a5 - (kF1[a4] ^ sk[2]));
  a7 = static_cast<uint8_t>(a7 ^ (kF0[a6] + sk[3]));
}

}  // namespace

void HIGHT_SetKey(const uint8_t key[16], uint8_t keySchedule[HIGHT_KEY_SCHEDULE_SIZE]) {
  std::memcpy(keySchedule, key, HIGHT_KEY_SIZE);
  uint8_t* sk = keySchedule + kSubkeys;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      const int m = (j - i + 8) % 8;
      sk[16 * i + j] = static_cast<uint8_t>(key[m] + kDelta[16 * i + j]);
      sk[16 * i + j + 8] = static_cast<uint8_t>(key[m + 8] + kDelta[16 * i + j + 8]);
    }
  }
}

namespace {

constexpr uint8_t byte_of(uint64_t x, int i) { return static_cast<uint8_t>(x >> (8 * i)); }

constexpr uint64_t pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                        uint8_t b6, uint8_t b7) {
  return uint64_t{b0} | (uint64_t{b1} << 8) | (uint64_t{b2} << 16) | (uint64_t{b3} << 24) |
         (uint64_t{b4} << 32) | (uint64_t{b5} << 40) | (uint64_t{b6} << 48) | (uint64_t{b7} << 56);
}

// The 32 rounds run with rotating names: after round t of a group of eight,
// byte j of the state is in variable v[(j - t - 1) mod 8]. The last round of
// the standard does not rotate, so the output reads v[(j + 1) mod 8].
uint64_t encrypt(const uint8_t* ks, uint64_t p) {
  const uint8_t* wk = ks;
  uint8_t v0 = static_cast<uint8_t>(byte_of(p, 0) + wk[kWK[0]]), v1 = byte_of(p, 1);
  uint8_t v2 = static_cast<uint8_t>(byte_of(p, 2) ^ wk[kWK[1]]), v3 = byte_of(p, 3);
  uint8_t v4 = static_cast<uint8_t>(byte_of(p, 4) + wk[kWK[2]]), v5 = byte_of(p, 5);
  uint8_t v6 = static_cast<uint8_t>(byte_of(p, 6) ^ wk[kWK[3]]), v7 = byte_of(p, 7);
  const uint8_t* sk = ks + kSubkeys;
  for (int group = 0; group < 4; ++group, sk += 32) {
    round_forward(v0, v1, v2, v3, v4, v5, v6, v7, sk);
    round_forward(v7, v0, v1, v2, v3, v4, v5, v6, sk + 4);
    round_forward(v6, v7, v0, v1, v2, v3, v4, v5, sk + 8);
    round_forward(v5, v6, v7, v0, v1, v2, v3, v4, sk + 12);
    round_forward(v4, v5, v6, v7, v0, v1, v2, v3, sk + 16);
    round_forward(v3, v4, v5, v6, v7, v0, v1, v2, sk + 20);
    round_forward(v2, v3, v4, v5, v6, v7, v0, v1, sk + 24);
    round_forward(v1, v2, v3, v4, v5, v6, v7, v0, sk + 28);
  }
  return pack(static_cast<uint8_t>(v1 + wk[kWK[4]]), v2, static_cast<uint8_t>(v3 ^ wk[kWK[5]]), v4,
              static_cast<uint8_t>(v5 + wk[kWK[6]]), v6, static_cast<uint8_t>(v7 ^ wk[kWK[7]]), v0);
}

// Undoes the rounds of encrypt in reverse, on the same names.
uint64_t decrypt(const uint8_t* ks, uint64_t c) {
  const uint8_t* wk = ks;
  uint8_t v1 = static_cast<uint8_t>(byte_of(c, 0) - wk[kWK[4]]), v2 = byte_of(c, 1);
  uint8_t v3 = static_cast<uint8_t>(byte_of(c, 2) ^ wk[kWK[5]]), v4 = byte_of(c, 3);
  uint8_t v5 = static_cast<uint8_t>(byte_of(c, 4) - wk[kWK[6]]), v6 = byte_of(c, 5);
  uint8_t v7 = static_cast<uint8_t>(byte_of(c, 6) ^ wk[kWK[7]]), v0 = byte_of(c, 7);
  const uint8_t* sk = ks + kSubkeys + 96;
  for (int group = 0; group < 4; ++group, sk -= 32) {
    round_backward(v1, v2, v3, v4, v5, v6, v7, v0, sk + 28);
    round_backward(v2, v3, v4, v5, v6, v7, v0, v1, sk + 24);
    round_backward(v3, v4, v5, v6, v7, v0, v1, v2, sk + 20);
    round_backward(v4, v5, v6, v7, v0, v1, v2, v3, sk + 16);
    round_backward(v5, v6, v7, v0, v1, v2, v3, v4, sk + 12);
    round_backward(v6, v7, v0, v1, v2, v3, v4, v5, sk + 8);
    round_backward(v7, v0, v1, v2, v3, v4, v5, v6, sk + 4);
    round_backward(v0, v1, v2, v3, v4, v5, v6, v7, sk);
  }
  return pack(static_cast<uint8_t>(v0 - wk[kWK[0]]), v1, static_cast<uint8_t>(v2 ^ wk[kWK[1]]), v3,
              static_cast<uint8_t>(v4 - wk[kWK[2]]), v5, static_cast<uint8_t>(v6 ^ wk[kWK[3]]), v7);
}

// HIGHT in one direction; the block is the 64-bit little-endian number of
// its bytes, so byte i is P_i.
template <bool kDecrypt>
class Core {
 public:
  static constexpr std::size_t kBlockSize = HIGHT_BLOCK_SIZE;
  using State = uint64_t;

  static State load(const uint8_t* p) { return plat::load_le64(p); }
  static void store(uint8_t* p, State s) { plat::store_le64(p, s); }

  explicit Core(const uint8_t* key_schedule) : ks_(key_schedule) {}
  State operator()(State s) const { return kDecrypt ? decrypt(ks_, s) : encrypt(ks_, s); }

 private:
  const uint8_t* ks_;
};

}  // namespace

void HIGHT_EncryptBlock(const uint8_t in[8], uint8_t out[8], const uint8_t* keySchedule) {
  plat::store_le64(out, encrypt(keySchedule, plat::load_le64(in)));
}

void HIGHT_DecryptBlock(const uint8_t in[8], uint8_t out[8], const uint8_t* keySchedule) {
  plat::store_le64(out, decrypt(keySchedule, plat::load_le64(in)));
}

void HIGHT_ECBProcess(const uint8_t* keySchedule, uint32_t encrypt, const uint8_t*,
                      const uint8_t* in, uint32_t length, uint8_t* out) {
  if (encrypt != 0) {
    cipher::modes::ecb(Core<false>(keySchedule), in, out, length, Tail::kWhole);
  } else {
    cipher::modes::ecb(Core<true>(keySchedule), in, out, length, Tail::kTruncate);
  }
}

void HIGHT_CBCProcess(const uint8_t* keySchedule, uint32_t encrypt, uint8_t iv[8],
                      const uint8_t* in, uint32_t length, uint8_t* out) {
  uint64_t chain = plat::load_le64(iv);
  if (encrypt != 0) {
    cipher::modes::cbc_encrypt(Core<false>(keySchedule), in, out, length, chain, Tail::kWhole);
  } else {
    cipher::modes::cbc_decrypt(Core<true>(keySchedule), in, out, length, chain, Tail::kTruncate);
  }
  plat::store_le64(iv, chain);
}
