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
#include "foundation/asn1/pdu_value.h"
#include "foundation/asn1/x509_certificate.h"
#include "foundation/text/strings.h"

namespace tk::x509 {

// The working world and decoded-value owners of the ASN.1 glue.
using WorkingWorld = tk::WorkingWorld;
template <class T>
using PduValue = tk::PduValue<T>;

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
