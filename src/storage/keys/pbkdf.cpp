// PBKDF1 with this toolkit's IV rules, and PBKDF2 with HMAC-SHA1 and
// HMAC-SHA256.
#include <algorithm>
#include <array>
#include <cstring>

#include "cipher/digest/sha1.h"
#include "cipher/mac/hmac.h"
#include "foundation/facade/digest.h"
#include "plat/bytes.h"
#include "plat/secure.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_tables_internal.h"

namespace {

using tk::keys::SecretBytes;

// PBKDF1 hashes exactly this many salt bytes. A longer salt is accepted and its tail ignored,
// while a shorter one is refused before any hashing.
constexpr std::size_t kPbkdf1SaltBytes = 8;
constexpr int kPbkdf1MaxKey = 16;
constexpr std::size_t kHmacBlock = SHA1_BLOCK_SIZE;
constexpr std::size_t kSha1Bytes = SHA1_DIGEST_SIZE;

// One digest through the facade, into a wiping buffer.
int digest(T_CONTEXT* ctx, int hashAlg, std::span<const uint8_t> in, SecretBytes& out) {
  // The facade takes a mutable pointer, so constness is cast away here for the input alone.
  CSSM_DATA input{static_cast<uint32_t>(in.size()), const_cast<uint8_t*>(in.data())};
  CSSM_DATA result{0, nullptr};
  const int rc = T_Digest(ctx, hashAlg, &input, &result);
  if (rc != T_OK) return rc;
  // The bytes are copied out first, then the facade's block is wiped and freed, so the wiping
  // buffer holds the surviving copy. On failure the function has already returned and out is
  // untouched.
  out.assign(result.Data, result.Data + result.Length);
  tk::keys::wipe_free(ctx, &result);
  return T_OK;
}

// T of PBKDF1: H(password || salt[0..8)), then H(T) iterations - 1 times.
int pbkdf1_t(T_CONTEXT* ctx, int hashAlg, std::string_view password, std::span<const uint8_t> salt,
             int iterations, SecretBytes& t) {
  // The password and salt are joined in a wiping buffer because the digest call takes one
  // contiguous input. The caller must have checked that the salt holds at least eight bytes, as
  // the insert does not.
  SecretBytes first(password.begin(), password.end());
  first.insert(first.end(), salt.begin(), salt.begin() + kPbkdf1SaltBytes);
  int rc = digest(ctx, hashAlg, first, t);
  // The loop starts at 1 because the digest above was the first iteration: a count of 3 hashes
  // twice more. It stops at the first failing digest and passes that code on.
  for (int i = 1; rc == T_OK && i < iterations; ++i) {
    SecretBytes next;
    rc = digest(ctx, hashAlg, t, next);
    t.swap(next);
  }
  return rc;
}

// Splits T into key and IV. The key is the first keyLength bytes. With MD5 and a key of 8, T has
// 16 bytes, so the key is bytes 0 to 7 and the IV bytes 8 to 15. With SHA-1 and a key of 16, T has
// 20 bytes and the IV is made by hashing the last 4.
int pbkdf1(T_CONTEXT* ctx, const char* password, const CSSM_DATA* salt, int iterations, int pbeAlg,
           int keyLength, CSSM_DATA* key, CSSM_DATA* iv) {
  // An overlong key and a code without a PBKDF1 digest have result codes of their own, so both are
  // tested before the general input check.
  if (keyLength > kPbkdf1MaxKey) return T_ERR_PBKDF1_KEY_LENGTH;
  const auto hashAlg = tk::keys::pbkdf1_digest(pbeAlg);
  if (!hashAlg) return T_ERR_KEY_NO_DIGEST;
  const auto saltBytes = tk::keys::view(salt);
  if (password == nullptr || saltBytes.size() < kPbkdf1SaltBytes || keyLength <= 0 ||
      key == nullptr || iv == nullptr)
    return T_ERR_KEY_INPUT;
  SecretBytes t;
  int rc = pbkdf1_t(ctx, *hashAlg, password, saltBytes, iterations, t);
  if (rc != T_OK) return rc;
  // The subspans below need T to be at least as long as the key; this keeps them in range whatever
  // length the digest returned.
  if (t.size() < static_cast<std::size_t>(keyLength)) return T_ERR_PBKDF1_KEY_LENGTH;
  const std::span<const uint8_t> whole(t);
  SecretBytes ivBytes;
  if (tk::keys::seed_iv_rule(pbeAlg)) {
    rc = digest(ctx, T_HASH_SHA1, whole.subspan(keyLength), ivBytes);
    if (rc != T_OK) return rc;
    // SHA-1 gives 20 bytes, of which the first 16 become the IV, one block of the ciphers these
    // codes use.
    ivBytes.resize(std::min<std::size_t>(ivBytes.size(), 16));
  } else {
    ivBytes = tk::keys::secret_copy(whole.last(keyLength));
  }
  rc = tk::keys::give(ctx, whole.first(keyLength), key);
  if (rc == T_OK) rc = tk::keys::give(ctx, ivBytes, iv);
  // Key and IV are delivered as a pair: when the IV cannot be handed over, the key already given
  // is wiped and freed again.
  if (rc != T_OK) tk::keys::wipe_free(ctx, key);
  return rc;
}

using Pad = std::array<uint8_t, kHmacBlock>;

// HMAC-SHA1 as H(opad || H(ipad || message)), with pads that already contain the key. The message
// is fully absorbed before out is written, so the two may be the same buffer; pbkdf2_block relies
// on this.
void hmac_with_pads(std::span<const uint8_t> message, const uint8_t* ipad, const uint8_t* opad,
                    uint8_t out[kSha1Bytes]) {
  SHA1_CTX sha;
  SHA1_Init(&sha);
  SHA1_Update(&sha, ipad, kHmacBlock);
  SHA1_Update(&sha, message.data(), static_cast<uint32_t>(message.size()));
  uint8_t inner[kSha1Bytes];
  SHA1_Final(&sha, inner);
  SHA1_Init(&sha);
  SHA1_Update(&sha, opad, kHmacBlock);
  SHA1_Update(&sha, inner, kSha1Bytes);
  SHA1_Final(&sha, out);
  plat::secure_wipe(inner, sizeof inner);
  plat::secure_wipe(&sha, sizeof sha);
}

// Block i of PBKDF2: U1 xor ... xor Uc.
void pbkdf2_block(std::span<const uint8_t> salt, uint32_t index, int iterations, const Pad& ipad,
                  const Pad& opad, uint8_t out[kSha1Bytes]) {
  SecretBytes first(salt.begin(), salt.end());
  // U1 is the HMAC of the salt followed by the four-byte block index, so room for the index is
  // added behind the salt.
  first.resize(salt.size() + 4);
  TI_PBKDF2_BlockIndex(index, first.data() + salt.size());
  std::array<uint8_t, kSha1Bytes> u{};
  hmac_with_pads(first, ipad.data(), opad.data(), u.data());
  std::memcpy(out, u.data(), kSha1Bytes);
  // Each U is the HMAC of the one before, computed in place, and is folded into out by xor. With a
  // count of 1 the loop does not run and the block is U1 itself.
  for (int j = 1; j < iterations; ++j) {
    hmac_with_pads(u, ipad.data(), opad.data(), u.data());
    for (std::size_t k = 0; k < kSha1Bytes; ++k) out[k] ^= u[k];
  }
  plat::secure_wipe(u.data(), u.size());
}

// The password is the HMAC key of every U, so its pads are computed once and shared by all blocks
// and iterations.
int pbkdf2(T_CONTEXT* ctx, std::span<const uint8_t> password, std::span<const uint8_t> salt,
           int iterations, std::size_t derivedLength, CSSM_DATA* out) {
  Pad ipad{};
  Pad opad{};
  TI_HMAC_SHA1_Pads(static_cast<int>(password.size()), password.data(), ipad.data(), opad.data());
  // Rounded up to whole digests, because a block writes all its 20 bytes. For 24 derived bytes
  // this gives (24 + 19) / 20 * 20 = 40, so two blocks are computed and the first 24 bytes
  // delivered.
  SecretBytes derived((derivedLength + kSha1Bytes - 1) / kSha1Bytes * kSha1Bytes);
  // Block numbers start at 1, as PBKDF2 defines, while the write offset starts at 0.
  for (std::size_t at = 0, index = 1; at < derivedLength; at += kSha1Bytes, ++index)
    pbkdf2_block(salt, static_cast<uint32_t>(index), iterations, ipad, opad, derived.data() + at);
  // The pads are the key under a fixed xor, so they are as secret as the password.
  plat::secure_wipe(ipad.data(), ipad.size());
  plat::secure_wipe(opad.data(), opad.size());
  return tk::keys::give(ctx, std::span<const uint8_t>(derived).first(derivedLength), out);
}

// PBKDF2 with HMAC-SHA256: the keyed record hashes the password once; each
// U starts a new message under the same key.
int pbkdf2_sha256(T_CONTEXT* ctx, std::span<const uint8_t> password, std::span<const uint8_t> salt,
                  int iterations, std::size_t derivedLength, CSSM_DATA* out) {
  constexpr std::size_t kBytes = SHA256_DIGEST_SIZE;
  HMAC_SHA256_CTX hmac;
  plat::WipeOnExit wipeHmac(&hmac, sizeof hmac);
  HMAC_SHA256_Init(ctx, &hmac, password.data(), static_cast<int32_t>(password.size()));
  // Whole 32-byte blocks again: 48 derived bytes need a buffer of 64, and the last 16 are cut off
  // when the result is given.
  SecretBytes derived((derivedLength + kBytes - 1) / kBytes * kBytes);
  SecretBytes first(salt.begin(), salt.end());
  first.resize(salt.size() + 4);
  uint8_t u[kBytes];
  plat::WipeOnExit wipeU(u, sizeof u);
  for (std::size_t at = 0, index = 1; at < derivedLength; at += kBytes, ++index) {
    // The salt stays in place across blocks; only the four index bytes behind it are rewritten.
    TI_PBKDF2_BlockIndex(static_cast<uint32_t>(index), first.data() + salt.size());
    // A null key restarts the record without hashing the password again. It must come before every
    // message, since the previous Final ended the last one.
    HMAC_SHA256_Init(ctx, &hmac, nullptr, 0);
    HMAC_SHA256_Update(ctx, &hmac, first.data(), static_cast<int32_t>(first.size()));
    HMAC_SHA256_Final(ctx, &hmac, u, nullptr);
    uint8_t* t = derived.data() + at;
    std::memcpy(t, u, kBytes);
    for (int j = 1; j < iterations; ++j) {
      HMAC_SHA256_Init(ctx, &hmac, nullptr, 0);
      HMAC_SHA256_Update(ctx, &hmac, u, kBytes);
      HMAC_SHA256_Final(ctx, &hmac, u, nullptr);
      for (std::size_t k = 0; k < kBytes; ++k) t[k] ^= u[k];
    }
  }
  return tk::keys::give(ctx, std::span<const uint8_t>(derived).first(derivedLength), out);
}

// The bytes of a pointer and a length from a caller; false for a negative
// length or a null pointer with a length.
bool span_of(int length, const uint8_t* data, std::span<const uint8_t>& out) {
  // A null pointer is accepted with length 0, so an empty password or salt passes as an empty
  // span.
  if (length < 0 || (length > 0 && data == nullptr)) return false;
  out = length > 0 ? std::span<const uint8_t>(data, static_cast<std::size_t>(length))
                   : std::span<const uint8_t>();
  return true;
}

}  // namespace

// Public entry to PBKDF1. The result is also recorded in the context that owns vctx.
int TI_PBKDF1(T_VERIFY_CONTEXT* vctx, const char* password, const CSSM_DATA* salt, int iterations,
              int pbeAlg, int keyLength, CSSM_DATA* key, CSSM_DATA* iv) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  const int rc = TI_Guarded(
      [&] { return pbkdf1(ctx, password, salt, iterations, pbeAlg, keyLength, key, iv); });
  return TI_SetResult(ctx, rc);
}

namespace {

using Pbkdf2 = int (*)(T_CONTEXT*, std::span<const uint8_t>, std::span<const uint8_t>, int, std::size_t,
                       CSSM_DATA*);

// The checks and the result handling both PBKDF2 entry points share.
int checked_pbkdf2(Pbkdf2 derive, T_VERIFY_CONTEXT* vctx, int passwordLength, const uint8_t* password,
                   int saltLength, const uint8_t* salt, int iterations, int derivedLength, CSSM_DATA* out) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  std::span<const uint8_t> pw;
  std::span<const uint8_t> saltBytes;
  // The signs are checked before the lengths are converted to size_t, where a negative value would
  // turn into a huge one.
  if (out == nullptr || derivedLength < 0 || !span_of(passwordLength, password, pw) ||
      !span_of(saltLength, salt, saltBytes))
    return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  const int rc = TI_Guarded([&] {
    return derive(ctx, pw, saltBytes, iterations, static_cast<std::size_t>(derivedLength), out);
  });
  return TI_SetResult(ctx, rc);
}

}  // namespace

int TI_PBKDF2_HMAC_SHA1(T_VERIFY_CONTEXT* vctx, int passwordLength, const uint8_t* password,
                        int saltLength, const uint8_t* salt, int iterations, int derivedLength,
                        CSSM_DATA* out) {
  return checked_pbkdf2(pbkdf2, vctx, passwordLength, password, saltLength, salt, iterations,
                        derivedLength, out);
}

int TI_PBKDF2_HMAC_SHA256(T_VERIFY_CONTEXT* vctx, int passwordLength, const uint8_t* password,
                          int saltLength, const uint8_t* salt, int iterations, int derivedLength,
                          CSSM_DATA* out) {
  return checked_pbkdf2(pbkdf2_sha256, vctx, passwordLength, password, saltLength, salt, iterations,
                        derivedLength, out);
}

// Builds the two HMAC pads from a key of any length. A key over 64 bytes is replaced by its
// 20-byte SHA-1, a shorter one is used as it is, and zeros fill the rest of the block. A key byte
// 0x61 gives 0x57 in ipad and 0x3d in opad.
void TI_HMAC_SHA1_Pads(int keyLength, const uint8_t* key, uint8_t ipad[64], uint8_t opad[64]) {
  Pad block{};
  std::span<const uint8_t> k;
  // The function returns nothing, so an invalid length or pointer is treated as an empty key and
  // the pads are still filled.
  if (!span_of(keyLength, key, k)) k = {};
  if (k.size() > kHmacBlock) {
    SHA1_Digest(block.data(), k.data(), static_cast<uint32_t>(k.size()));
  } else if (!k.empty()) {
    std::memcpy(block.data(), k.data(), k.size());
  }
  for (std::size_t i = 0; i < kHmacBlock; ++i) {
    ipad[i] = static_cast<uint8_t>(block[i] ^ 0x36);
    opad[i] = static_cast<uint8_t>(block[i] ^ 0x5c);
  }
  plat::secure_wipe(block.data(), block.size());
}

// One HMAC for a caller that keeps the pads from TI_HMAC_SHA1_Pads. An empty message is valid, and
// the local copy of the MAC is wiped once it has been given.
int TI_HMAC_SHA1_WithPads(T_CONTEXT* ctx, int messageLength, const uint8_t* message,
                          const uint8_t ipad[64], const uint8_t opad[64], CSSM_DATA* mac) {
  std::span<const uint8_t> m;
  if (mac == nullptr || ipad == nullptr || opad == nullptr || !span_of(messageLength, message, m))
    return TI_SetResult(ctx, T_ERR_KEY_INPUT);
  uint8_t out[kSha1Bytes];
  hmac_with_pads(m, ipad, opad, out);
  const int rc = tk::keys::give(ctx, out, mac);
  plat::secure_wipe(out, sizeof out);
  return TI_SetResult(ctx, rc);
}

// PBKDF2 hashes the index with its high byte first: block 1 is 00 00 00 01. Both PBKDF2 variants
// go through here, so they agree on the order.
void TI_PBKDF2_BlockIndex(uint32_t block, uint8_t out[4]) { plat::store_be32(out, block); }
