// The verification context belongs to the toolkit layer above; the layers
// below know only its first field, the toolkit context that owns it. The
// record is standard-layout and begins with that pointer, so the owner is
// read through a pointer to the record without knowing the rest of it.
#pragma once

#include "env/context.h"

// The owning toolkit context; null for a null verification context.
inline T_CONTEXT* TI_VerifyOwner(const T_VERIFY_CONTEXT* vctx) {
  return vctx != nullptr ? *reinterpret_cast<T_CONTEXT* const*>(vctx) : nullptr;
}
