// Key-pair generation by T_PK_ALGORITHM code.
#include <span>

#include "cipher/csp/key_records.h"
#include "env/alloc.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/secret_bytes_internal.h"
#include "foundation/facade/service_context_internal.h"
#include "pubkey/csp/asymmetric.h"
#include "pubkey/csp/keypair_service.h"
#include "pubkey/ec/ec_curves.h"
#include "pubkey/ec/ecdsa.h"
#include "pubkey/ec/eckcdsa.h"

namespace {

// Room for any key the generators write: a 2048-bit RSAPrivateKey is about
// 1200 octets, 2048/256 KCDSA keys with their parameters below 1000.
constexpr std::size_t kKeyRoom = 5000;
// The usages and attribute of the service layer's key records.
constexpr uint32_t kPublicUsage = 9;
// The private key's usage differs from the public one's; the attribute below is given to both
// keys.
constexpr uint32_t kPrivateUsage = 6;
constexpr uint32_t kKeyAttribute = 0x20000000;
// The service layer's key-generation row of an RSA key pair.
constexpr int32_t kRsaKeyGenCode = 7;

// A service-layer key record over a wiped work buffer.
struct KeyBuffer {
  // key points into bytes, which is why copying is deleted: a copied record would still refer to
  // the first object's buffer.
  facade::SecretBytes bytes = facade::SecretBytes(kKeyRoom);
  CSSM_KEY key{};

  // Length starts as the room, 5000, and the generator replaces it with the octets written; der()
  // then covers just the key.
  KeyBuffer() { key.KeyData = CSSM_DATA{static_cast<uint32_t>(bytes.size()), bytes.data()}; }
  KeyBuffer(const KeyBuffer&) = delete;
  KeyBuffer& operator=(const KeyBuffer&) = delete;
  std::span<const uint8_t> der() const { return {key.KeyData.Data, key.KeyData.Length}; }
};

// Delivers both keys or neither: when the private key cannot be delivered, the public one is freed
// and its record emptied.
int deliver_pair(T_CONTEXT* ctx, std::span<const uint8_t> publicDer,
                 std::span<const uint8_t> privateDer, CSSM_DATA* publicKey, CSSM_DATA* privateKey) {
  if (facade::deliver(ctx, publicDer, publicKey) != T_OK) return T_ERR_MEMORY;
  if (facade::deliver(ctx, privateDer, privateKey) != T_OK) {
    T_Free(ctx, publicKey->Data);
    facade::clear(publicKey);
    return T_ERR_MEMORY;
  }
  return T_OK;
}

// Empties both records before testing them, so one that is given is emptied even when the other is
// null.
bool outputs_given(CSSM_DATA* publicKey, CSSM_DATA* privateKey) {
  facade::clear(publicKey);
  facade::clear(privateKey);
  return publicKey != nullptr && privateKey != nullptr;
}

int rsa_pair(T_CONTEXT* ctx, int bits, CSSM_DATA* publicKey, CSSM_DATA* privateKey) {
  // Checked before a service context is built; a size such as 1536 is refused.
  if (bits != 512 && bits != 1024 && bits != 2048) return T_ERR_KEYPAIR_GENERATION;
  facade::ServiceContext keyGen(ctx, CSP_CreateKeyGenContext);
  if (!keyGen.built()) return T_ERR_CRYPTO_MEMORY;
  KeyBuffer publicBuffer, privateBuffer;
  uint8_t exponent[3] = {};
  CSSM_DATA parameter{sizeof exponent, exponent};
  // The key records are named both here and in the generation call, and the generator writes
  // through them into the work buffers, so the buffers have to outlive both calls.
  CSP_SetKeyGenAlgorithm(keyGen.session(), keyGen.holder(), kRsaKeyGenCode,
                         static_cast<uint32_t>(bits), &publicBuffer.key, &privateBuffer.key,
                         &parameter);
  if (CSP_GenerateKeyPair(facade::kCspHandle, keyGen.handle(), nullptr, kPublicUsage, kKeyAttribute,
                          &parameter, &publicBuffer.key, kPrivateUsage, kKeyAttribute, nullptr,
                          &privateBuffer.key) != 0) {
    return T_ERR_KEYPAIR_GENERATION;
  }
  // The caller's copies are made while the work buffers still exist; a failure here is 20006, not
  // 30003.
  return deliver_pair(ctx, publicBuffer.der(), privateBuffer.der(), publicKey, privateKey);
}

int ec_pair(T_CONTEXT* ctx, int pkAlg, int curve, CSSM_DATA* publicKey, CSSM_DATA* privateKey) {
  EC_PARAMS params;
  // The test also fills params, which the generators below need. The code is checked first, so the
  // curve is not looked up for a code that is not elliptic-curve.
  if (!TI_IsEcCode(pkAlg) || EC_GetCurveParams(curve, &params) != 0) {
    return T_ERR_KEYPAIR_GENERATION;
  }
  facade::SecretBytes privateBytes(EC_MAX_PRIVATE_KEY_OCTETS);
  uint8_t publicBytes[EC_MAX_POINT_OCTETS] = {};
  // Both lengths go in as the room for the largest curve and come back as the real size.
  EC_OCTETS priv{static_cast<uint32_t>(privateBytes.size()), privateBytes.data()};
  EC_OCTETS pub{sizeof publicBytes, publicBytes};
  // Any elliptic-curve code other than ECDSA with SHA-1 makes an EC-KCDSA pair.
  const int rc = pkAlg == T_PK_ECDSA_SHA1 ? ECDSA_GenerateKeyPair(curve, &params, &priv, &pub)
                                          : ECKCDSA_GenerateKeyPair(curve, &params, &priv, &pub);
  if (rc != 0) return T_ERR_KEYPAIR_GENERATION;
  return deliver_pair(ctx, {pub.Data, pub.Length}, {priv.Data, priv.Length}, publicKey, privateKey);
}

// Returns three outputs or none. The domain parameters are delivered first, so they have to be
// taken back if the keys cannot follow.
int kcdsa_pair(T_CONTEXT* ctx, int size, CSSM_DATA* publicKey, CSSM_DATA* privateKey,
               CSSM_DATA* params) {
  KeyBuffer publicBuffer, privateBuffer;
  uint8_t paramBytes[kKeyRoom] = {};
  CSSM_DATA paramData{sizeof paramBytes, paramBytes};
  if (KCDSA_GenerateKeyPairDefaultParams(nullptr, &publicBuffer.key, nullptr, &privateBuffer.key,
                                         &paramData, static_cast<uint32_t>(size)) != 0) {
    return T_ERR_KEYPAIR_GENERATION;
  }
  if (facade::deliver(ctx, {paramData.Data, paramData.Length}, params) != T_OK) {
    return T_ERR_MEMORY;
  }
  const int rc = deliver_pair(ctx, publicBuffer.der(), privateBuffer.der(), publicKey, privateKey);
  if (rc != T_OK) {
    // Freed before the record is emptied, since emptying it loses the pointer.
    T_Free(ctx, params->Data);
    facade::clear(params);
  }
  return rc;
}

// KCDSA on fresh domain parameters through the service layer's slot.
int kcdsa_pair_new_params(T_CONTEXT* ctx, int size, CSSM_DATA* publicKey, CSSM_DATA* privateKey) {
  KeyBuffer publicBuffer, privateBuffer;
  // A negative size becomes 0 instead of wrapping: -1 would otherwise turn into 4294967295 in the
  // unsigned argument.
  if (KCDSA_CspGenerateKeyPair(nullptr, &publicBuffer.key, nullptr, &privateBuffer.key,
                               static_cast<uint32_t>(size < 0 ? 0 : size)) != 0) {
    return T_ERR_KEYPAIR_GENERATION;
  }
  return deliver_pair(ctx, publicBuffer.der(), privateBuffer.der(), publicKey, privateKey);
}

// The digest in the code has no influence on the key. Codes for SHA-384 and SHA-512 are not
// listed, so they go on to the elliptic-curve and KCDSA tests.
bool is_rsa_keygen_code(int pkAlg) {
  return pkAlg == T_PK_RSA_MD2 || pkAlg == T_PK_RSA_MD5 || pkAlg == T_PK_RSA_SHA1 ||
         pkAlg == T_PK_RSA_SHA256;
}

// The two public generators differ only in their KCDSA step, which they pass in as a callable. It
// has to check the key outputs and store the result itself, as the RSA and elliptic-curve
// functions do. The parameters are emptied up front because those two do not receive them.
template <class Kcdsa>
int generate_by_code(T_CONTEXT* ctx, int pkAlg, int sizeOrCurve, CSSM_DATA* publicKey,
                     CSSM_DATA* privateKey, CSSM_DATA* params, Kcdsa kcdsa) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  facade::clear(params);
  if (is_rsa_keygen_code(pkAlg))
    return TI_RSA_GenerateKeyPair(ctx, sizeOrCurve, publicKey, privateKey);
  if (TI_IsEcCode(pkAlg))
    return TI_EC_GenerateKeyPair(ctx, pkAlg, sizeOrCurve, publicKey, privateKey);
  if (TI_IsKcdsaCode(pkAlg)) return kcdsa();
  // No generator runs for an unknown code, so the key records are emptied here; the -1 is stored,
  // unlike the result for a null context.
  facade::clear(publicKey);
  facade::clear(privateKey);
  return TI_SetResult(ctx, -1);
}

}  // namespace

int TI_RSA_GenerateKeyPair(T_CONTEXT* ctx, int bits, CSSM_DATA* publicKey, CSSM_DATA* privateKey) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // The outputs are tested first, so they are emptied even when the session is missing. Only RSA
  // asks for a session, as it alone builds a service context here.
  if (!outputs_given(publicKey, privateKey) || ctx->session == nullptr) {
    return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  }
  return TI_SetResult(ctx,
                      facade::guarded([&] { return rsa_pair(ctx, bits, publicKey, privateKey); }));
}

int TI_EC_GenerateKeyPair(T_CONTEXT* ctx, int pkAlg, int curve, CSSM_DATA* publicKey,
                          CSSM_DATA* privateKey) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  // curve is a curve number, not a size; an unknown one is found later and gives 30003.
  if (!outputs_given(publicKey, privateKey)) return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  return TI_SetResult(
      ctx, facade::guarded([&] { return ec_pair(ctx, pkAlg, curve, publicKey, privateKey); }));
}

int TI_KCDSA_GenerateKeyPairWithParams(T_CONTEXT* ctx, int size, CSSM_DATA* publicKey,
                                       CSSM_DATA* privateKey, CSSM_DATA* params) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  facade::clear(params);
  // The parameter record is required here. The keys are tested first, so they are emptied even
  // when it is null.
  if (!outputs_given(publicKey, privateKey) || params == nullptr) {
    return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  }
  return TI_SetResult(
      ctx, facade::guarded([&] { return kcdsa_pair(ctx, size, publicKey, privateKey, params); }));
}

// sizeOrCurve is the key size for RSA and KCDSA and the curve number for elliptic-curve codes.
int T_GenerateKeyPair(T_CONTEXT* ctx, int pkAlg, int sizeOrCurve, CSSM_DATA* publicKey,
                      CSSM_DATA* privateKey, CSSM_DATA* params) {
  return generate_by_code(ctx, pkAlg, sizeOrCurve, publicKey, privateKey, params, [&] {
    return TI_KCDSA_GenerateKeyPairWithParams(ctx, sizeOrCurve, publicKey, privateKey, params);
  });
}

// params is only emptied: the fresh KCDSA parameters are not delivered through it, and a null one
// is no input error here.
int T_GenerateKeyPairWithNewParams(T_CONTEXT* ctx, int pkAlg, int sizeOrCurve, CSSM_DATA* publicKey,
                                   CSSM_DATA* privateKey, CSSM_DATA* params) {
  return generate_by_code(ctx, pkAlg, sizeOrCurve, publicKey, privateKey, params, [&] {
    // Checked here because kcdsa_pair_new_params writes to both records without testing them.
    if (!outputs_given(publicKey, privateKey)) return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
    return TI_SetResult(ctx, facade::guarded([&] {
                          return kcdsa_pair_new_params(ctx, sizeOrCurve, publicKey, privateKey);
                        }));
  });
}
