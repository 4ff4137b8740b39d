/*
 * Converts between a 32-bit number and its shortest big-endian octets. Zero has no octets in this
 * form, and the reading direction refuses empty input, so zero does not survive a round trip.
 */
#include <cstring>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/hex.h"
#include "foundation/x509/cert_fields.h"
#include "foundation/x509/verify_context.h"

int T_OctetsToUInt32(T_VERIFY_CONTEXT* vctx, const CSSM_DATA* octets, uint32_t* value) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  // More than four octets are refused even when the leading ones are zero.
  if (octets == nullptr || octets->Data == nullptr || octets->Length == 0 || octets->Length > 4 ||
      value == nullptr)
    return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  char* hex = nullptr;
  // The number is read by way of hex text: octets 01 02 become "0102" and then 258. The text is a
  // temporary block freed below.
  if (T_BytesToHex(ctx, octets->Data, static_cast<int32_t>(octets->Length), &hex) != T_OK)
    return TI_SetResult(ctx, -1);
  *value = T_HexToUInt32(ctx, hex);
  T_Free(ctx, hex);
  return TI_SetResult(ctx, T_OK);
}

int T_UInt32ToOctets(T_VERIFY_CONTEXT* vctx, uint32_t value, CSSM_DATA* octets) {
  T_CONTEXT* ctx = TI_VerifyOwner(vctx);
  if (ctx == nullptr) return T_ERR_CERT_NO_CONTEXT;
  if (octets == nullptr) return TI_SetResult(ctx, T_ERR_CERT_INPUT);
  uint8_t be[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                   static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  // Counts leading zero bytes: 258 is 00 00 01 02, so two are skipped and two are kept. For zero
  // all four are skipped.
  uint32_t skip = 0;
  while (skip < sizeof be && be[skip] == 0) ++skip;
  const uint32_t length = static_cast<uint32_t>(sizeof be) - skip;
  uint8_t* block = nullptr;
  // Zero allocates nothing and yields a null pointer with length 0.
  if (length != 0) {
    block = static_cast<uint8_t*>(T_Alloc(ctx, 1, length));
    if (block == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
    std::memcpy(block, be + skip, length);
  }
  // Written only after the allocation succeeded. An earlier Data pointer is overwritten without
  // being freed, so the caller must release it first and owns the new block.
  octets->Data = block;
  octets->Length = length;
  return TI_SetResult(ctx, T_OK);
}
