// The DSA key record and its DER forms.
#include <initializer_list>

#include "pubkey/der/der.h"
#include "pubkey/dsa/dl_group_internal.h"
#include "pubkey/dsa/dsa.h"

// Sets up the DSA key record and converts it to and from DER. Encoders and decoders list the
// members in wire order, which is not the record's order, and leave the work to DER_EncodeIntegers
// and DER_DecodeIntegers; the two lists of a form have to agree. The size functions run the
// encoder with a null output, so length and encoding follow the same path. DSA_InitKey must come
// before a decoder, which stores into the members.
void DSA_InitKey(DSA_KEY* key) {
  MP_Init(&key->x, key->xWords, DSA_MEMBER_WORDS);
  MP_Init(&key->y, key->yWords, DSA_MEMBER_WORDS);
  MP_Init(&key->p, key->pWords, DSA_MEMBER_WORDS);
  MP_Init(&key->q, key->qWords, DSA_MEMBER_WORDS);
  MP_Init(&key->g, key->gWords, DSA_MEMBER_WORDS);
}

int32_t DSA_EncodePrivateKey(const DSA_KEY* key, uint8_t* out) {
  if (key == nullptr) return -1;
  // A number with no words is zero and is written as 02 01 00.
  const MP_INT version{0, 0, nullptr, 0};
  const MP_INT* const members[] = {&version, &key->p, &key->q, &key->g, &key->y, &key->x};
  return DER_EncodeIntegers(members, 6, out);
}

int32_t DSA_EncodePublicKey(const DSA_KEY* key, uint8_t* out) {
  if (key == nullptr) return -1;
  const MP_INT* const members[] = {&key->y, &key->p, &key->q, &key->g};
  return DER_EncodeIntegers(members, 4, out);
}

int32_t DSA_EncodeParams(const DSA_KEY* key, uint8_t* out) {
  if (key == nullptr) return -1;
  const MP_INT* members[3];
  int32_t count = 0;
  for (const MP_INT* m : {&key->p, &key->q, &key->g}) {
    // The count may fall below three, down to an empty SEQUENCE for a fresh record, whereas
    // DSA_DecodeParams asks for three INTEGERs.
    if (MP_BitLength(m) != 0) members[count++] = m;
  }
  return DER_EncodeIntegers(members, count, out);
}

int32_t DSA_PrivateKeySize(const DSA_KEY* key) {
  return key == nullptr ? 0 : DSA_EncodePrivateKey(key, nullptr);
}
int32_t DSA_PublicKeySize(const DSA_KEY* key) {
  return key == nullptr ? 0 : DSA_EncodePublicKey(key, nullptr);
}
int32_t DSA_ParamsSize(const DSA_KEY* key) {
  return key == nullptr ? 0 : DSA_EncodeParams(key, nullptr);
}

int DSA_DecodePrivateKey(DSA_KEY* key, const uint8_t* der, int32_t length) {
  if (key == nullptr || der == nullptr) return 0;
  // The null entry makes the reader decode the version and drop it; without it p would receive the
  // version.
  MP_INT* const members[] = {nullptr, &key->p, &key->q, &key->g, &key->y, &key->x};
  return DER_DecodeIntegers(der, length, members, 6);
}

int DSA_DecodePublicKey(DSA_KEY* key, const uint8_t* der, int32_t length) {
  if (key == nullptr || der == nullptr) return 0;
  // The first octet tells the forms apart, 02 for an INTEGER and 30 for a SEQUENCE, so this test
  // precedes the SEQUENCE reader.
  if (dsa::detail::is_bare_integer(der, length))
    return dsa::detail::read_bare_integer(&key->y, der, length) ? 1 : 0;
  MP_INT* const members[] = {&key->y, &key->p, &key->q, &key->g};
  return DER_DecodeIntegers(der, length, members, 4);
}

int DSA_DecodeParams(DSA_KEY* key, const uint8_t* der, int32_t length) {
  if (key == nullptr || der == nullptr) return 0;
  // The values x and y are not listed and stay as they were.
  MP_INT* const members[] = {&key->p, &key->q, &key->g};
  return DER_DecodeIntegers(der, length, members, 3);
}
