// Byte buffers of the key protection: views of the caller's CSSM_DATA,
// results handed out as T_Alloc blocks, and work buffers that wipe
// themselves.
#pragma once

#include <cstdint>
#include <span>

#include "env/context.h"
#include "env/cssm_data.h"
#include "env/result.h"
#include "foundation/asn1/secret.h"

struct T_VERIFY_CONTEXT;

namespace tk::keys {

using asn1::SecretBytes;

// The bytes of a buffer; empty for a null or empty one.
inline std::span<const uint8_t> view(const CSSM_DATA* data) {
  if (data == nullptr || data->Data == nullptr) return {};
  return {data->Data, data->Length};
}

// True when the buffer is given, has data and a positive length.
inline bool filled(const CSSM_DATA* data) {
  return data != nullptr && data->Data != nullptr && data->Length > 0;
}

inline SecretBytes secret_copy(std::span<const uint8_t> bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

// Puts a new T_Alloc copy of the bytes into *out. 0, or 20006 with *out
// emptied.
int give(T_CONTEXT* ctx, std::span<const uint8_t> bytes, CSSM_DATA* out);

// Wipes and frees a block that this code handed out, and empties *data.
void wipe_free(T_CONTEXT* ctx, CSSM_DATA* data);

// A block handed out to this code, wiped and freed when the scope ends.
struct HeldData {
  T_CONTEXT* ctx;
  CSSM_DATA d{0, nullptr};
  explicit HeldData(T_CONTEXT* c) : ctx(c) {}
  ~HeldData() { wipe_free(ctx, &d); }
  HeldData(const HeldData&) = delete;
  HeldData& operator=(const HeldData&) = delete;
};

// The toolkit context behind a verification context (null for none).
T_CONTEXT* owner_of(T_VERIFY_CONTEXT* vctx);

}  // namespace tk::keys
