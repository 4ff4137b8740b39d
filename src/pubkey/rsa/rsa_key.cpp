// The key record and its PKCS#1 DER forms.
#include "pubkey/rsa/rsa_key.h"

#include "pubkey/der/der.h"

// Must run before a decoder or any operation uses the record: the decoders reset only
// nConstantsState and rely on the storage and capacities set here.
void RSA_InitKey(RSA_KEY* key) {
  MP_Init(&key->n, key->nWords, RSA_MODULUS_WORDS);
  MP_Init(&key->e, key->eWords, RSA_EXPONENT_WORDS);
  MP_Init(&key->d, key->dWords, RSA_MODULUS_WORDS);
  MP_Init(&key->p, key->pWords, RSA_PRIME_WORDS);
  MP_Init(&key->q, key->qWords, RSA_PRIME_WORDS);
  MP_Init(&key->dP, key->dPWords, RSA_PRIME_WORDS);
  MP_Init(&key->dQ, key->dQWords, RSA_PRIME_WORDS);
  MP_Init(&key->qInv, key->qInvWords, RSA_QINV_WORDS);
  key->nConstants.words = 0;
  key->nConstantsState = 0;
}

int32_t RSA_EncodePublicKey(const RSA_KEY* key, uint8_t* out) {
  if (key == nullptr) return -1;
  const MP_INT* const members[] = {&key->n, &key->e};
  return DER_EncodeIntegers(members, 2, out);
}

int32_t RSA_EncodePrivateKey(const RSA_KEY* key, uint8_t* out) {
  if (key == nullptr) return -1;
  // A number with no words, which is encoded as the INTEGER 0.
  const MP_INT version{0, 0, nullptr, 0};
  // The array order is the order of the INTEGERs in the SEQUENCE, and must match the list in
  // RSA_DecodePrivateKey.
  const MP_INT* const members[] = {&version, &key->n,  &key->e,  &key->d,   &key->p,
                                   &key->q,  &key->dP, &key->dQ, &key->qInv};
  return DER_EncodeIntegers(members, 9, out);
}

int32_t RSA_PublicKeySize(const RSA_KEY* key) {
  // With a null out the encoder only counts, so the size and the encoding come from the same code.
  return key == nullptr ? 0 : RSA_EncodePublicKey(key, nullptr);
}

int32_t RSA_PrivateKeySize(const RSA_KEY* key) {
  return key == nullptr ? 0 : RSA_EncodePrivateKey(key, nullptr);
}

int RSA_DecodePublicKey(RSA_KEY* key, const uint8_t* der, int32_t length) {
  if (key == nullptr || der == nullptr) return 0;
  MP_INT* const members[] = {&key->n, &key->e};
  // Reset before decoding, because a decode that fails may already have changed n. This is a plain
  // store, so no other thread may be using the key.
  key->nConstantsState = 0;
  return DER_DecodeIntegers(der, length, members, 2);
}

int RSA_DecodePrivateKey(RSA_KEY* key, const uint8_t* der, int32_t length) {
  if (key == nullptr || der == nullptr) return 0;
  // The version (first) is read and skipped.
  MP_INT* const members[] = {nullptr, &key->n,  &key->e,  &key->d,   &key->p,
                             &key->q, &key->dP, &key->dQ, &key->qInv};
  key->nConstantsState = 0;
  return DER_DecodeIntegers(der, length, members, 9);
}
