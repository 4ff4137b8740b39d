// Reading a CMS message as the content type its reader expects: a
// ContentInfo around the content, or (for signed, enveloped and
// signed-and-enveloped data) the bare content.
#pragma once

#include <span>

#include "env/context.h"
#include "foundation/asn1/cms_signed.h"
#include "services/cms/cms_work_internal.h"

namespace tk::cms {

// The content-type numbers of the message decoder.
enum ContentType : int {
  kSignedDataType = 1,
  kEnvelopedDataType = 2,
  kSignedAndEnvelopedDataType = 3,
  kDigestedDataType = 4,
  kEncryptedDataType = 5,
  kAuthenticatedDataType = 6,
};

// The content type and the encoding of the content. 0; 60001 an empty
// message; 60013 a ContentInfo of another type; 10002 (detail text) when
// nothing decodes.
int message_content(T_CONTEXT* ctx, std::span<const uint8_t> message, int* type, Bytes& content);

// The message's content decoded as T when its type is `wanted`. 0; 60012
// another type; the codes of message_content; 10002.
template <class T>
int decode_message(T_CONTEXT* ctx, std::span<const uint8_t> message, int wanted, const char* root,
                   T& out) {
  int type = 0;
  Bytes content;
  if (const int rc = message_content(ctx, message, &type, content); rc != T_OK) return rc;
  if (type != wanted) return kOtherContentType;
  return decode_der(ctx, content, root, out);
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
