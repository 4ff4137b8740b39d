// The Base64 workers: no operation of their own, the text's bytes in the
// system code page straight through the toolkit's codec.
#include <cstring>

#include "control/errors.h"
#include "control/library_start.h"
#include "control/operations.h"
#include "env/alloc.h"
#include "foundation/text/base64.h"

namespace {

// The result code goes to the context and to the object alike.
void store(AxControl* c, T_CONTEXT* ctx, int rc) {
  ctx->lastError = rc;
  c->lastError = rc;
}

}  // namespace

char* AxBase64EncodeText(AxControl* c, const char* text) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) {
    c->lastError = AXERR_NOT_INITIALIZED;
    return nullptr;
  }
  const std::size_t n = text != nullptr ? std::strlen(text) : 0;
  const CSSM_DATA in{static_cast<uint32_t>(n), reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
  CSSM_DATA out{};
  store(c, ctx, T_Base64Encode(ctx, &in, &out));
  return reinterpret_cast<char*>(out.Data);
}

char* AxBase64DecodeText(AxControl* c, const char* text) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) {
    c->lastError = AXERR_NOT_INITIALIZED;
    return nullptr;
  }
  CSSM_DATA out{};
  store(c, ctx, T_Base64DecodeStrict(ctx, text != nullptr ? text : "", &out));
  // The text ends at the first zero byte; the block carries a spare one.
  return reinterpret_cast<char*>(out.Data);
}
