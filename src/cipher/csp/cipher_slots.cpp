// The encrypt and decrypt slots of the cipher descriptors: one template per
// kind of mode over the algorithm's mode functions.

#include <cstring>

#include "cipher/csp/cipher_algorithms.h"

namespace {

namespace ciphers = csp::ciphers;

// Used only as a template argument, so the mode of each slot is settled at compile time and no
// slot tests it while running.
enum class Mode { kEcb, kCbc, kCfb, kOfb };

// With a block of 8, 13 leaves 5 over and gives 16, while 16 and 0 stay as they are. The block
// must not be 0.
constexpr uint32_t round_up(uint32_t length, uint32_t block) {
  return length % block == 0 ? length : length + (block - length % block);
}

// CFB and OFB over the whole blocks of `length`. The register is the
// chaining area, which the modes advance in place.
template <class Alg, Mode M, bool Encrypt, class Schedule>
void feedback(const Schedule* ks, const uint8_t* in, uint8_t* out, uint32_t length,
              uint8_t* chaining) {
  // The feedback width is given in bits: 64 for a block of 8 bytes.
  constexpr int32_t kWidth = 8 * Alg::kBlock;
  // The branch must be constexpr because the OFB functions take one argument more than the CFB
  // functions.
  if constexpr (M == Mode::kCfb) {
    (Encrypt ? Alg::cfbEncrypt : Alg::cfbDecrypt)(in, out, ks, kWidth, length, chaining);
  } else {
    (Encrypt ? Alg::ofbEncrypt : Alg::ofbDecrypt)(in, out, ks, kWidth, length, chaining, nullptr);
  }
}

// The modes. Each returns the bytes written.
template <class Alg, Mode M, bool Encrypt, class Schedule>
uint32_t run_mode(const Schedule* ks, const uint8_t* in, uint8_t* out, uint32_t length,
                  uint8_t* chaining) {
  constexpr uint32_t B = Alg::kBlock;
  // For 20 bytes and a block of 8, whole is 16.
  const uint32_t whole = length - length % B;
  if constexpr (M == Mode::kEcb) {
    (Encrypt ? Alg::ecbEncrypt : Alg::ecbDecrypt)(in, out, ks, length);
    // Encrypting 20 bytes in blocks of 8 reports 24, so out needs room for the rounded length and
    // not just for the input.
    return Encrypt ? round_up(length, B) : length;
  } else if constexpr (M == Mode::kCbc) {
    // The chaining value after the call is the last ciphertext block: the
    // last block written when encrypting, the last whole block read when
    // decrypting (saved first: out may be in).
    uint8_t lastIn[B];
    if (!Encrypt && whole != 0) std::memcpy(lastIn, in + whole - B, B);
    (Encrypt ? Alg::cbcEncrypt : Alg::cbcDecrypt)(in, out, ks, length, chaining);
    const uint32_t written = Encrypt ? round_up(length, B) : length;
    // For 20 bytes in blocks of 8, written is 24 and the block at offset 16 becomes the next
    // chaining value.
    if (Encrypt && written != 0) std::memcpy(chaining, out + written - B, B);
    // For 20 bytes, the ciphertext at offsets 8 to 15 is kept. With less than one whole block
    // nothing was saved, so this copy is skipped.
    if (!Encrypt && whole != 0) std::memcpy(chaining, lastIn, B);
    return written;
  } else {
    feedback<Alg, M, Encrypt>(ks, in, out, whole, chaining);
    if (const uint32_t rest = length - whole; rest != 0) {
      // A partial last block takes the first bytes of one more step, run on
      // a zero-completed copy and a copy of the register.
      uint8_t block[B] = {};
      uint8_t reg[B];
      std::memcpy(block, in + whole, rest);
      std::memcpy(reg, chaining, B);
      // Works on the register copy, so the chaining area stays as the whole blocks left it. A
      // partial block must therefore be the last of its stream: a further call would start from
      // that same register.
      feedback<Alg, M, Encrypt>(ks, block, block, B, reg);
      std::memcpy(out + whole, block, rest);
    }
    return length;
  }
}

// An empty call may pass null data pointers, but the chaining pointer is required even for ECB and
// RC4, which do not use it.
bool usable_call(const uint8_t* in, const uint8_t* out, uint32_t length, const uint32_t* outLength,
                 const uint8_t* chaining) {
  return outLength != nullptr && chaining != nullptr &&
         (length == 0 || (in != nullptr && out != nullptr));
}

// Checks the key data and pointers before the cipher runs, so a refused call writes neither out
// nor *outLength. It stores no error code of its own.
template <class Alg, Mode M, bool Encrypt>
int block_slot(CSSM_KEY* key, const uint8_t* in, uint8_t* out, uint32_t length, uint32_t* outLength,
               uint8_t* chaining) {
  uint8_t* keyData = csp::key_data(key, sizeof(typename Alg::KeyData));
  if (keyData == nullptr || !usable_call(in, out, length, outLength, chaining)) return -1;
  uint32_t written = 0;
  Alg::with_schedule(keyData, [&](const auto* ks) {
    written = run_mode<Alg, M, Encrypt>(ks, in, out, length, chaining);
  });
  *outLength = written;
  return 0;
}

int rc4_slot(CSSM_KEY* key, const uint8_t* in, uint8_t* out, uint32_t length, uint32_t* outLength,
             uint8_t* chaining) {
  uint8_t* keyData = csp::key_data(key, sizeof(ciphers::Rc4::KeyData));
  if (keyData == nullptr || !usable_call(in, out, length, outLength, chaining)) return -1;
  if (length != 0) {
    // The state is taken without const because the call advances it. Encrypting and decrypting
    // with one key share that state, so the receiving side needs its own key set from the same
    // bytes and must process the data in the same order.
    ciphers::Rc4::with_schedule(keyData,
                                [&](RC4_KEY_STATE* state) { RC4_Crypt(in, out, state, length); });
  }
  *outLength = length;
  return 0;
}

}  // namespace

// Turns one template instance into an ordinary function with the name and signature that the
// descriptor header declares.
#define TK_CSP_SLOT(NAME, Alg, M, ENCRYPT)                                                        \
  int NAME(CSSM_KEY* key, const uint8_t* in, uint8_t* out, uint32_t length, uint32_t* outLength,  \
           uint8_t* chaining) {                                                                   \
    return block_slot<ciphers::Alg, Mode::M, ENCRYPT>(key, in, out, length, outLength, chaining); \
  }

#define TK_CSP_DEFINE_CIPHER_SLOTS(PREFIX, Alg)         \
  TK_CSP_SLOT(PREFIX##_CspEncryptECB, Alg, kEcb, true)  \
  TK_CSP_SLOT(PREFIX##_CspDecryptECB, Alg, kEcb, false) \
  TK_CSP_SLOT(PREFIX##_CspEncryptCBC, Alg, kCbc, true)  \
  TK_CSP_SLOT(PREFIX##_CspDecryptCBC, Alg, kCbc, false) \
  TK_CSP_SLOT(PREFIX##_CspEncryptCFB, Alg, kCfb, true)  \
  TK_CSP_SLOT(PREFIX##_CspDecryptCFB, Alg, kCfb, false) \
  TK_CSP_SLOT(PREFIX##_CspEncryptOFB, Alg, kOfb, true)  \
  TK_CSP_SLOT(PREFIX##_CspDecryptOFB, Alg, kOfb, false)

TK_CSP_DEFINE_CIPHER_SLOTS(DES, Des)
TK_CSP_DEFINE_CIPHER_SLOTS(DES3, Des3)
TK_CSP_DEFINE_CIPHER_SLOTS(RC2, Rc2)
TK_CSP_DEFINE_CIPHER_SLOTS(RC5, Rc5)
TK_CSP_DEFINE_CIPHER_SLOTS(IDEA, Idea)
TK_CSP_DEFINE_CIPHER_SLOTS(Blowfish, Blowfish)
TK_CSP_DEFINE_CIPHER_SLOTS(SEED, Seed)

int RC4_CspEncrypt(CSSM_KEY* key, const uint8_t* in, uint8_t* out, uint32_t length,
                   uint32_t* outLength, uint8_t* chaining) {
  return rc4_slot(key, in, out, length, outLength, chaining);
}

int RC4_CspDecrypt(CSSM_KEY* key, const uint8_t* in, uint8_t* out, uint32_t length,
                   uint32_t* outLength, uint8_t* chaining) {
  // Same work as encryption, since RC4 combines the data with its key stream by XOR, which undoes
  // itself.
  return rc4_slot(key, in, out, length, outLength, chaining);
}

// Succeeds even without an outLength, unlike the other slots, which refuse a null one.
int NULL_CspEncrypt(CSSM_KEY*, const uint8_t*, uint8_t*, uint32_t, uint32_t* outLength, uint8_t*) {
  if (outLength != nullptr) *outLength = 0;
  return 0;
}

int NULL_CspDecrypt(CSSM_KEY* key, const uint8_t* in, uint8_t* out, uint32_t length,
                    uint32_t* outLength, uint8_t* chaining) {
  return NULL_CspEncrypt(key, in, out, length, outLength, chaining);
}
