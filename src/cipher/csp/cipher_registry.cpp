// The cipher descriptors, one per algorithm and mode, their getters and the
// look-up by algorithm id and mode id.

#include <cstddef>

#include "cipher/csp/cipher_algorithms.h"
#include "cipher/csp/registry.h"

namespace {

namespace ciphers = csp::ciphers;

// Mode ids in the order of each algorithm's descriptor array.
constexpr uint32_t kModeIds[] = {CSSM_ALGMODE_ECB, CSSM_ALGMODE_CBC, CSSM_ALGMODE_CFB,
                                 CSSM_ALGMODE_OFB};
using ModeDescriptors = CSP_CIPHER_DESCRIPTOR[std::size(kModeIds)];

// Fills one descriptor from the algorithm's constants. The mode only decides the IV length and is
// not stored: DES in CBC gets key, IV and block lengths of 8, 8 and 8, DES in ECB gets 8, 0 and 8.
template <class Alg>
constexpr CSP_CIPHER_DESCRIPTOR descriptor(uint32_t mode, CSP_CIPHER_KEY_SLOT keySlot,
                                           CSP_CIPHER_SLOT encrypt, CSP_CIPHER_SLOT decrypt) {
  return {sizeof(typename Alg::KeyData),
          Alg::kKeyLength,
          mode == CSSM_ALGMODE_ECB ? 0 : Alg::kBlock,
          Alg::kBlock,
          keySlot,
          encrypt,
          decrypt};
}

// The four entries must stand in the order of kModeIds, since by_mode turns the position of the id
// into the position of the descriptor. Swapping two would hand out the wrong mode without an
// error. A mode id added there without an entry here would leave a zeroed descriptor with null
// slots at the end of each array.
#define TK_CSP_MODE_DESCRIPTORS(PREFIX, Alg)                                                   \
  {                                                                                            \
    descriptor<ciphers::Alg>(CSSM_ALGMODE_ECB, PREFIX##_CspSetKey, PREFIX##_CspEncryptECB,     \
                             PREFIX##_CspDecryptECB),                                          \
        descriptor<ciphers::Alg>(CSSM_ALGMODE_CBC, PREFIX##_CspSetKey, PREFIX##_CspEncryptCBC, \
                                 PREFIX##_CspDecryptCBC),                                      \
        descriptor<ciphers::Alg>(CSSM_ALGMODE_CFB, PREFIX##_CspSetKey, PREFIX##_CspEncryptCFB, \
                                 PREFIX##_CspDecryptCFB),                                      \
        descriptor<ciphers::Alg>(CSSM_ALGMODE_OFB, PREFIX##_CspSetKey, PREFIX##_CspEncryptOFB, \
                                 PREFIX##_CspDecryptOFB)                                       \
  }

// These arrays are constants with static lifetime, so the pointers the getters hand out stay valid
// for the whole run and callers must not free them.
constexpr ModeDescriptors kDes = TK_CSP_MODE_DESCRIPTORS(DES, Des);
constexpr ModeDescriptors kDes3 = TK_CSP_MODE_DESCRIPTORS(DES3, Des3);
constexpr ModeDescriptors kRc2 = TK_CSP_MODE_DESCRIPTORS(RC2, Rc2);
constexpr ModeDescriptors kRc5 = TK_CSP_MODE_DESCRIPTORS(RC5, Rc5);
constexpr ModeDescriptors kIdea = TK_CSP_MODE_DESCRIPTORS(IDEA, Idea);
constexpr ModeDescriptors kBlowfish = TK_CSP_MODE_DESCRIPTORS(Blowfish, Blowfish);
constexpr ModeDescriptors kSeed = TK_CSP_MODE_DESCRIPTORS(SEED, Seed);

#undef TK_CSP_MODE_DESCRIPTORS

// Block and IV lengths of 0 mark a cipher that takes any number of bytes per call. The key length
// of 0 means that the length of the raw key is not fixed.
constexpr CSP_CIPHER_DESCRIPTOR kRc4 = {
    sizeof(ciphers::Rc4::KeyData), 0, 0, 0, RC4_CspSetKey, RC4_CspEncrypt, RC4_CspDecrypt};
// A contextSize of 0 goes with a key slot that stores nothing in the key.
constexpr CSP_CIPHER_DESCRIPTOR kNull = {
    0, 0, 0, 0, NULL_CspSetKey, NULL_CspEncrypt, NULL_CspDecrypt};

// Finds the mode id in kModeIds and returns the descriptor at the same index; CBC is at index 1,
// so it yields descriptors[1]. On a miss *out keeps its old value, so callers must test the result
// before using it.
int by_mode(const ModeDescriptors& descriptors, uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out) {
  if (out == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  for (std::size_t i = 0; i < std::size(kModeIds); ++i) {
    if (kModeIds[i] == mode) {
      *out = &descriptors[i];
      return 0;
    }
  }
  return CSP_SetLastError(CSP_ERR_MODE);
}

// Serves the algorithms whose one descriptor fits any mode, so no mode is checked and a null out
// is the only failure.
int single(const CSP_CIPHER_DESCRIPTOR& descriptor, const CSP_CIPHER_DESCRIPTOR** out) {
  if (out == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  *out = &descriptor;
  return 0;
}

}  // namespace

int CSP_GetDESDescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out) {
  return by_mode(kDes, mode, out);
}
int CSP_GetDES3Descriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out) {
  return by_mode(kDes3, mode, out);
}
int CSP_GetRC2Descriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out) {
  return by_mode(kRc2, mode, out);
}
int CSP_GetRC5Descriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out) {
  return by_mode(kRc5, mode, out);
}
int CSP_GetIDEADescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out) {
  return by_mode(kIdea, mode, out);
}
int CSP_GetBlowfishDescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out) {
  return by_mode(kBlowfish, mode, out);
}
int CSP_GetSEEDDescriptor(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out) {
  return by_mode(kSeed, mode, out);
}
int CSP_GetRC4Descriptor(const CSP_CIPHER_DESCRIPTOR** out) { return single(kRc4, out); }
// The mode is unnamed because it is ignored: an unknown mode id succeeds here, where the block
// ciphers would refuse it.
int CSP_GetNullCipherDescriptor(uint32_t, const CSP_CIPHER_DESCRIPTOR** out) {
  return single(kNull, out);
}

namespace {

// Ties an algorithm id to its getter. Each getter must have this one signature, so that the
// look-up can call it without knowing the algorithm.
struct CipherRow {
  uint32_t algorithmId;
  int (*get)(uint32_t mode, const CSP_CIPHER_DESCRIPTOR** out);
};

// The RC4 getter takes no mode, so a lambda without captures, which converts to the plain function
// pointer of the row, drops the argument.
constexpr CipherRow kCipherTable[] = {
    {CSSM_ALGID_CUSTOM, CSP_GetNullCipherDescriptor},
    {CSSM_ALGID_DES, CSP_GetDESDescriptor},
    {CSSM_ALGID_3DES_2KEY_EDE, CSP_GetDES3Descriptor},
    {CSSM_ALGID_IDEA, CSP_GetIDEADescriptor},
    {CSSM_ALGID_RC2, CSP_GetRC2Descriptor},
    {CSSM_ALGID_RC5, CSP_GetRC5Descriptor},
    {CSSM_ALGID_RC4,
     [](uint32_t, const CSP_CIPHER_DESCRIPTOR** out) { return CSP_GetRC4Descriptor(out); }},
    {CSSM_ALGID_BLOWFISH, CSP_GetBlowfishDescriptor},
    {ALGID_SEED, CSP_GetSEEDDescriptor},
};

}  // namespace

int CSP_LookupCipherDescriptor(uint32_t algorithmId, uint32_t mode,
                               const CSP_CIPHER_DESCRIPTOR** out) {
  // Tested before the id, so a null out reports the null-pointer code even when the algorithm is
  // unknown too.
  if (out == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  const CipherRow* row = csp::find_algorithm(kCipherTable, algorithmId);
  // Stores no code itself: the 1023 that the header promises for an unknown id has to come from
  // find_algorithm.
  if (row == nullptr) return -1;
  return row->get(mode, out);
}
