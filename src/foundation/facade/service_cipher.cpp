#include "foundation/facade/service_cipher_internal.h"

#include <optional>

#include "cipher/csp/builders.h"
#include "cipher/csp/symmetric_service.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/padding.h"
#include "foundation/facade/secret_bytes_internal.h"
#include "foundation/facade/service_context_internal.h"

namespace facade {

namespace {

constexpr int32_t kRc4 = 3;
constexpr int32_t kLastMode = 3;  // OFB
constexpr std::size_t kBlock = 8;

// A symmetric context of the service layer keyed for one call.
class ServiceCipher {
 public:
  explicit ServiceCipher(T_CONTEXT* ctx) : ctx_(ctx), context_(ctx, CSP_CreateSymmetricContext) {}

  // 0, 20006, 30002 or 30004.
  int prepare(const CipherRequest& request) {
    if (request.code != kRc4 && (request.mode < 0 || request.mode > kLastMode)) {
      return T_ERR_CIPHER_MODE;
    }
    if (!context_.built()) return T_ERR_MEMORY;
    if (const int rc = key_.make(ctx_, request.code, request.key); rc != T_OK) return rc;
    // The builder copies one block of the IV into the context.
    CSSM_DATA iv{static_cast<uint32_t>(request.iv.size()), const_cast<uint8_t*>(request.iv.data())};
    CSP_SetSymmetricAlgorithm(context_.session(), context_.holder(), request.code,
                              static_cast<uint32_t>(request.mode),
                              request.iv.empty() ? nullptr : &iv, key_.get());
    return T_OK;
  }

  CSSM_CC_HANDLE handle() const { return context_.handle(); }

 private:
  T_CONTEXT* ctx_;
  ServiceContext context_;
  SessionKey key_;
};

// An output area of the service: a CSSM_DATA over `length` bytes at `at`,
// empty (as the service wants it) when there are none.
CSSM_DATA area(uint8_t* at, std::size_t length) {
  if (length == 0) return CSSM_DATA{0, nullptr};
  return CSSM_DATA{static_cast<uint32_t>(length), at};
}

CSSM_DATA input_of(std::span<const uint8_t> in) {
  return service_input(
      CSSM_DATA{static_cast<uint32_t>(in.size()), const_cast<uint8_t*>(in.data())});
}

}  // namespace

int service_encrypt(T_CONTEXT* ctx, const CipherRequest& request, std::span<const uint8_t> in,
                    SecretBytes& out) {
  ServiceCipher cipher(ctx);
  if (const int rc = cipher.prepare(request); rc != T_OK) return rc;
  if (CSP_EncryptDataInit(kCspHandle, cipher.handle(), nullptr) != 0) return T_ERR_ENCRYPT_INIT;
  // The update writes whole blocks of the input; the final at most one
  // block, the padding.
  out.assign(in.size() + kBlock, 0);
  const CSSM_DATA input = input_of(in);
  CSSM_DATA body = area(out.data(), in.size());
  uint32_t produced = 0;
  if (CSP_EncryptDataUpdate(kCspHandle, cipher.handle(), &input, 1, &body, 1, &produced) != 0) {
    return T_ERR_ENCRYPT_UPDATE;
  }
  CSSM_DATA tail = area(out.data() + produced, out.size() - produced);
  if (CSP_EncryptDataFinal(kCspHandle, cipher.handle(), &tail) != 0) return T_ERR_ENCRYPT_FINAL;
  out.resize(produced + tail.Length);
  return T_OK;
}

int service_decrypt(T_CONTEXT* ctx, const CipherRequest& request, std::span<const uint8_t> in,
                    SecretBytes& out) {
  const bool stream = request.code == kRc4;
  if (!stream && (in.empty() || in.size() % kBlock != 0)) return T_ERR_MESSAGE_DECRYPT;
  ServiceCipher cipher(ctx);
  if (const int rc = cipher.prepare(request); rc != T_OK) return rc;
  if (CSP_DecryptDataInit(kCspHandle, cipher.handle(), nullptr) != 0) return T_ERR_DECRYPT_INIT;
  // Whole blocks only, so the update decrypts everything and holds nothing
  // back for a final.
  out.assign(in.size(), 0);
  const CSSM_DATA input = input_of(in);
  CSSM_DATA body = area(out.data(), in.size());
  uint32_t produced = 0;
  if (CSP_DecryptDataUpdate(kCspHandle, cipher.handle(), &input, 1, &body, 1, &produced) != 0 ||
      produced != in.size()) {
    return T_ERR_DECRYPT_UPDATE;
  }
  if (stream) return T_OK;
  const std::optional<std::size_t> kept = unpadded_length(out, kBlock);
  if (!kept) return T_ERR_MESSAGE_DECRYPT;
  out.resize(*kept);
  return T_OK;
}

}  // namespace facade
