// How the control's cryptographic operations leave their outcome: the code
// in the object and in the toolkit context alike.
#pragma once

#include "control/control.h"
#include "control/errors.h"
#include "control/library_start.h"
#include "control/owned_data.h"
#include "env/context.h"
#include "env/result.h"
#include "foundation/text/base64.h"

inline int AxStore(AxControl* c, T_CONTEXT* ctx, int code) {
  if (ctx != nullptr) ctx->lastError = code;
  c->lastError = code;
  return code;
}

// A text result: the code stored, the text handed on (null on failure).
inline char* AxStoreText(AxControl* c, T_CONTEXT* ctx, int code, char* text) {
  AxStore(c, ctx, code);
  return text;
}

// The toolkit context; without one the library-not-initialised message is
// shown, the object's code becomes -2 and the result is null.
inline T_CONTEXT* AxToolkitContextOrReport(AxControl* c) {
  T_CONTEXT* ctx = AxToolkitContext();
  if (ctx == nullptr) AxReportNoContext(c);
  return ctx;
}

// The Base64 text of the bytes as the result: 20006 or 20009 stored when it
// cannot be made.
inline char* AxStoreBase64(AxControl* c, T_CONTEXT* ctx, const CSSM_DATA& bytes) {
  constexpr int kNoMemory = 20006;
  constexpr int kEncodeFailed = 20009;
  OwnedData text(ctx);
  const int rc = T_Base64Encode(ctx, &bytes, &text.data);
  if (rc != T_OK) return AxStoreText(c, ctx, rc == kNoMemory ? kNoMemory : kEncodeFailed, nullptr);
  return AxStoreText(c, ctx, T_OK, text.release_text());
}
