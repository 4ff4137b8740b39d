// The KCDSA and elliptic-curve signatures of the public-key facade.
#include <array>
#include <span>

#include "env/alloc.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/pk_keys_internal.h"
#include "foundation/facade/pubkey.h"
#include "foundation/facade/result_block_internal.h"
#include "pubkey/ec/ecdsa.h"
#include "pubkey/ec/eckcdsa.h"
#include "pubkey/kcdsa/kcdsa.h"

namespace {

using facade::has_bytes;

// These are verification answers. The signing paths report success as T_OK, which is 0, so the two
// scales must not be mixed: 0 means invalid on one and success on the other.
constexpr int kValid = 1;
constexpr int kInvalid = 0;
// The signers' answer when no signature was made; TI_EC_Verify also returns it for arguments it
// refuses.
constexpr int kNoSignature = -1;
// Room for an ECDSA or EC-KCDSA signature.
constexpr std::size_t kEcSignatureRoom = ECDSA_MAX_SIGNATURE_OCTETS > ECKCDSA_SIGNATURE_OCTETS
                                             ? ECDSA_MAX_SIGNATURE_OCTETS
                                             : ECKCDSA_SIGNATURE_OCTETS;

PK_HASH_ID kcdsa_hash(int pkAlg) {
  if (pkAlg == T_PK_KCDSA_HAS160) return PK_HASH_HAS160;
  if (pkAlg == T_PK_KCDSA_SHA256) return PK_HASH_SHA256;
  // T_PK_KCDSA_SHA1 itself is served by this fallback, and no code is refused here.
  return PK_HASH_SHA1;
}

// Domain parameters into the record; they must end exactly at their length.
bool read_params(KCDSA_KEY* key, const CSSM_DATA& params) {
  return params.Length <= INT32_MAX &&
         KCDSA_DecodeDomainParams(key, params.Data, static_cast<int32_t>(params.Length)) == 1;
}

// The built-in 1024/160 domain parameters as SEQUENCE {p, q, g}, in a new
// block at *params.
int builtin_params(T_CONTEXT* ctx, CSSM_DATA* params) {
  facade::KcdsaRecord record;
  if (KCDSA_LoadDefaultParams(record.get(), 160) != 1) return T_ERR_MEMORY;
  // The encoder is given no capacity, so the array must hold the largest result. With 1024-bit p
  // and g and a 160-bit q that is 291 bytes: 132 + 23 + 132 for the integers and 4 for the
  // SEQUENCE header.
  std::array<uint8_t, 600> der{};
  int32_t length = 0;
  // The encoder reports success as 0, unlike KCDSA_LoadDefaultParams above, which reports it as 1.
  if (KCDSA_EncodeDomainParams(record.get(), der.data(), &length) != 0) return T_ERR_MEMORY;
  return facade::deliver(ctx, std::span(der).first(static_cast<std::size_t>(length)), params);
}

EC_OCTETS octets_of(const CSSM_DATA* data) {
  return data != nullptr ? *data : EC_OCTETS{0, nullptr};
}

// The key must have bytes, but the data only needs a pointer: a message of length 0 passes.
bool ec_arguments(int pkAlg, const CSSM_DATA* key, const CSSM_DATA* data) {
  return TI_IsEcCode(pkAlg) && has_bytes(key) && data != nullptr && data->Data != nullptr;
}

int ec_sign(T_CONTEXT* ctx, int pkAlg, int curve, const CSSM_DATA& privateKey,
            const CSSM_DATA* extra, const CSSM_DATA& data, CSSM_DATA* signature) {
  EC_PARAMS params;
  if (EC_GetCurveParams(curve, &params) != 0) return kNoSignature;
  std::array<uint8_t, kEcSignatureRoom> value{};
  // Length goes in as the room available and comes back as the number of bytes written, which is
  // what gets delivered.
  EC_OCTETS sig{static_cast<uint32_t>(value.size()), value.data()};
  // Only EC-KCDSA takes the signer's public key; when it is missing, an empty buffer is passed
  // rather than a null pointer.
  const EC_OCTETS publicKey = has_bytes(extra) ? *extra : EC_OCTETS{0, nullptr};
  const int rc = pkAlg == T_PK_ECDSA_SHA1
                     ? ECDSA_Sign(curve, &params, &data, &sig, &privateKey)
                     : ECKCDSA_Sign(curve, &params, &data, &sig, &privateKey, &publicKey);
  if (rc != 0 || sig.Length == 0) return kNoSignature;
  return facade::deliver(ctx, std::span(value).first(sig.Length), signature);
}

int kcdsa_sign(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA& privateKey, const CSSM_DATA& params,
               const CSSM_DATA& data, CSSM_DATA* signature) {
  facade::KcdsaRecord record;
  // The parameters are read before the key because a private key given as a bare INTEGER x brings
  // no p, q, g of its own.
  if (!read_params(record.get(), params)) return T_ERR_MEMORY;
  if (privateKey.Length > INT32_MAX || data.Length > INT32_MAX ||
      KCDSA_DecodePrivateKey(record.get(), privateKey.Data,
                             static_cast<int32_t>(privateKey.Length)) != 1) {
    return kNoSignature;
  }
  std::array<uint8_t, KCDSA_MAX_SIGNATURE_OCTETS> value{};
  int32_t length = 0;
  if (KCDSA_Sign(kcdsa_hash(pkAlg), data.Data, static_cast<int32_t>(data.Length), value.data(),
                 &length, record.get()) != 1 ||
      length <= 0) {
    return kNoSignature;
  }
  return facade::deliver(ctx, std::span(value).first(static_cast<std::size_t>(length)), signature);
}

// Parameters that do not decode give T_ERR_MEMORY instead of kInvalid, so that TI_KCDSA_Verify can
// store a different code for them. A bad key or an oversized buffer is simply kInvalid.
int kcdsa_verify(int pkAlg, const CSSM_DATA& publicKey, const CSSM_DATA& params,
                 const CSSM_DATA& data, const CSSM_DATA& signature) {
  facade::KcdsaRecord record;
  if (!read_params(record.get(), params)) return T_ERR_MEMORY;
  if (publicKey.Length > INT32_MAX || data.Length > INT32_MAX || signature.Length > INT32_MAX ||
      KCDSA_DecodePublicKey(record.get(), publicKey.Data, static_cast<int32_t>(publicKey.Length)) !=
          1) {
    return kInvalid;
  }
  return KCDSA_Verify(kcdsa_hash(pkAlg), data.Data, static_cast<int32_t>(data.Length),
                      signature.Data, static_cast<int32_t>(signature.Length), record.get()) == 1
             ? kValid
             : kInvalid;
}

// The caller's parameters, or the built-in ones when the buffer is empty
// or holds at most 2 bytes (that block is freed and replaced, and the
// caller owns the new one). A null buffer uses them in a block of its own.
int verification_params(T_CONTEXT* ctx, CSSM_DATA* params, CSSM_DATA& own, const CSSM_DATA** use) {
  // Two bytes of DER hold at most a tag and a zero length, as in the empty SEQUENCE 30 00, so they
  // cannot carry parameters. From 3 bytes on, the buffer goes to the decoder as it is.
  if (params != nullptr && params->Data != nullptr && params->Length > 2) {
    *use = params;
    return T_OK;
  }
  CSSM_DATA* target = &own;
  if (params != nullptr) {
    // The old block is released before the buffer is cleared, as clearing drops the only pointer
    // used here to free it. If making the new block then fails, the caller is not left with a
    // freed pointer.
    T_Free(ctx, params->Data);
    facade::clear(params);
    target = params;
  }
  *use = target;
  return builtin_params(ctx, target);
}

}  // namespace

int TI_EC_Sign(T_CONTEXT* ctx, int pkAlg, int curve, const CSSM_DATA* privateKey,
               const CSSM_DATA* extra, const CSSM_DATA* data, CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  facade::clear(signature);
  if (!ec_arguments(pkAlg, privateKey, data) || signature == nullptr) {
    return TI_SetResult(ctx, kNoSignature);
  }
  return TI_SetResult(ctx, facade::guarded([&] {
                        return ec_sign(ctx, pkAlg, curve, *privateKey, extra, *data, signature);
                      }));
}

// The return value is the verifier's own answer, while the context only learns valid or not.
// Callers must compare the result with 1, since a test for nonzero would also accept 2 or -5.
int TI_EC_Verify(T_CONTEXT* ctx, int pkAlg, int curve, const CSSM_DATA* publicKey,
                 const CSSM_DATA* data, const CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!ec_arguments(pkAlg, publicKey, data) || !has_bytes(signature)) {
    TI_SetResult(ctx, T_ERR_MESSAGE_SIGNATURE);
    return kNoSignature;
  }
  EC_PARAMS params;
  // This value stays when the curve has no parameters, so an unknown curve is answered with a
  // negative number and not with 0.
  int rc = -5;
  if (EC_GetCurveParams(curve, &params) == 0) {
    const EC_OCTETS message = octets_of(data);
    rc = pkAlg == T_PK_ECDSA_SHA1 ? ECDSA_Verify(curve, &params, &message, signature, publicKey)
                                  : ECKCDSA_Verify(curve, &params, &message, signature, publicKey);
  }
  TI_SetResult(ctx, rc == kValid ? T_OK : T_ERR_MESSAGE_SIGNATURE);
  return rc;
}

// The code is not checked here, so one outside the KCDSA family still signs, with SHA-1. Unlike in
// TI_KCDSA_Verify, a null params is refused, as signing never falls back to the built-in
// parameters.
int TI_KCDSA_Sign(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA* privateKey, const CSSM_DATA* params,
                  const CSSM_DATA* data, CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  facade::clear(signature);
  if (!has_bytes(privateKey) || params == nullptr || data == nullptr || data->Data == nullptr ||
      signature == nullptr) {
    return TI_SetResult(ctx, kNoSignature);
  }
  return TI_SetResult(ctx, facade::guarded([&] {
                        return kcdsa_sign(ctx, pkAlg, *privateKey, *params, *data, signature);
                      }));
}

int TI_KCDSA_Verify(T_CONTEXT* ctx, int pkAlg, const CSSM_DATA* publicKey, CSSM_DATA* params,
                    const CSSM_DATA* data, const CSSM_DATA* signature) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (!has_bytes(publicKey) || data == nullptr || data->Data == nullptr || !has_bytes(signature)) {
    TI_SetResult(ctx, T_ERR_MESSAGE_SIGNATURE);
    return kInvalid;
  }
  // Filled only when params is null. It lives outside the lambda so that the block can be freed
  // below whether or not verification succeeded.
  CSSM_DATA own{0, nullptr};
  const int rc = facade::guarded([&] {
    const CSSM_DATA* use = nullptr;
    if (const int got = verification_params(ctx, params, own, &use); got != T_OK) return got;
    return kcdsa_verify(pkAlg, *publicKey, *use, *data, *signature);
  });
  // This has to wait until verification is over, because the parameters in use may be this very
  // block.
  T_Free(ctx, own.Data);
  if (rc == kValid) {
    TI_SetResult(ctx, T_OK);
    return kValid;
  }
  // The memory code is kept apart only in the context; the caller still gets 0, as for a wrong
  // signature.
  TI_SetResult(ctx, rc == T_ERR_MEMORY ? T_ERR_MEMORY : T_ERR_MESSAGE_SIGNATURE);
  return kInvalid;
}
