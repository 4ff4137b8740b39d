// What the x509 library's functions share: a working ASN.1 world for one
// operation, a value decoded by PDU number and freed with its world, and
// the hand-out of text blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "env/context.h"
#include "env/result.h"
#include "foundation/asn1/codec.h"
#include "foundation/asn1/glue.h"
#include "foundation/asn1/pdu_numbers.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/text/strings.h"

namespace tk::x509 {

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

// Puts a diagnostic into the world (when there is one), cut to its size.
void set_world_diag(T_ASN1_WORLD* world, std::string_view text);

// Copies a text into the context's detail text, cut to its size.
void set_detail_text(T_CONTEXT* ctx, std::string_view text);

// Decodes one value of type T; false with the diagnostic in the world.
template <class T>
bool decode_in_world(T_ASN1_WORLD* world, const char* type_name, asn1::ByteView bytes, T& out) {
  asn1::DecodeState st(bytes, type_name);
  if (asn1::decode_value(bytes, out, st)) return true;
  set_world_diag(world, st.message());
  return false;
}

// An encoded certificate (DER or Base64 text) decoded on a working world of
// its own. code() is 0, or 10000 (no world) or 50002 (does not decode),
// which are stored.
class EncodedCertificate {
 public:
  EncodedCertificate(T_CONTEXT* ctx, const CSSM_DATA& data)
      : world_(ctx), value_(ctx, world_.get(), asn1::pdu::kCertificate) {
    code_ = !world_.ok()                        ? T_ERR_ASN1_INIT
            : value_.decode_der_or_base64(data) ? T_OK
                                                : T_ERR_CERT_DECODE;
    if (code_ != T_OK) TI_SetResult(ctx, code_);
  }

  int code() const { return code_; }
  const asn1::Certificate& get() const { return *value_.get(); }
  T_ASN1_WORLD* world() { return world_.get(); }

 private:
  WorkingWorld world_;
  PduValue<asn1::Certificate> value_;
  int code_;
};

// A toolkit text block as a string; the block is freed.
std::string take_block(T_CONTEXT* ctx, char* block);

// UTF-8 and BMPString (UTF-16BE octets) values as code-page-949 text: 0, or
// 20006 (nothing stored).
int utf8_to_cp949(T_CONTEXT* ctx, std::string_view utf8, std::string& out);
int bmp_to_cp949(T_CONTEXT* ctx, std::string_view bytes, std::string& out);

// *out = a new block with the text: 0, or 20006 stored.
inline int hand_out_text(T_CONTEXT* ctx, std::string_view text, char** out) {
  char* block = tk::text::alloc_text(text);
  if (block == nullptr) return TI_SetResult(ctx, T_ERR_MEMORY);
  *out = block;
  return T_OK;
}

}  // namespace tk::x509
