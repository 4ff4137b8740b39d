/*
 * Turns a 16-byte key into SEED round keys and applies the cipher to single blocks or whole
 * buffers. SEED_SetKey must fill the schedule first; the other functions only read it. Each of
 * them wraps the schedule in a Core, running forwards or backwards, and the buffer functions pass
 * that Core to the shared mode templates with a Tail value that settles what happens to a partial
 * last block.
 */
#include "cipher/block/seed.h"

#include <cstring>

#include "cipher/block/block_modes_internal.h"
#include "cipher/block/seed_internal.h"
#include "plat/bytes.h"

namespace {

using cipher::modes::Tail;
using cipher::seed::Core;
using cipher::seed::g;

// The residual r < 16 bytes at in, XORed with E(chain); encryption writes
// the whole zero-extended block, decryption the r bytes.
void residue(const uint8_t* in, uint8_t* out, std::size_t r, const Core::State& chain,
             const SEED_KEY_SCHEDULE* schedule, Tail tail) {
  // The copy in b is complete before out is written, so in and out may be the same buffer.
  uint8_t b[16] = {};
  std::memcpy(b, in, r);
  // Both directions use the forward cipher, since XORing with the same E(chain) twice restores the
  // data. When encrypting, the zero bytes past r come out as plain E(chain) bytes.
  Core::store(b, Core::load(b) ^ Core(*schedule, false)(chain));
  std::memcpy(out, b, tail == Tail::kWhole ? sizeof b : r);
}

// The block functions take the bytes as little-endian words.
Core::State from_words(const uint32_t block[4]) {
  uint8_t bytes[16];
  for (int i = 0; i < 4; ++i) plat::store_le32(bytes + 4 * i, block[i]);
  return Core::load(bytes);
}
void to_words(const Core::State& s, uint32_t block[4]) {
  uint8_t bytes[16];
  Core::store(bytes, s);
  for (int i = 0; i < 4; ++i) block[i] = plat::load_le32(bytes + 4 * i);
}

}  // namespace

void SEED_SetKey(SEED_KEY_SCHEDULE* schedule, const uint8_t key[16]) {
  uint32_t a = plat::load_be32(key), b = plat::load_be32(key + 4);
  uint32_t c = plat::load_be32(key + 8), d = plat::load_be32(key + 12);
  uint32_t kc = 0x9e3779b9;  // KC0, the golden ratio; KCi is KC0 rotated left by i
  uint32_t* k = schedule->roundKeys;
  for (int i = 0; i < 16; ++i, kc = plat::rotl(kc, 1)) {
    // Sums and differences wrap modulo 2^32, as the key schedule requires.
    k[2 * i] = g(a + c - kc);
    k[2 * i + 1] = g(b - d + kc);
    if (i % 2 == 0) {  // A||B rotated right by 8 bits
      // t keeps the old a, whose low byte must still move into b. With a = 0x00112233 and b =
      // 0x44556677 the pair becomes 0x77001122, 0x33445566.
      const uint32_t t = a;
      a = (a >> 8) | (b << 24);
      b = (b >> 8) | (t << 24);
    } else {  // C||D rotated left by 8 bits
      const uint32_t t = c;
      c = (c << 8) | (d >> 24);
      d = (d << 8) | (t >> 24);
    }
  }
}

void SEED_EncryptBlock(uint32_t block[4], const SEED_KEY_SCHEDULE* schedule) {
  to_words(Core(*schedule, false)(from_words(block)), block);
}

void SEED_DecryptBlock(uint32_t block[4], const SEED_KEY_SCHEDULE* schedule) {
  to_words(Core(*schedule, true)(from_words(block)), block);
}

void SEED_ECBEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     uint32_t length) {
  cipher::modes::ecb(Core(*schedule, false), in, out, length, Tail::kWhole);
}

void SEED_ECBDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     uint32_t length) {
  // For 20 bytes encryption writes 32, and decryption needs all 32 back to recover the last 4.
  cipher::modes::ecb(Core(*schedule, true), in, out, length, Tail::kTruncate);
}

void SEED_CBCEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     uint32_t length, const uint8_t iv[16]) {
  // The chain lives in a local, so a later call does not continue this one unless the caller
  // passes the last ciphertext block as its iv.
  Core::State chain = Core::load(iv);
  cipher::modes::cbc_encrypt(Core(*schedule, false), in, out, length, chain, Tail::kWhole);
}

void SEED_CBCDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                     uint32_t length, const uint8_t iv[16]) {
  Core::State chain = Core::load(iv);
  cipher::modes::cbc_decrypt(Core(*schedule, true), in, out, length, chain, Tail::kTruncate);
}

void SEED_CBCResidueEncrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                            uint32_t length, const uint8_t iv[16]) {
  Core::State chain = Core::load(iv);
  // For length 20, whole is 16 and residue gets 4 bytes. Below 16 bytes whole is 0 and the residue
  // is XORed with the encrypted IV.
  const uint32_t whole = length - length % 16;
  cipher::modes::cbc_encrypt(Core(*schedule, false), in, out, whole, chain, Tail::kSkip);
  if (whole != length)
    residue(in + whole, out + whole, length - whole, chain, schedule, Tail::kWhole);
}

void SEED_CBCResidueDecrypt(const uint8_t* in, uint8_t* out, const SEED_KEY_SCHEDULE* schedule,
                            uint32_t length, const uint8_t iv[16]) {
  Core::State chain = Core::load(iv);
  const uint32_t whole = length - length % 16;
  // This backward Core serves the whole blocks only; residue builds its own forward one.
  cipher::modes::cbc_decrypt(Core(*schedule, true), in, out, whole, chain, Tail::kSkip);
  if (whole != length)
    residue(in + whole, out + whole, length - whole, chain, schedule, Tail::kTruncate);
}
