// Calls of the facades with the test's own buffers: parameters built from
// byte vectors, results copied out of their toolkit blocks (which are freed).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "env/alloc.h"
#include "foundation/facade/symmetric.h"
#include "support/vector_file.h"

namespace facade_test {

using tk_test::Bytes;

inline CSSM_DATA data_of(std::span<const uint8_t> bytes) {
  return {static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// The bytes of a result block, which is freed; empty for an empty result.
inline Bytes take(CSSM_DATA& out) {
  Bytes bytes(out.Data, out.Data + (out.Data != nullptr ? out.Length : 0));
  T_Free(nullptr, out.Data);
  out = CSSM_DATA{0, nullptr};
  return bytes;
}

struct Cipher {
  int code;
  int mode;
  Bytes key;
  Bytes iv;

  T_CIPHER_PARAM param() const {
    return {code,
            mode,
            0,
            static_cast<int32_t>(key.size()),
            key.empty() ? nullptr : key.data(),
            static_cast<int32_t>(iv.size()),
            iv.empty() ? nullptr : iv.data()};
  }
};

struct Outcome {
  int rc;
  Bytes bytes;
  bool emptyOut;  // the out record was left empty (Length 0 and Data null)
};

using SymmetricFunction = int (*)(T_CONTEXT*, const T_CIPHER_PARAM*, const CSSM_DATA*, CSSM_DATA*);

inline Outcome call(SymmetricFunction f, T_CONTEXT* ctx, const Cipher& cipher, const Bytes& in) {
  const T_CIPHER_PARAM param = cipher.param();
  const CSSM_DATA input = data_of(in);
  CSSM_DATA out{0, nullptr};
  const int rc = f(ctx, &param, &input, &out);
  const bool empty = out.Length == 0 && out.Data == nullptr;
  return {rc, take(out), empty};
}

inline Outcome encrypt(T_CONTEXT* ctx, const Cipher& c, const Bytes& in) {
  return call(T_SymmetricEncrypt, ctx, c, in);
}
inline Outcome decrypt(T_CONTEXT* ctx, const Cipher& c, const Bytes& in) {
  return call(T_SymmetricDecrypt, ctx, c, in);
}

inline Bytes prefix(const Bytes& bytes, std::size_t n) {
  return Bytes(bytes.begin(),
               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

}  // namespace facade_test
