// The block ciphers that the symmetric facade runs directly on the cipher
// units, without the crypto service layer: DES (for the unpadded
// functions), three-key triple DES, RC2, SEED, ARIA, AES and HIGHT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "foundation/facade/cipher_request_internal.h"

namespace facade {

// A cipher keyed for one call. It keeps its own copy of the IV, so the
// caller's is only read; key schedules are wiped when it goes.
class BlockCipher {
 public:
  virtual ~BlockCipher() = default;
  virtual std::size_t block_size() const = 0;
  // A whole number of blocks in place, chained from the IV in CBC.
  virtual void encrypt(std::span<uint8_t> data) = 0;
  virtual void decrypt(std::span<uint8_t> data) = 0;
};

// Why a cipher could not be keyed.
enum class KeyingFault {
  kNone,
  kNotDirect,  // the code has no direct cipher
  kMode,       // a mode the code does not offer
  kKey,        // too few key bytes, or a length the cipher has no variant for
  kIv,         // the mode needs more IV bytes than given
};

struct Keyed {
  std::unique_ptr<BlockCipher> cipher;
  KeyingFault fault = KeyingFault::kNone;
};

// The direct cipher of the request's code: 0 DES (CBC), 1 triple DES (CBC),
// 18 triple DES (ECB, CBC), 2 and 11 RC2 (CBC whatever the mode, effective
// bits 8 x key length), 10 SEED, 16 ARIA, 17 AES, 19 HIGHT (ECB, CBC). Fixed
// key lengths take the first bytes of a longer key; AES and ARIA choose
// their variant by a key length of 16, 24 or 32.
Keyed make_block_cipher(const CipherRequest& request);

}  // namespace facade
