// Contexts and buffers for the key-protection tests.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "env/alloc.h"
#include "env/cssm_data.h"
#include "storage/config/verify_context.h"
#include "support/test_paths.h"
#include "support/toolkit_context.h"
#include "support/vector_file.h"

namespace tk_test {

// A context with its environment and a bare verification context, enough
// for the engine's functions.
struct EngineContext {
  ContextPtr ctx = open_context();
  T_VERIFY_CONTEXT vctx{};
  EngineContext() {
    vctx.owner = ctx.get();
    ctx->verifyCtx = &vctx;
  }
  ~EngineContext() { ctx->verifyCtx = nullptr; }
};

// A toolkit block owned by the test.
struct OwnedData {
  CSSM_DATA d{0, nullptr};
  OwnedData() = default;
  OwnedData(const OwnedData&) = delete;
  OwnedData& operator=(const OwnedData&) = delete;
  ~OwnedData() { T_Free(nullptr, d.Data); }
  CSSM_DATA* operator&() { return &d; }
  Bytes bytes() const { return d.Data ? Bytes(d.Data, d.Data + d.Length) : Bytes(); }
};

// A view of test bytes as a CSSM_DATA (read only by the code under test).
inline CSSM_DATA data_of(std::span<const uint8_t> b) {
  return CSSM_DATA{static_cast<uint32_t>(b.size()), const_cast<uint8_t*>(b.data())};
}

inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace tk_test
