// The facades' side of the crypto service layer: contexts that the builders
// make from toolkit codes, freed when the facade returns, and session keys
// made from raw key bytes.
#pragma once

#include <cstdint>
#include <span>

#include "cipher/csp/context.h"
#include "env/context.h"
#include "foundation/facade/secret_bytes_internal.h"

namespace facade {

// The provider handle every facade passes; the service layer does not look
// at it.
inline constexpr CSSM_CSP_HANDLE kCspHandle = 100;

// The buffer as the service layer's updates take it: they refuse one
// without Data, so an empty buffer points at a byte of its own. A buffer
// with a length but no Data stays as it is, for the update to refuse.
CSSM_DATA service_input(const CSSM_DATA& in);

// A context holder and the context a builder made in it on the toolkit
// context's session. The context is wiped (it holds chaining values and
// buffered data) and freed, then the holder, when this object goes.
class ServiceContext {
 public:
  using Create = void (*)(T_ASN1_SESSION*, CSP_CONTEXT_HOLDER*);

  ServiceContext(T_CONTEXT* ctx, Create create);
  ~ServiceContext();
  ServiceContext(const ServiceContext&) = delete;
  ServiceContext& operator=(const ServiceContext&) = delete;

  // False when memory ran out for the holder or the context.
  bool built() const { return holder_ != nullptr && holder_->context != nullptr; }
  CSP_CONTEXT_HOLDER* holder() const { return holder_; }
  T_ASN1_SESSION* session() const { return ctx_->session; }
  CSSM_CC_HANDLE handle() const { return csp::handle_of(holder_->context); }

 private:
  T_CONTEXT* ctx_;
  CSP_CONTEXT_HOLDER* holder_;
};

// A session key of the service layer made from raw key bytes by key
// generation for a toolkit cipher code. Its key data is the expanded
// schedule (RC4: the running state), wiped when the key goes.
class SessionKey {
 public:
  SessionKey();
  SessionKey(const SessionKey&) = delete;
  SessionKey& operator=(const SessionKey&) = delete;

  // 0; 20006 when the key-generation context cannot be built; 30002 when
  // the service refuses the code or the key bytes (too few of them).
  int make(T_CONTEXT* ctx, int32_t cipherCode, std::span<const uint8_t> keyBytes);
  CSSM_KEY* get() { return &key_; }

 private:
  SecretBytes data_;
  CSSM_KEY key_{};
};

}  // namespace facade
