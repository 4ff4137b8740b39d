// PKCS#5 padding around a whole-buffer ECB or CBC function of an 8-byte
// block cipher, shared by the padded triple-DES and RC2 functions.
//
// The buffer function is called as fn(in, out, length, chain): it handles a
// whole number of blocks and, for CBC, chains from and writes back the 8-byte
// `chain` (ECB ignores it). Neither helper allocates.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "cipher/block64/modes64.h"
#include "plat/secure.h"

namespace cipher::block64 {

// The count of plaintext bytes in a decrypted last block whose padding is
// well formed: the last byte n is 1..block size and all n last bytes equal
// n. Any block size (8 here, 16 for the 128-bit ciphers of the facades). The
// time taken does not depend on the block's bytes.
std::optional<uint32_t> unpadded_block_length(std::span<const uint8_t> block);

// Encrypts length bytes followed by 1..8 bytes of PKCS#5 padding into out
// (which must hold length + 8 bytes) and returns the output length. The
// caller makes sure length + 8 does not overflow.
template <typename BufferFn>
uint32_t pad_and_encrypt(const uint8_t* in, uint32_t length, uint8_t* out, uint8_t* chain,
                         const BufferFn& encrypt) {
  const uint32_t whole = length - length % kBlockBytes;
  const uint32_t rest = length - whole;
  const auto pad = static_cast<uint8_t>(kBlockBytes - rest);
  uint8_t last[kBlockBytes];
  plat::WipeOnExit wipeLast(last, sizeof last);
  if (rest != 0) std::memcpy(last, in + whole, rest);
  std::memset(last + rest, pad, pad);
  encrypt(in, out, whole, chain);
  encrypt(last, out + whole, kBlockBytes, chain);
  return whole + kBlockBytes;
}

// Decrypts a whole number of blocks and removes well-formed padding. On
// success writes the plaintext and its length and, for CBC, leaves the last
// ciphertext block in chain. Fails (nothing written, chain untouched) for an
// empty input, a length that is not a multiple of 8, or bad padding.
// chain is null for ECB.
template <typename BufferFn>
bool decrypt_and_unpad(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength,
                       uint8_t* chain, const BufferFn& decrypt) {
  if (length == 0 || length % kBlockBytes != 0) return false;
  const uint32_t lastAt = length - kBlockBytes;

  // The last block first, so that nothing is written unless its padding holds.
  uint8_t lastChain[kBlockBytes] = {};
  if (chain != nullptr)
    std::memcpy(lastChain, lastAt != 0 ? in + lastAt - kBlockBytes : chain, kBlockBytes);
  uint8_t last[kBlockBytes];
  plat::WipeOnExit wipeLast(last, sizeof last);
  decrypt(in + lastAt, last, kBlockBytes, lastChain);
  const std::optional<uint32_t> kept = unpadded_block_length(last);
  if (!kept) return false;

  // The output may be the input: keep the last ciphertext block before the
  // rest of the output overwrites it.
  uint8_t lastCipher[kBlockBytes];
  std::memcpy(lastCipher, in + lastAt, kBlockBytes);
  decrypt(in, out, lastAt, chain);
  if (*kept != 0) std::memcpy(out + lastAt, last, *kept);
  if (chain != nullptr) std::memcpy(chain, lastCipher, kBlockBytes);
  *outLength = lastAt + *kept;
  return true;
}

}  // namespace cipher::block64
