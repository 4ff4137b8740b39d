/*
 * Runs PKCS#1 block and OAEP operations on keys that arrive encoded. Each public function packs
 * its buffers into a lambda, and the shared path decodes the key, hands the record to the lambda
 * and returns a length or -1. The functions with a length word go through a second layer that
 * moves this number into the word, so their return value says only whether there was a word to
 * write. Nothing outlives a call, and no call order is needed.
 */
#include "pubkey/csp/rsa_adapters.h"

#include "pubkey/csp/key_output_internal.h"
#include "pubkey/rsa/pkcs1.h"

namespace {

using csp::detail::decode_key;
using csp::detail::RsaKey;

// Picks the decoder and also the treatment of empty input, which differs between the two halves.
enum class Half { kPublic, kPrivate };

// The operation's result (a length, or -1) on the decoded key; -1 when the
// key does not decode. An empty input to a public-key operation is 0.
template <class Operation>
int32_t run(const CSSM_KEY* key, Half half, int32_t inLen, Operation operation) {
  // The record lives for this one call, so an operation must not keep the pointer it receives.
  RsaKey record;
  const bool decoded = half == Half::kPublic ? decode_key(record.get(), key, RSA_DecodePublicKey)
                                             : decode_key(record.get(), key, RSA_DecodePrivateKey);
  if (!decoded) return -1;
  // Tested after the decode, so a bad public key gives -1 even for empty input. A private-key
  // operation with inLen 0 still reaches its primitive.
  if (half == Half::kPublic && inLen == 0) return 0;
  return operation(record.get());
}

// The adapters with a length word.
template <class Operation>
int report(int32_t* outLen, const CSSM_KEY* key, Half half, int32_t inLen, Operation operation) {
  // Refused before the key is decoded, as there is nowhere to report a result.
  if (outLen == nullptr) return -1;
  const int32_t n = run(key, half, inLen, operation);
  *outLen = n < 0 ? -1 : n;
  // 0 even when the operation failed, so callers must read *outLen: a result of 128 stores 128, a
  // failure stores -1, and both return 0.
  return 0;
}

}  // namespace

int RSA_PrivateEncrypt(const CSSM_KEY* privateKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                       int32_t*) {
  // Calls run directly because this adapter has no length word to fill; success shows in the
  // return value alone.
  const int32_t n = run(privateKey, Half::kPrivate, inLen, [&](const RSA_KEY* key) {
    return RSA_PrivateEncryptBlock1(out, in, inLen, key);
  });
  // A length of 0 counts as failure too, since a finished block has at least one octet.
  return n > 0 ? 0 : -1;
}

int RSA_PrivateDecrypt(const CSSM_KEY* privateKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                       int32_t* outLen) {
  return report(outLen, privateKey, Half::kPrivate, inLen,
                [&](const RSA_KEY* key) { return RSA_PrivateDecryptBlock2(out, in, inLen, key); });
}

int RSA_PublicEncrypt(const CSSM_KEY* publicKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                      int32_t* outLen) {
  return report(outLen, publicKey, Half::kPublic, inLen,
                [&](const RSA_KEY* key) { return RSA_PublicEncryptBlock2(out, in, inLen, key); });
}

int RSA_PublicEncryptType1(const CSSM_KEY* publicKey, const uint8_t* in, uint8_t* out,
                           int32_t inLen, int32_t* outLen) {
  return report(outLen, publicKey, Half::kPublic, inLen,
                [&](const RSA_KEY* key) { return RSA_PublicEncryptBlock1(out, in, inLen, key); });
}

int RSA_PublicDecrypt(const CSSM_KEY* publicKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                      int32_t* outLen) {
  return report(outLen, publicKey, Half::kPublic, inLen,
                [&](const RSA_KEY* key) { return RSA_PublicDecryptBlock1(out, in, inLen, key); });
}

int RSA_OAEPEncrypt(const CSSM_KEY* publicKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                    const uint8_t* p, int32_t pLen, int32_t* outLen) {
  return report(outLen, publicKey, Half::kPublic, inLen, [&](const RSA_KEY* key) {
    return RSA_OAEPEncryptCore(out, in, inLen, p, pLen, key);
  });
}

int RSA_OAEPDecrypt(const CSSM_KEY* privateKey, const uint8_t* in, uint8_t* out, int32_t inLen,
                    const uint8_t* p, int32_t pLen, int32_t* outLen) {
  return report(outLen, privateKey, Half::kPrivate, inLen, [&](const RSA_KEY* key) {
    return RSA_OAEPDecryptCore(out, in, inLen, p, pLen, key);
  });
}
