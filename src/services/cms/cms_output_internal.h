// The messages of the enveloping and digesting services as they leave and
// arrive: encoded and wrapped by the options, decoded by content type.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "env/context.h"
#include "foundation/asn1/cms_signed.h"
#include "services/cms/cms_message.h"
#include "services/cms/cms_work_internal.h"
#include "storage/config/verify_context.h"

namespace tk::cms {

// Room for what a message holds besides its content: certificates,
// recipients, signers.
inline constexpr std::size_t kMessageOverhead = 16 * 1024;

// Decodes a message with the toolkit's message decoder and, when it is of
// the wanted content type, hands its content to use(const T&), whose code
// is the result. 0; 60012 another type; the decoder's codes.
template <class T, class Use>
int with_message(T_CONTEXT* ctx, T_ASN1_WORLD* world, const CSSM_DATA& message, int wanted,
                 Use use) {
  DecodedMessage decoded(ctx, world);
  if (const int rc = decoded.decode(ctx->verifyCtx, &message); rc != T_OK) return rc;
  if (decoded.type() != wanted) return kOtherContentType;
  return use(decoded.as<T>());
}

// The DER of value in *out, inside a ContentInfo of `type` when `wrap`:
// written by one writer, with room for `expected` bytes made ahead (the
// content's size, when large), and copied out once. 0; 10001 (detail
// text); 20006.
template <class T>
int encode_message(T_CONTEXT* ctx, const asn1::OidLiteral& type, T value, bool wrap, bool der,
                   std::size_t expected, CSSM_DATA* out) {
  asn1::Writer w(der, asn1::Codec<T>::kName);
  w.reserve(expected + kMessageOverhead);
  if (wrap) {
    asn1::BasicContentInfo<T> info;
    info.contentType = asn1::Oid(type);
    info.content.emplace(std::move(value));
    asn1::encode_value(w, info);
  } else {
    asn1::encode_value(w, value);
  }
  if (w.failed()) {
    set_detail_text(ctx, w.message());
    return T_ERR_ASN1_ENCODE;
  }
  return copy_block(ctx, w.bytes(), out);
}

// The message's DER in *out: the content encoded with its SET OF members
// in the order built, inside a ContentInfo of the type when wrapping is
// on. 0; 10001 (detail text); 20006.
template <class T>
int hand_out_message(T_CONTEXT* ctx, const asn1::OidLiteral& type, T value, CSSM_DATA* out,
                     std::size_t expected = 0) {
  const bool wrap = ctx->verifyCtx != nullptr && ctx->verifyCtx->contentInfoWrap != 0;
  return encode_message(ctx, type, std::move(value), wrap, false, expected, out);
}

}  // namespace tk::cms
