#include "foundation/facade/mac.h"

#include <array>

#include "cipher/csp/builders.h"
#include "cipher/csp/mac_service.h"
#include "foundation/facade/crypto_codes_internal.h"
#include "foundation/facade/result_block_internal.h"
#include "foundation/facade/service_context_internal.h"

namespace {

using facade::kCspHandle;

// The final writes into a buffer of at least this size.
constexpr std::size_t kMacRoom = 128;

// What T_VerifyMAC answers for a MAC that does not match, and for every
// failure but memory and the key.
constexpr int kNoMatch = -1;

bool known(int macAlg) { return macAlg >= T_MAC_DES_CBC && macAlg <= T_MAC_MD5; }

// A MAC context keyed with a session key made from the raw key bytes; the
// key is made by the key generation of the cipher with the MAC's own code
// number (DES, two-key triple DES, RC2).
class KeyedMac {
 public:
  explicit KeyedMac(T_CONTEXT* ctx) : ctx_(ctx), mac_(ctx, CSP_CreateMacContext) {}

  // 0, 20006 or 30002.
  int prepare(int macAlg, const CSSM_DATA& key) {
    if (!mac_.built()) return T_ERR_MEMORY;
    if (const int rc = key_.make(ctx_, macAlg, facade::view(key)); rc != T_OK) return rc;
    CSP_SetMacAlgorithm(mac_.session(), mac_.holder(), key_.get(), static_cast<uint32_t>(macAlg));
    return T_OK;
  }

  CSSM_CC_HANDLE handle() const { return mac_.handle(); }

  // The length of the MAC the context makes; 0 when unknown.
  uint32_t mac_length() const {
    const CSP_MAC_DESCRIPTOR* descriptor = nullptr;
    if (CSP_LookupMacDescriptor(mac_.holder()->context->header.AlgorithmType, &descriptor) != 0) {
      return 0;
    }
    return descriptor->macLength;
  }

 private:
  T_CONTEXT* ctx_;
  facade::SessionKey key_;
  facade::ServiceContext mac_;
};

int generate(T_CONTEXT* ctx, int macAlg, const CSSM_DATA& key, const CSSM_DATA& data,
             CSSM_DATA* out) {
  if (!known(macAlg)) return T_ERR_MAC_INIT;
  KeyedMac mac(ctx);
  if (const int rc = mac.prepare(macAlg, key); rc != T_OK) return rc;
  if (CSP_GenerateMacInit(kCspHandle, mac.handle(), nullptr) != 0) return T_ERR_MAC_INIT;
  std::array<uint8_t, kMacRoom> room{};
  CSSM_DATA value{static_cast<uint32_t>(room.size()), room.data()};
  const CSSM_DATA input = facade::service_input(data);
  if (CSP_GenerateMacUpdate(kCspHandle, mac.handle(), &input, 1) != 0) {
    CSP_GenerateMacFinal(kCspHandle, mac.handle(), &value);  // ends the MAC, freeing its state
    return T_ERR_MAC_FINAL;
  }
  if (CSP_GenerateMacFinal(kCspHandle, mac.handle(), &value) != 0) return T_ERR_MAC_FINAL;
  return facade::deliver(ctx, std::span(room).first(value.Length), out);
}

// 0 for a match, kNoMatch for anything else but 20006 and 30002.
int verify(T_CONTEXT* ctx, int macAlg, const CSSM_DATA& key, const CSSM_DATA& data,
           const CSSM_DATA& expected) {
  if (!known(macAlg)) return kNoMatch;
  KeyedMac mac(ctx);
  if (const int rc = mac.prepare(macAlg, key); rc != T_OK) return rc;
  // The service compares only the MAC's own length of what it is given.
  if (expected.Data == nullptr || expected.Length != mac.mac_length()) return kNoMatch;
  if (CSP_VerifyMacInit(kCspHandle, mac.handle(), nullptr) != 0) return kNoMatch;
  const CSSM_DATA input = facade::service_input(data);
  const bool absorbed = CSP_VerifyMacUpdate(kCspHandle, mac.handle(), &input, 1) == 0;
  // Every verify final ends the MAC, so it runs after a failed update too.
  const bool equal = CSP_VerifyMacFinal(kCspHandle, mac.handle(), &expected) == 0;
  return absorbed && equal ? T_OK : kNoMatch;
}

}  // namespace

int T_GenerateMAC(T_CONTEXT* ctx, int macAlg, const CSSM_DATA* key, const CSSM_DATA* data,
                  CSSM_DATA* out) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  facade::clear(out);
  if (ctx->session == nullptr || key == nullptr || data == nullptr || out == nullptr) {
    return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  }
  return TI_SetResult(ctx,
                      facade::guarded([&] { return generate(ctx, macAlg, *key, *data, out); }));
}

int T_VerifyMAC(T_CONTEXT* ctx, int macAlg, const CSSM_DATA* key, const CSSM_DATA* data,
                const CSSM_DATA* mac) {
  if (ctx == nullptr) return T_ERR_NO_CONTEXT;
  if (ctx->session == nullptr || key == nullptr || data == nullptr || mac == nullptr) {
    return TI_SetResult(ctx, T_ERR_CRYPTO_INPUT);
  }
  const int rc = facade::guarded([&] { return verify(ctx, macAlg, *key, *data, *mac); });
  return rc == T_OK ? T_OK : TI_SetResult(ctx, rc);
}
