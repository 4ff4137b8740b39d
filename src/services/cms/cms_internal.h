// Small pieces every CMS operation of this folder shares.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "env/alloc.h"
#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/glue.h"
#include "plat/secure.h"
#include "services/cms/cms_codes.h"

namespace tk::cms {

inline bool has_bytes(const CSSM_DATA* d) {
  return d != nullptr && d->Data != nullptr && d->Length != 0;
}

inline std::span<const uint8_t> bytes_of(const CSSM_DATA& d) {
  return d.Data != nullptr ? std::span<const uint8_t>(d.Data, d.Length)
                           : std::span<const uint8_t>();
}

inline CSSM_DATA view_of(std::span<const uint8_t> bytes) {
  return CSSM_DATA{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

// The ASN.1 runtime's diagnostic as the detail text (cleared first).
inline void set_detail_text(T_CONTEXT* ctx, T_ASN1_WORLD* world) {
  std::memset(ctx->detailText, 0, sizeof ctx->detailText);
  if (const char* text = T_GetAsn1ErrorText(ctx, world); text != nullptr)
    std::strncpy(ctx->detailText, text, sizeof ctx->detailText - 1);
}

// Encodes a value by PDU into *out, a new block. 0; 10001 (detail text);
// 20006.
inline int encode_block(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu, const void* value,
                        CSSM_DATA* out) {
  T_ASN1_BUFFER buffer{0, nullptr};
  const int rc = T_EncodeAsn1(ctx, world, pdu, value, &buffer);
  if (rc != 0) {
    set_detail_text(ctx, world);
    return rc == T_ASN1_ERR_MEMORY ? T_ERR_MEMORY : T_ERR_ASN1_ENCODE;
  }
  *out = CSSM_DATA{buffer.length, buffer.value};
  return T_OK;
}

// A copy of bytes in a new block (an empty one for no bytes). 0; 20006.
inline int copy_block(T_CONTEXT* ctx, std::span<const uint8_t> bytes, CSSM_DATA* out) {
  if (bytes.size() >= UINT32_MAX) return T_ERR_MEMORY;
  auto* block = static_cast<uint8_t*>(T_Alloc(ctx, 1, static_cast<uint32_t>(bytes.size())));
  if (block == nullptr) return T_ERR_MEMORY;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  *out = CSSM_DATA{static_cast<uint32_t>(bytes.size()), block};
  return T_OK;
}

// A toolkit block owned for one operation; a secret one (a key) is wiped
// before it is freed.
class OwnedBlock {
 public:
  explicit OwnedBlock(T_CONTEXT* ctx, bool secret = false) : ctx_(ctx), secret_(secret) {}
  ~OwnedBlock() {
    if (secret_ && data_.Data != nullptr) plat::secure_wipe(data_.Data, data_.Length);
    T_Free(ctx_, data_.Data);
  }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;
  CSSM_DATA* get() { return &data_; }
  const CSSM_DATA& operator*() const { return data_; }

 private:
  T_CONTEXT* ctx_;
  bool secret_;
  CSSM_DATA data_{0, nullptr};
};

}  // namespace tk::cms
