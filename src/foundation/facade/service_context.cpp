/*
 * Sets up the contexts and keys that calls into the crypto service need and releases them when
 * their owners go out of scope. SessionKey::make uses a ServiceContext of its own for key
 * generation, which is gone on return while the key stays.
 */
#include "foundation/facade/service_context_internal.h"

#include "cipher/csp/key_records.h"
#include "cipher/csp/symmetric_service.h"
#include "env/alloc.h"
#include "env/result.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "plat/secure.h"

namespace facade {

namespace {

// Room for the largest key data the service layer keeps: Blowfish's state
// of 4168 bytes.
constexpr uint32_t kKeyDataRoom = 5000;

}  // namespace

CSSM_DATA service_input(const CSSM_DATA& in) {
  static uint8_t nothing = 0;
  // Empty input still gets a non-null pointer. The byte is static so that its address stays valid
  // after the return.
  if (in.Length == 0) return CSSM_DATA{0, &nothing};
  return in;
}

ServiceContext::ServiceContext(T_CONTEXT* ctx, Create create)
    : ctx_(ctx),
      holder_(static_cast<CSP_CONTEXT_HOLDER*>(T_Alloc(ctx, 1, sizeof(CSP_CONTEXT_HOLDER)))) {
  if (holder_ != nullptr) create(ctx->session, holder_);
}

ServiceContext::~ServiceContext() {
  if (holder_ == nullptr) return;
  // The context is reached through the holder, so it is wiped and freed first and the holder last.
  if (holder_->context != nullptr) plat::secure_wipe(holder_->context, sizeof(CSP_CONTEXT));
  T_Free(ctx_, holder_->context);
  T_Free(ctx_, holder_);
}

SessionKey::SessionKey() : data_(kKeyDataRoom) {
  // The key record points into data_, so data_ must not be resized while the key is in use.
  key_.KeyData.Length = static_cast<uint32_t>(data_.size());
  key_.KeyData.Data = data_.data();
}

int SessionKey::make(T_CONTEXT* ctx, int32_t cipherCode, std::span<const uint8_t> keyBytes) {
  ServiceContext keyGen(ctx, CSP_CreateKeyGenContext);
  if (!keyGen.built()) return T_ERR_MEMORY;
  // The service only reads the material; its record has no const member.
  CSSM_DATA material{static_cast<uint32_t>(keyBytes.size()), const_cast<uint8_t*>(keyBytes.data())};
  CSP_SetKeyGenAlgorithm(keyGen.session(), keyGen.holder(), cipherCode, 0, &key_, nullptr,
                         &material);
  if (CSP_GenerateKey(kCspHandle, keyGen.handle(), nullptr, 0, 0, &material, &key_) != 0) {
    return T_ERR_KEY_GENERATION;
  }
  return T_OK;
}

}  // namespace facade
