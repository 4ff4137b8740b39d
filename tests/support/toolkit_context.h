// Toolkit contexts for tests, freed with everything they hold when the test
// ends. Header-only: only test programs that link the toolkit include it.
#pragma once

#include <memory>
#include <string>

#include "env/alloc.h"
#include "env/env.h"

namespace tk_test {

struct ContextFree {
  void operator()(T_CONTEXT* ctx) const {
    T_CloseAsn1Session(ctx);
    TI_DestroyEnv(ctx);
    T_Free(nullptr, ctx);
  }
};
using ContextPtr = std::unique_ptr<T_CONTEXT, ContextFree>;

// A zeroed context, as the control allocates it before the toolkit start.
inline ContextPtr new_context() {
  return ContextPtr(static_cast<T_CONTEXT*>(T_Alloc(nullptr, 1, sizeof(T_CONTEXT))));
}

// A context whose environment exists (the toolkit start has run), with the
// given toolkit folder.
inline ContextPtr open_context(const std::string& toolkit_folder = "") {
  ContextPtr ctx = new_context();
  toolkit_folder.copy(ctx->toolkitFolder, sizeof ctx->toolkitFolder - 1);
  if (T_OpenAsn1Session(ctx.get()) != 0) return nullptr;
  return ctx;
}

// Takes ownership of a toolkit text block.
struct BlockFree {
  void operator()(void* p) const { T_Free(nullptr, p); }
};
using Block = std::unique_ptr<char, BlockFree>;

}  // namespace tk_test
