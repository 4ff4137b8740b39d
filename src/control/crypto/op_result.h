// How the control's cryptographic operations leave their outcome: the code
// in the object and in the toolkit context alike.
#pragma once

#include "control/control.h"
#include "control/errors.h"
#include "control/library_start.h"
#include "env/context.h"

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
