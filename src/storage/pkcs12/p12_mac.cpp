// The file's MAC: HMAC-SHA1 (HMAC-SHA256 in the files of writers that
// choose it) over the authenticated safe under a key of the PKCS#12
// derivation (ID 3) with the same digest.
#include <cstring>
#include <optional>
#include <span>

#include "cipher/mac/hmac.h"
#include "foundation/facade/digest.h"
#include "foundation/facade/random.h"
#include "plat/secure.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_kdf.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/pkcs12/p12_bags.h"
#include "storage/pkcs12/p12_build_internal.h"

namespace tk::p12 {

namespace {

// Both digests are accepted when a file is checked; make_mac_data writes SHA-1 alone.
constexpr asn1::OidLiteral kSha1 = asn1::oid_literal("1.3.14.3.2.26");
constexpr asn1::OidLiteral kSha256 = asn1::oid_literal("2.16.840.1.101.3.4.2.1");

// The MAC's digest: SHA-1, or SHA-256 (OpenSSL's default), with absent or
// NULL parameters and a digest of its length. Nullopt for anything else.
std::optional<int> mac_hash(const asn1::DigestInfo& mac) {
  const auto& params = mac.digestAlgorithm.parameters;
  // Absent parameters pass. Present ones must match the encoding of NULL byte for byte.
  if (params && params->encoding != asn1::Any::of_null().encoding) return std::nullopt;
  // The length test matters beyond form: verify uses the digest's size as key length and as the
  // number of bytes to compare, so it has to be 20 or 32 and fit the buffer there.
  if (mac.digestAlgorithm.algorithm == kSha1 && mac.digest.size() == SHA1_DIGEST_SIZE) return T_HASH_SHA1;
  if (mac.digestAlgorithm.algorithm == kSha256 && mac.digest.size() == SHA256_DIGEST_SIZE)
    return T_HASH_SHA256;
  return std::nullopt;
}

// HMAC of the digest under key over data.
void hmac(T_CONTEXT* ctx, int hashAlg, std::span<const uint8_t> key, std::span<const uint8_t> data,
          uint8_t* out) {
  // Writes 32 bytes to out in this branch and 20 in the SHA-1 code below it; the caller provides
  // the room.
  if (hashAlg == T_HASH_SHA256) {
    HMAC_SHA256_CTX h;
    HMAC_SHA256_Init(ctx, &h, key.data(), static_cast<int32_t>(key.size()));
    HMAC_SHA256_Update(ctx, &h, data.data(), static_cast<int32_t>(data.size()));
    HMAC_SHA256_Final(ctx, &h, out, nullptr);
    // The state was set up from the MAC key, so it is wiped before the stack space is given up.
    plat::secure_wipe(&h, sizeof h);
    return;
  }
  HMAC_SHA1_CTX h;
  HMAC_SHA1_Init(ctx, &h, key.data(), static_cast<int32_t>(key.size()));
  HMAC_SHA1_Update(ctx, &h, data.data(), static_cast<int32_t>(data.size()));
  HMAC_SHA1_Final(ctx, &h, out, nullptr);
  plat::secure_wipe(&h, sizeof h);
}

// Reads the iteration count of the derivation. An absent count leaves 1, the default in the
// PKCS#12 syntax; a present one must pass stored_iterations, which keeps an out-of-range number
// from reaching the derivation.
int mac_count(const asn1::MacData& md, int& count) {
  count = 1;
  if (!md.iterations) return T_OK;
  const std::optional<int> v = keys::stored_iterations(*md.iterations);
  if (!v) return T_ERR_ASN1_DECODE;
  count = *v;
  return T_OK;
}

// Recomputes the MAC from the file's own salt, count and digest choice and compares it with the
// stored one. The inputs are checked first, so a malformed or unsupported MAC gets its own code
// and is not taken for a wrong password.
int verify(T_CONTEXT* ctx, const asn1::PFX* pfx, const CSSM_DATA* authSafe,
           const CSSM_DATA* password) {
  if (pfx == nullptr || !pfx->macData || password == nullptr || password->Data == nullptr)
    return T_ERR_KEY_INPUT;
  const asn1::MacData& md = *pfx->macData;
  const std::optional<int> hashAlg = mac_hash(md.mac);
  if (!hashAlg) return T_ERR_UNKNOWN_ALGORITHM;
  int count = 0;
  int rc = mac_count(md, count);
  if (rc != T_OK) return rc;
  CSSM_DATA salt{static_cast<uint32_t>(md.macSalt.size()), const_cast<uint8_t*>(md.macSalt.data())};
  const std::size_t length = md.mac.digest.size();
  // The key is as long as the digest: 20 bytes for SHA-1, 32 for SHA-256.
  keys::SecretBytes key(length);
  rc = TI_P12_DeriveKeyWithHash(*hashAlg, password, &salt, T_P12_ID_MAC, count, static_cast<int>(length),
                                key.data());
  // The derivation answers 1 for success. A 0 is passed on as -1, which TI_P12_VerifyMac stores as
  // a memory error.
  if (rc == 0) return -1;
  if (rc != 1) return T_ERR_P12_MAC;  // an empty salt: nothing can match
  // Sized for the longer digest. With SHA-1 only the first 20 of the 32 bytes are set, which is
  // why the comparison below is limited to length.
  uint8_t mac[SHA256_DIGEST_SIZE];
  hmac(ctx, *hashAlg, key, keys::view(authSafe), mac);
  return plat::ct_equal(std::span<const uint8_t>(mac, length), md.mac.digest) ? T_OK : T_ERR_P12_MAC;
}

}  // namespace

// The password must be a non-null, zero-terminated string, as its length is taken with strlen. The
// fields of out are filled along the way, so after a failure out is incomplete and must not be
// encoded.
int make_mac_data(T_CONTEXT* ctx, const char* password, std::span<const uint8_t> authSafe,
                  asn1::MacData& out) {
  CSSM_DATA salt{0, nullptr};
  if (const int rc = T_GenerateRandom(ctx, T_RANDOM_MD5, 8, &salt); rc != T_OK) return rc;
  // The salt moves into out before its block is wiped. The derivation then reads it from out, so
  // the key matches the salt the file carries.
  out.macSalt.assign(salt.Data, salt.Data + salt.Length);
  keys::wipe_free(ctx, &salt);
  out.iterations = asn1::Integer::from_int64(kMacIterations);
  // The terminator is not counted: "abc" is passed with length 3. FileReader::read measures the
  // password the same way, and the two have to agree or no written file would verify.
  CSSM_DATA text{static_cast<uint32_t>(std::strlen(password)),
                 reinterpret_cast<uint8_t*>(const_cast<char*>(password))};
  CSSM_DATA saltData{static_cast<uint32_t>(out.macSalt.size()),
                     const_cast<uint8_t*>(out.macSalt.data())};
  keys::SecretBytes key(SHA1_DIGEST_SIZE);
  if (TI_P12_DeriveKeyWithHash(T_HASH_SHA1, &text, &saltData, T_P12_ID_MAC, kMacIterations,
                               SHA1_DIGEST_SIZE, key.data()) != 1)
    return T_ERR_KEY_DERIVE;
  out.mac.digestAlgorithm.algorithm = kSha1;
  out.mac.digestAlgorithm.parameters = asn1::Any::of_null();
  // The digest gets its 20 bytes before hmac writes straight into it.
  out.mac.digest.resize(SHA1_DIGEST_SIZE);
  hmac(ctx, T_HASH_SHA1, key, authSafe, out.mac.digest.mutable_data());
  return T_OK;
}

}  // namespace tk::p12

int TI_P12_VerifyMac(T_VERIFY_CONTEXT* vctx, const asn1::PFX* pfx, const CSSM_DATA* authSafe,
                     const CSSM_DATA* password) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  const int rc = TI_Guarded([&] { return tk::p12::verify(ctx, pfx, authSafe, password); });
  // Memory failure is split: T_ERR_MEMORY is stored in the context while the caller receives -1.
  // FileReader::read turns that -1 back into T_ERR_MEMORY.
  if (rc == -1 || rc == T_ERR_MEMORY) {
    TI_SetResult(ctx, T_ERR_MEMORY);
    return -1;
  }
  return TI_SetResult(ctx, rc);
}
