// AES with the x86 AES instructions, over the round keys of
// AES_SetEncryptKey / AES_SetDecryptKey (the decryption keys are those of
// the equivalent inverse cipher, which is what the instructions take) or
// over the key itself, expanded by the instructions. Internal to the AES
// core, which calls these only when aes_x86_usable() says so and otherwise
// runs its tables (the reference these must match). All functions take
// whole blocks, in place or not; those over the key return false, doing
// nothing, for a bit count other than 128, 192 or 256.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plat/cpu.h"

namespace cipher::detail {

#if TK_X86_FAST_PATHS
inline bool aes_x86_usable() { return plat::cpu_has(plat::kCpuAesNi | plat::kCpuSsse3); }
// ECB in the direction of the round keys.
void aes_ecb_x86(const uint32_t* roundKeys, int rounds, bool decrypt, const uint8_t* in,
                 uint8_t* out, std::size_t blocks);
// ECB and CBC from the key; for CBC, chain holds the IV on entry and the
// last ciphertext block on return.
bool aes_ecb_x86_key(const uint8_t* key, int keyBits, bool decrypt, const uint8_t* in, uint8_t* out,
                     std::size_t blocks);
bool aes_cbc_x86_key(const uint8_t* key, int keyBits, bool decrypt, uint8_t chain[16],
                     const uint8_t* in, uint8_t* out, std::size_t blocks);
#else
inline bool aes_x86_usable() { return false; }
inline void aes_ecb_x86(const uint32_t*, int, bool, const uint8_t*, uint8_t*, std::size_t) {}
inline bool aes_ecb_x86_key(const uint8_t*, int, bool, const uint8_t*, uint8_t*, std::size_t) {
  return false;
}
inline bool aes_cbc_x86_key(const uint8_t*, int, bool, uint8_t*, const uint8_t*, uint8_t*,
                            std::size_t) {
  return false;
}
#endif

}  // namespace cipher::detail
