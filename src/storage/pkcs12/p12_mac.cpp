// The file's MAC: HMAC-SHA1 over the authenticated safe under a key of the
// PKCS#12 derivation (ID 3).
#include <cstring>

#include "cipher/mac/hmac.h"
#include "plat/secure.h"
#include "storage/config/verify_context.h"
#include "storage/keys/key_blocks_internal.h"
#include "storage/keys/key_oids_internal.h"
#include "storage/keys/p12_kdf.h"
#include "storage/keys/pbe_engine.h"
#include "storage/keys/pbe_params_internal.h"
#include "storage/pkcs12/p12_bags.h"

namespace tk::p12 {

namespace {

constexpr asn1::OidLiteral kSha1 = asn1::oid_literal("1.3.14.3.2.26");

// SHA-1 with absent or NULL parameters, and a 20-byte digest.
bool is_sha1_mac(const asn1::DigestInfo& mac) {
  const auto& params = mac.digestAlgorithm.parameters;
  return mac.digestAlgorithm.algorithm == kSha1 &&
         (!params || params->encoding == asn1::Any::of_null().encoding) &&
         mac.digest.size() == SHA1_DIGEST_SIZE;
}

int mac_count(const asn1::MacData& md, int& count) {
  count = 1;
  if (!md.iterations) return T_OK;
  const std::optional<int> v = keys::stored_iterations(*md.iterations);
  if (!v) return T_ERR_ASN1_DECODE;
  count = *v;
  return T_OK;
}

int verify(T_CONTEXT* ctx, const asn1::PFX* pfx, const CSSM_DATA* authSafe,
           const CSSM_DATA* password) {
  if (pfx == nullptr || !pfx->macData || password == nullptr || password->Data == nullptr)
    return T_ERR_KEY_INPUT;
  const asn1::MacData& md = *pfx->macData;
  if (!is_sha1_mac(md.mac)) return T_ERR_UNKNOWN_ALGORITHM;
  int count = 0;
  int rc = mac_count(md, count);
  if (rc != T_OK) return rc;
  CSSM_DATA salt{static_cast<uint32_t>(md.macSalt.size()), const_cast<uint8_t*>(md.macSalt.data())};
  keys::SecretBytes key(SHA1_DIGEST_SIZE);
  rc = TI_P12_DeriveKey(password, &salt, T_P12_ID_MAC, count, SHA1_DIGEST_SIZE, key.data());
  if (rc == 0) return -1;
  if (rc != 1) return T_ERR_P12_MAC;  // an empty salt: nothing can match
  HMAC_SHA1_CTX hmac;
  HMAC_SHA1_Init(ctx, &hmac, key.data(), SHA1_DIGEST_SIZE);
  const auto data = keys::view(authSafe);
  HMAC_SHA1_Update(ctx, &hmac, data.data(), static_cast<int32_t>(data.size()));
  uint8_t mac[SHA1_DIGEST_SIZE];
  HMAC_SHA1_Final(ctx, &hmac, mac, nullptr);
  plat::secure_wipe(&hmac, sizeof hmac);
  return plat::ct_equal(mac, md.mac.digest) ? T_OK : T_ERR_P12_MAC;
}

}  // namespace

}  // namespace tk::p12

int TI_P12_VerifyMac(T_VERIFY_CONTEXT* vctx, const asn1::PFX* pfx, const CSSM_DATA* authSafe,
                     const CSSM_DATA* password) {
  T_CONTEXT* ctx = tk::keys::owner_of(vctx);
  if (ctx == nullptr) return T_ERR_KEY_NO_CONTEXT;
  const int rc = TI_Guarded([&] { return tk::p12::verify(ctx, pfx, authSafe, password); });
  if (rc == -1 || rc == T_ERR_MEMORY) {
    TI_SetResult(ctx, T_ERR_MEMORY);
    return -1;
  }
  return TI_SetResult(ctx, rc);
}
