// The key slots of the cipher descriptors.

#include <cstdlib>
#include <cstring>

#include "cipher/csp/cipher_algorithms.h"

namespace {

namespace ciphers = csp::ciphers;

// Takes KeyData.Length as the capacity of a block the caller supplied and leaves it as the number
// of bytes stored. The error returns come before the key is written, so a failed call leaves it as
// it was.
int store_key_data(CSSM_KEY* key, const void* keyData, uint32_t size) {
  CSSM_DATA& out = key->KeyData;
  if (out.Data == nullptr) {
    // Asks for at least one byte because calloc may return null for a size of zero, which would
    // look like exhausted memory.
    auto* block = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (block == nullptr) return CSP_SetLastError(CSP_ERR_MEMORY);
    out.Data = block;
  } else if (out.Length < size) {
    return CSP_SetLastError(CSP_ERR_BUFFER_TOO_SMALL);
  }
  std::memcpy(out.Data, keyData, size);
  out.Length = size;
  return 0;
}

// Runs make(KeyData*, key bytes) on a wiped local and stores the result as
// the key's data.
template <class Alg, class Make>
int build_key(const CSSM_DATA* material, CSSM_KEY* key, Make&& make) {
  if (material == nullptr || key == nullptr) return CSP_SetLastError(CSP_ERR_NULL_POINTER);
  // With kKeyLength 0 the length test passes any material, so an empty key with a non-null Data
  // pointer goes on to the algorithm's make.
  if (material->Data == nullptr || material->Length < Alg::kKeyLength) {
    return CSP_SetLastError(CSP_ERR_BAD_DATA);
  }
  typename Alg::KeyData keyData{};
  // Declared after keyData, so its destructor runs while the schedule still exists, on the success
  // and failure returns alike.
  plat::WipeOnExit wipe(&keyData, sizeof keyData);
  if (const uint32_t code = make(&keyData, ciphers::KeyBytes(material->Data, material->Length))) {
    return CSP_SetLastError(code);
  }
  return store_key_data(key, &keyData, sizeof keyData);
}

template <class Alg>
int key_slot(const CSSM_DATA* material, CSSM_KEY* key) {
  return build_key<Alg>(material, key, Alg::make);
}

}  // namespace

int DES_CspSetKey(const CSSM_DATA* m, CSSM_KEY* k) { return key_slot<ciphers::Des>(m, k); }
int DES3_CspSetKey(const CSSM_DATA* m, CSSM_KEY* k) { return key_slot<ciphers::Des3>(m, k); }
int RC2_CspSetKey(const CSSM_DATA* m, CSSM_KEY* k) { return key_slot<ciphers::Rc2>(m, k); }
int RC4_CspSetKey(const CSSM_DATA* m, CSSM_KEY* k) { return key_slot<ciphers::Rc4>(m, k); }
int RC5_CspSetKey(const CSSM_DATA* m, CSSM_KEY* k) { return key_slot<ciphers::Rc5>(m, k); }
int IDEA_CspSetKey(const CSSM_DATA* m, CSSM_KEY* k) { return key_slot<ciphers::Idea>(m, k); }
int Blowfish_CspSetKey(const CSSM_DATA* m, CSSM_KEY* k) {
  return key_slot<ciphers::Blowfish>(m, k);
}
int SEED_CspSetKey(const CSSM_DATA* m, CSSM_KEY* k) { return key_slot<ciphers::Seed>(m, k); }
int NULL_CspSetKey(const CSSM_DATA*, CSSM_KEY*) { return 0; }

// A 16-byte key with effectiveBits 2000 runs 1024 bits; a 5-byte key runs 40 whatever is passed.
int RC2_CspSetKeyBits(const CSSM_DATA* material, CSSM_KEY* key, uint32_t effectiveBits) {
  return build_key<ciphers::Rc2>(material, key,
                                 [effectiveBits](ciphers::Rc2::KeyData* ks, ciphers::KeyBytes k) {
                                   return ciphers::Rc2::make_bits(ks, k, effectiveBits);
                                 });
}

// The capped count goes into the record: 20 is stored as 16, 8 stays 8.
int RC5_CspSetKeyRounds(const CSSM_DATA* material, CSSM_KEY* key, uint32_t rounds) {
  return build_key<ciphers::Rc5>(material, key,
                                 [rounds](ciphers::Rc5::KeyData* record, ciphers::KeyBytes k) {
                                   return ciphers::Rc5::make_rounds(record, k, rounds);
                                 });
}
