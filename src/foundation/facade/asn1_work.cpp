/*
 * Encodes values by PDU number into byte vectors and carries a world's diagnostic text into the
 * context.
 */
#include "foundation/facade/asn1_work_internal.h"

#include <cstring>

#include "env/alloc.h"
#include "foundation/asn1/glue.h"

namespace facade {

std::optional<std::vector<uint8_t>> encode_pdu(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu,
                                               const void* value) {
  T_ASN1_BUFFER buffer{0, nullptr};
  if (T_EncodeAsn1(ctx, world, pdu, value, &buffer) != 0) return std::nullopt;
  // Copied out first, because the runtime's buffer is freed on the next line.
  std::vector<uint8_t> bytes(buffer.value, buffer.value + buffer.length);
  T_FreeAsn1Buffer(ctx, world, buffer.value);
  return bytes;
}

void set_detail_text(T_CONTEXT* ctx, const T_ASN1_WORLD& world) {
  // One byte stays back for the terminator, so longer text is cut.
  const std::size_t n = strnlen(world.diagText, sizeof ctx->detailText - 1);
  std::memcpy(ctx->detailText, world.diagText, n);
  ctx->detailText[n] = '\0';
}

}  // namespace facade
