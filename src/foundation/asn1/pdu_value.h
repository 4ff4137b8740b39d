// Owners for one ASN.1 operation: a working world copied from the
// context's template world, and a value decoded on it by PDU number.
#pragma once

#include <cstdint>
#include <utility>

#include "env/context.h"
#include "env/cssm_data.h"
#include "foundation/asn1/glue.h"

namespace tk {

// A working world copied from the context's template for one operation;
// releasing it copies its diagnostic into the context's detail text.
class WorkingWorld {
 public:
  explicit WorkingWorld(T_CONTEXT* ctx) : ctx_(ctx), ok_(T_CopyAsn1World(ctx, &world_, 0) == 0) {}
  ~WorkingWorld() { T_ReleaseAsn1World(ctx_, &world_); }
  WorkingWorld(const WorkingWorld&) = delete;
  WorkingWorld& operator=(const WorkingWorld&) = delete;

  bool ok() const { return ok_; }
  T_ASN1_WORLD* get() { return &world_; }

 private:
  T_CONTEXT* ctx_;
  T_ASN1_WORLD world_{};
  bool ok_;
};

// A value of type T decoded on a world under a PDU number; freed on scope
// exit unless released to the caller. Declare it after the world.
template <class T>
class PduValue {
 public:
  PduValue(T_CONTEXT* ctx, T_ASN1_WORLD* world, int pdu) : ctx_(ctx), world_(world), pdu_(pdu) {}
  // Only a value is freed: freeing clears the world's diagnostic.
  ~PduValue() {
    if (value_ != nullptr) T_FreeAsn1Value(ctx_, world_, pdu_, value_);
  }
  PduValue(const PduValue&) = delete;
  PduValue& operator=(const PduValue&) = delete;

  // True when the bytes decode (the diagnostic is in the world otherwise).
  bool decode(const uint8_t* data, std::size_t length) {
    const T_ASN1_BUFFER in{static_cast<uint32_t>(length), const_cast<uint8_t*>(data)};
    return length <= UINT32_MAX && T_DecodeAsn1(ctx_, world_, &pdu_, &in, &value_) == 0;
  }
  // The same, trying the bytes as Base64 text when they are not DER.
  bool decode_der_or_base64(const CSSM_DATA& data) {
    const T_ASN1_BUFFER in{data.Length, data.Data};
    return T_DecodeDerOrBase64(ctx_, world_, &pdu_, &in, &value_) == 0;
  }
  T* get() const { return static_cast<T*>(value_); }
  T* release() { return static_cast<T*>(std::exchange(value_, nullptr)); }

 private:
  T_CONTEXT* ctx_;
  T_ASN1_WORLD* world_;
  int pdu_;
  void* value_ = nullptr;
};

}  // namespace tk
