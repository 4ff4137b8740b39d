// The messages of the enveloping and digesting services as they leave and
// arrive: encoded and wrapped by the options, decoded by content type.
#pragma once

#include <span>

#include "env/context.h"
#include "foundation/asn1/cms_signed.h"
#include "services/cms/cms_message.h"
#include "services/cms/cms_work_internal.h"

namespace tk::cms {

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

// The message's DER in *out: the content encoded with its SET OF members
// in the order built, inside a ContentInfo of the type when wrapping is
// on. 0; 10001 (detail text); 20006.
int hand_out_message(T_CONTEXT* ctx, const asn1::OidLiteral& type, const Bytes& content,
                     CSSM_DATA* out);

template <class T>
int hand_out_message(T_CONTEXT* ctx, const asn1::OidLiteral& type, const T& value, CSSM_DATA* out) {
  std::string diag;
  Bytes content;
  if (!asn1::encode(value, content, false, nullptr, &diag)) {
    set_detail_text(ctx, diag);
    return T_ERR_ASN1_ENCODE;
  }
  return hand_out_message(ctx, type, content, out);
}

}  // namespace tk::cms
