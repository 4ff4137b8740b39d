/*
 * Computes HMAC incrementally over SHA-1, SHA-256 and MD5. The two SHA variants share the
 * templates below, which copy a saved inner state into a working hash for each message, so the
 * keyed states outlive a final. The MD5 variant has no working copy and hashes straight into its
 * inner state. In each case the order is init, any number of updates, then final, with all state
 * in the caller's record.
 */
#include "cipher/mac/hmac.h"

#include "cipher/digest/hmac_key_internal.h"
#include "plat/secure.h"

namespace {

namespace hmac = cipher::hmac;

// The SHA records share their layout; H names the hash.
template <hmac::HmacHash H, class Record>
void init(Record* r, const uint8_t* key, int32_t keyLength) {
  if (r == nullptr) return;
  // A null key skips the preparation and reuses the inner and outer states already in the record,
  // so an earlier init must have supplied a key.
  if (key != nullptr) {
    r->keyLength = hmac::prepare_key<H>(r->keyBlock, key, hmac::usable_length(keyLength), &r->inner,
                                        &r->outer);
  }
  r->working = r->inner;
}

template <hmac::HmacHash H, class Record>
void update(Record* r, const uint8_t* data, uint32_t length) {
  if (r == nullptr || data == nullptr) return;
  H::update(&r->working, data, length);
}

template <hmac::HmacHash H, class Record>
void final(Record* r, uint8_t* out, uint32_t* outLength) {
  if (r == nullptr) return;
  hmac::finish<H>(&r->working, r->outer, out);
  if (outLength != nullptr) *outLength = H::kDigest;
}

}  // namespace

void HMAC_SHA1_Init(T_CONTEXT*, HMAC_SHA1_CTX* hmac, const uint8_t* key, int32_t keyLength) {
  // The parameter hmac does not hide the namespace alias: a name before :: is looked up among
  // namespaces and types only.
  init<hmac::Sha1>(hmac, key, keyLength);
}

void HMAC_SHA1_Update(T_CONTEXT*, HMAC_SHA1_CTX* hmac, const uint8_t* data, int32_t length) {
  update<hmac::Sha1>(hmac, data, hmac::usable_length(length));
}

void HMAC_SHA1_Final(T_CONTEXT*, HMAC_SHA1_CTX* hmac, uint8_t out[SHA1_DIGEST_SIZE],
                     uint32_t* outLength) {
  final<hmac::Sha1>(hmac, out, outLength);
}

void HMAC_SHA256_Init(T_CONTEXT*, HMAC_SHA256_CTX* hmac, const uint8_t* key, int32_t keyLength) {
  init<hmac::Sha256>(hmac, key, keyLength);
}

void HMAC_SHA256_Update(T_CONTEXT*, HMAC_SHA256_CTX* hmac, const uint8_t* data, int32_t length) {
  update<hmac::Sha256>(hmac, data, hmac::usable_length(length));
}

void HMAC_SHA256_Final(T_CONTEXT*, HMAC_SHA256_CTX* hmac, uint8_t out[SHA256_DIGEST_SIZE],
                       uint32_t* outLength) {
  final<hmac::Sha256>(hmac, out, outLength);
}

void HMAC_MD5_Init(HMAC_MD5_CTX* hmac, const uint8_t* key, int32_t keyLength) {
  if (hmac == nullptr) return;
  // A null key is treated as an empty one, whatever keyLength says; unlike the SHA init, it does
  // not resume the previous key.
  const uint32_t length = key != nullptr ? hmac::usable_length(keyLength) : 0;
  hmac->keyLength = static_cast<int32_t>(
      hmac::prepare_key<hmac::Md5>(hmac->keyBlock, key, length, &hmac->inner, &hmac->outer));
}

void HMAC_MD5_Update(HMAC_MD5_CTX* hmac, const uint8_t* data, uint32_t length) {
  if (hmac == nullptr || data == nullptr) return;
  // This advances the keyed inner state itself, which is why the next message needs a new init
  // with the key.
  MD5_Update(&hmac->inner, data, length);
}

void HMAC_MD5_Final(HMAC_MD5_CTX* hmac, uint8_t out[MD5_DIGEST_SIZE]) {
  if (hmac == nullptr) return;
  hmac::finish<hmac::Md5>(&hmac->inner, hmac->outer, out);
}

void HMAC_MD5(const uint8_t* data, uint32_t length, const uint8_t* key, int32_t keyLength,
              uint8_t out[MD5_DIGEST_SIZE]) {
  HMAC_MD5_CTX ctx;
  plat::WipeOnExit wipe(&ctx, sizeof ctx);
  HMAC_MD5_Init(&ctx, key, keyLength);
  // Null data is skipped by the update, so the result is then the MAC of the empty message.
  HMAC_MD5_Update(&ctx, data, length);
  HMAC_MD5_Final(&ctx, out);
}
