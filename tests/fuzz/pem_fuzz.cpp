// PEM armour of the media store.
#include <vector>

#include "env/alloc.h"
#include "env/cssm_data.h"
#include "file_fuzz_targets.h"
#include "storage/media/pem.h"
#include "support/toolkit_context.h"

namespace file_fuzz {

namespace {

// Copies the decoded bytes into a vector and frees the toolkit's buffer, so that callers hold a
// plain copy. When rc is not 0 the decoder must have handed out nothing, and the vector is empty.
std::vector<uint8_t> unarmour(T_CONTEXT* ctx, const uint8_t* data, std::size_t size, int* rc) {
  CSSM_DATA in{static_cast<uint32_t>(size), const_cast<uint8_t*>(data)};
  CSSM_DATA out{};
  *rc = T_PemDecode(ctx, &in, &out);
  std::vector<uint8_t> bytes;
  if (*rc == 0) {
    require(out.Data != nullptr || out.Length == 0);
    bytes.assign(out.Data, out.Data + out.Length);
    T_Free(ctx, out.Data);
  } else {
    require(out.Data == nullptr);
  }
  return bytes;
}

}  // namespace

void pem_one(const uint8_t* data, std::size_t size) {
  // The casts to the 32-bit length would cut a larger size short.
  if (size > UINT32_MAX) return;
  static tk_test::ContextPtr ctx = tk_test::open_context();
  int rc = 0;
  const auto bytes = unarmour(ctx.get(), data, size, &rc);
  if (rc != 0 || bytes.empty()) return;
  // The round trip compares bytes, not text, since the input's own armour may be laid out
  // differently: under each of the three types, encoding and decoding must give the same bytes
  // back.
  for (int type : {T_PEM_CERTIFICATE, T_PEM_PRIVATE_KEY, T_PEM_BARE}) {
    CSSM_DATA in{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
    char* text = nullptr;
    require(T_PemEncode(ctx.get(), type, &in, &text) == 0 && text != nullptr);
    const std::string armoured(text);
    T_Free(ctx.get(), text);
    const auto again = unarmour(ctx.get(), reinterpret_cast<const uint8_t*>(armoured.data()),
                                armoured.size(), &rc);
    require(rc == 0 && again == bytes);
  }
}

}  // namespace file_fuzz
